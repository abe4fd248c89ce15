// The output file writer: creation, chunked writes and the closing stamp,
// each failure asked about (or answered alone in an unattended run).
#include "fileout/writer.h"

#include "base/heap.h"
#include "base/log.h"
#include "base/run.h"
#include "base/file_io.h"
#include "fileout/reboot.h"

HANDLE OutputFile;

// The name of the file in OutputFile, for the log.
static const char *OutputName;

// How often an unattended run tries a failed creation or write again, a
// second apart, before it takes the Cancel answer: long enough for a virus
// scanner or an indexer to let go of a file.
constexpr int kUnattendedRetries = 5;

// The unattended answer to a retry box: Retry (`retry`) after a pause while
// tries are left, then Cancel.
static int UnattendedRetryAnswer(int *tries, int retry)
{
    return ++*tries <= kUnattendedRetries ? retry | kAfterAPause : IDCANCEL;
}

// Logs the failure in the last error code and returns its text; the error
// code is left as it was.
static const char *LogFailure(const char *what)
{
    const DWORD error = GetLastError();
    const char *text = LastErrorText();
    Log("Failed %s %s: error %lu: %s", what, OutputName, error, text);
    SetLastError(error);
    return text;
}

int OpenOutputFile(const char *fileName, WhenHeld whenHeld)
{
    OutputName = fileName;
    if (whenHeld == WhenHeld::SetAside)
        RemoveSetAsideShellExtension();
    for (int tries = 0;;) {
        OutputFile = CreateForWriting(fileName);
        if (OutputFile != INVALID_HANDLE_VALUE) {
            if (whenHeld == WhenHeld::ReplaceAtBoot)
                WithdrawEarlierDeferral();
            return 1;
        }

        if (whenHeld == WhenHeld::SetAside && GetLastError() == ERROR_SHARING_VIOLATION &&
            SetHeldShellExtensionAside())
            continue;
        if (whenHeld == WhenHeld::ReplaceAtBoot && GetLastError() == ERROR_SHARING_VIOLATION) {
            switch (DeferLockedShellExtension(&OutputFile)) {
            case Deferral::Arranged:
                return 1;
            case Deferral::NotArranged:
                return 0;
            case Deferral::TemporaryNotCreated:
                break;  // the creation box shows the temporary file's error
            }
        }

        const char *reason = LogFailure("creating");
        const DWORD error = GetLastError();
        char *message = WorkBuffer + WorkSlice::kMessage;
        wsprintfA(message, "Error creating %s\n%s", fileName, reason);
        if (AskUser(nullptr, message, "File creation error", MB_RETRYCANCEL | MB_ICONERROR,
                    UnattendedRetryAnswer(&tries, IDRETRY)) != IDRETRY) {
            NoteIncomplete(error);
            return 0;
        }
    }
}

int WriteOutputChunk(DWORD length)
{
    // A retry rewrites the whole chunk from where it began, so that bytes a
    // failed attempt got onto the disk are not written twice.
    const DWORD chunkStart = SetFilePointer(OutputFile, 0, nullptr, FILE_CURRENT);
    for (int tries = 0;;) {
        if (WriteAll(OutputFile, WorkBuffer + WorkSlice::kChunk, length))
            return 1;
        const char *reason = LogFailure("writing");
        const DWORD error = GetLastError();
        if (AskUser(nullptr, reason, "Error writing file", MB_OKCANCEL | MB_ICONERROR,
                    UnattendedRetryAnswer(&tries, IDOK)) == IDCANCEL) {
            NoteIncomplete(error);
            return 0;
        }
        if (chunkStart != INVALID_SET_FILE_POINTER)
            SetFilePointer(OutputFile, static_cast<LONG>(chunkStart), nullptr, FILE_BEGIN);
    }
}

bool CloseOutputFile(const FILETIME *localTime)
{
    FILETIME utc;
    const bool stamped = LocalFileTimeToFileTime(localTime, &utc) && SetFileTime(OutputFile, nullptr, nullptr, &utc);
    if (!stamped)
        LogFailure("stamping");
    if (!CloseFile(&OutputFile)) {
        LogFailure("closing");
        return false;
    }
    return stamped;
}

void CloseOutputFileIfOpen()
{
    CloseFile(&OutputFile);
}
