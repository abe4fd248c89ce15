#include "fileout/writer.h"

#include "base/heap.h"
#include "base/log.h"
#include "base/file_io.h"
#include "fileout/reboot.h"

HANDLE OutputFile = INVALID_HANDLE_VALUE;

int OpenOutputFile(const char *fileName, int allowDeferred)
{
    for (;;) {
        OutputFile = CreateForWriting(fileName);
        if (OutputFile != INVALID_HANDLE_VALUE)
            return 1;

        if (allowDeferred && GetLastError() == ERROR_SHARING_VIOLATION) {
            switch (DeferLockedShellExtension(&OutputFile)) {
            case Deferral::Arranged:
                return 1;
            case Deferral::NotArranged:
                return 0;
            case Deferral::TemporaryNotCreated:
                break;  // the creation box shows the temporary file's error
            }
        }

        char *message = WorkBuffer + WorkSlice::kMessage;
        wsprintfA(message, "Error creating %s\n%s", fileName, LastErrorText());
        if (MessageBoxA(nullptr, message, "File creation error", MB_RETRYCANCEL | MB_ICONERROR) !=
            IDRETRY)
            return 0;
    }
}

int WriteOutputChunk(DWORD length)
{
    // A retry rewrites the whole chunk from where it began, so that bytes a
    // failed attempt got onto the disk are not written twice.
    const DWORD chunkStart = SetFilePointer(OutputFile, 0, nullptr, FILE_CURRENT);
    for (;;) {
        if (WriteAll(OutputFile, WorkBuffer + WorkSlice::kChunk, length))
            return 1;
        if (MessageBoxA(nullptr, LastErrorText(), "Error writing file", MB_OKCANCEL | MB_ICONERROR) ==
            IDCANCEL)
            return 0;
        if (chunkStart != INVALID_SET_FILE_POINTER)
            SetFilePointer(OutputFile, static_cast<LONG>(chunkStart), nullptr, FILE_BEGIN);
    }
}

void CloseOutputFile(const FILETIME *localTime)
{
    FILETIME utc;
    if (LocalFileTimeToFileTime(localTime, &utc))
        SetFileTime(OutputFile, nullptr, nullptr, &utc);
    CloseFile(&OutputFile);
}

void CloseOutputFileIfOpen()
{
    CloseFile(&OutputFile);
}
