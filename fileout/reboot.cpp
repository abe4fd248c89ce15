#include "fileout/reboot.h"

#include "base/heap.h"
#include "base/path.h"
#include "base/text.h"
#include "fileout/wininit_text.h"

static const char kShellExtension[] = "VornShlx.dll";
static const char kTemporaryName[] = "~vorndll.new";

static bool Deferred;

bool ShellExtensionDeferred()
{
    return Deferred;
}

Deferral DeferLockedShellExtension(HANDLE *temporary)
{
    *temporary = CreateFileA(kTemporaryName, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_NORMAL, nullptr);
    if (*temporary == INVALID_HANDLE_VALUE)
        return Deferral::TemporaryNotCreated;

    if (ScheduleReplaceOnReboot()) {
        Deferred = true;
        MessageBoxA(nullptr, "VornShlx.dll is in use and will be updated\nthe next time you reboot Windows.",
                    "Dll in use", MB_OK | MB_ICONWARNING);
        return Deferral::Arranged;
    }
    MessageBoxA(nullptr, "VornShlx.dll is in use and could not be\nsetup to be updated upon reboot.",
                "Dll in use", MB_OK | MB_ICONERROR);
    return Deferral::NotArranged;
}

void DiscardDeferredShellExtension()
{
    if (Deferred)
        DeleteFileA(kTemporaryName);
}

int ScheduleReplaceOnReboot()
{
    if (GetVersion() & 0x80000000u)
        return AppendWininitRename();
    // The shell extension exists (it is in use), so the move at boot has to
    // replace it; without the flag the system keeps the old file.
    return MoveFileExA(kTemporaryName, kShellExtension,
                       MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING);
}

// Builds "[rename]" CR LF, then "<D>VornShlx.dll=<D>~VornDll.new" CR LF, where
// D is the short form of the current directory with a trailing backslash,
// into `out`. Returns its length, or 0 when the directory cannot be had.
static size_t BuildHeaderAndLine(char *out, size_t capacity)
{
    char directory[MAX_PATH];
    DWORD length = GetCurrentDirectoryA(MAX_PATH, directory);
    if (length == 0 || length >= MAX_PATH)
        return 0;
    if (!EndsWithSeparator(directory) && PutText(directory, MAX_PATH, length, "\\") == kNoRoom)
        return 0;

    // Windows 9x reads wininit.ini before long names exist: a line without
    // the short directory would name files somewhere else.
    char shortDirectory[MAX_PATH];
    length = GetShortPathNameA(directory, shortDirectory, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return 0;

    size_t end = PutText(out, capacity, 0, "[rename]\r\n");
    const char *pieces[] = {shortDirectory, "VornShlx.dll=", shortDirectory, "~VornDll.new\r\n"};
    for (const char *piece : pieces)
        if (end != kNoRoom)
            end = PutText(out, capacity, end, piece);
    return end == kNoRoom ? 0 : end;
}

// Puts the old bytes back from `from` on and cuts the file to its old size.
static void RestoreWininit(HANDLE file, const char *old, DWORD oldSize, DWORD from)
{
    DWORD written;
    SetFilePointer(file, static_cast<LONG>(from), nullptr, FILE_BEGIN);
    WriteFile(file, old + from, oldSize - from, &written, nullptr);
    SetFilePointer(file, static_cast<LONG>(oldSize), nullptr, FILE_BEGIN);
    SetEndOfFile(file);
}

// The old file is read whole into a block of its own size, so a wininit.ini
// of any size keeps every byte; a read or a write that does not go through
// leaves the file as it was.
static int RewriteWininit(HANDLE file, const char *headerAndLine, size_t headerAndLineLength)
{
    const DWORD oldSize = GetFileSize(file, nullptr);
    if (oldSize == INVALID_FILE_SIZE || oldSize > 0x7FFFFFFFu - 1024)
        return 0;

    const size_t capacity = WininitCapacity(oldSize, headerAndLineLength);
    char *old = static_cast<char *>(HeapAllocZeroed(nullptr, 1, oldSize + 1));
    char *updated = static_cast<char *>(HeapAllocZeroed(nullptr, 1, static_cast<unsigned int>(capacity)));
    int result = 0;
    DWORD read = 0;
    if (old && updated && (oldSize == 0 || (ReadFile(file, old, oldSize, &read, nullptr) && read == oldSize))) {
        size_t from;
        const size_t newSize = InsertRenameLine(old, oldSize, headerAndLine, headerAndLineLength, updated, &from);
        const DWORD length = static_cast<DWORD>(newSize - from);
        DWORD written = 0;
        if (SetFilePointer(file, static_cast<LONG>(from), nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
            WriteFile(file, updated + from, length, &written, nullptr) && written == length)
            result = 1;
        else
            RestoreWininit(file, old, oldSize, static_cast<DWORD>(from));
    }
    if (old)
        HeapRelease(nullptr, old);
    if (updated)
        HeapRelease(nullptr, updated);
    return result;
}

int AppendWininitRename()
{
    char *path = WorkBuffer + WorkSlice::kWininitPath;
    char *headerAndLine = WorkBuffer + WorkSlice::kWininitText;
    const size_t headerAndLineLength = BuildHeaderAndLine(headerAndLine, kWorkBufferSize - WorkSlice::kWininitText);
    if (!headerAndLineLength)
        return 0;

    const UINT length = GetWindowsDirectoryA(path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return 0;
    if (AppendPathName(path, MAX_PATH, "wininit.ini") == kNoRoom)
        return 0;

    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    const int result = RewriteWininit(file, headerAndLine, headerAndLineLength);
    CloseHandle(file);
    return result;
}
