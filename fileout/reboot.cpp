#include "fileout/reboot.h"

#include "base/heap.h"
#include "base/log.h"
#include "base/path.h"
#include "base/registry.h"
#include "base/run.h"
#include "base/system.h"
#include "base/text.h"
#include "base/file_io.h"
#include "fileout/wininit_text.h"

static const char kShellExtension[] = "VornShlx.dll";
// The temporary file, and the same file as the wininit.ini line names it:
// Windows 9x does not tell the letter cases apart.
static const char kTemporaryName[] = "~vorndll.new";
static const char kTemporaryNameInWininit[] = "~VornDll.new";
static const char kSessionManager[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";

static bool Deferred;

// What AppendWininitRename did to wininit.ini, for taking it back.
static RenameInsertion WininitInsertion;
static bool WininitCreated;

bool ShellExtensionDeferred()
{
    return Deferred;
}

Deferral DeferLockedShellExtension(HANDLE *temporary)
{
    *temporary = CreateForWriting(kTemporaryName);
    if (*temporary == INVALID_HANDLE_VALUE)
        return Deferral::TemporaryNotCreated;

    if (ScheduleReplaceOnReboot()) {
        Deferred = true;
        NoteRebootRequired();
        Log("Deferred to the next boot (%s): VornShlx.dll", IsWindows9x() ? "wininit.ini" : "delayed move");
        AskUser(nullptr, "VornShlx.dll is in use and will be updated\nthe next time you reboot Windows.",
                "Dll in use", MB_OK | MB_ICONWARNING, IDOK);
        return Deferral::Arranged;
    }
    Log("Not deferred: VornShlx.dll");
    NoteIncomplete(ERROR_SHARING_VIOLATION);
    AskUser(nullptr, "VornShlx.dll is in use and could not be\nsetup to be updated upon reboot.", "Dll in use",
            MB_OK | MB_ICONERROR, IDOK);
    return Deferral::NotArranged;
}

static int WithdrawReplaceOnReboot();

void DiscardDeferredShellExtension()
{
    if (!Deferred)
        return;
    // Withdrawn first: an arrangement that stays would move any later file of
    // the temporary name over the shell extension at boot, with the system's
    // rights.
    const int withdrawn = WithdrawReplaceOnReboot();
    DeleteFileA(kTemporaryName);
    Log("Deferral withdrawn: %s", withdrawn ? "yes" : "no");
    if (!withdrawn) {
        NoteIncomplete(ERROR_SUCCESS);
        AskUser(nullptr,
                "The update of VornShlx.dll arranged for the next reboot\ncould not be cancelled. Make sure "
                "that no file named\n~vorndll.new is in the install directory when you\nreboot Windows.",
                "Dll in use", MB_OK | MB_ICONWARNING, IDOK);
    }
}

int ScheduleReplaceOnReboot()
{
    if (IsWindows9x())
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
    const char *pieces[] = {shortDirectory, kShellExtension, "=", shortDirectory, kTemporaryNameInWininit, "\r\n"};
    for (const char *piece : pieces)
        if (end != kNoRoom)
            end = PutText(out, capacity, end, piece);
    return end == kNoRoom ? 0 : end;
}

// Puts the old bytes back from `from` on and cuts the file to its old size.
// Nothing more can be done when this fails too.
static void RestoreWininit(HANDLE file, const char *old, DWORD oldSize, DWORD from)
{
    if (SetFilePointer(file, static_cast<LONG>(from), nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
        WriteAll(file, old + from, oldSize - from) &&
        SetFilePointer(file, static_cast<LONG>(oldSize), nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER)
        SetEndOfFile(file);
}

// What a rewrite of wininit.ini does: add this run's line, or take it out.
enum class WininitChange { AddLine, WithdrawLine };

// The old file is read whole into a block of its own size, so a wininit.ini
// of any size keeps every byte; a read or a write that does not go through
// leaves the file as it was. Returns 0 on failure, 1 when done, 2 when a
// withdrawal left the file empty.
static int RewriteWininit(HANDLE file, const char *headerAndLine, size_t headerAndLineLength, WininitChange change)
{
    const DWORD oldSize = GetFileSize(file, nullptr);
    if (oldSize == INVALID_FILE_SIZE || oldSize > 0x7FFFFFFFu - 1024)
        return 0;

    const bool add = change == WininitChange::AddLine;
    const size_t capacity = add ? WininitCapacity(oldSize, headerAndLineLength) : oldSize + 1;
    char *old = static_cast<char *>(HeapAllocZeroed(nullptr, 1, oldSize + 1));
    char *updated = static_cast<char *>(HeapAllocZeroed(nullptr, 1, static_cast<unsigned int>(capacity)));
    int result = 0;
    if (old && updated && ReadAll(file, old, oldSize)) {
        size_t from;
        const size_t newSize =
            add ? InsertRenameLine(old, oldSize, headerAndLine, headerAndLineLength, updated, &from)
                : RemoveRenameLine(old, oldSize, headerAndLine, headerAndLineLength, WininitInsertion, updated, &from);
        if (newSize == oldSize && !add) {
            result = 1;  // the line is not there: nothing to take out
        } else if (SetFilePointer(file, static_cast<LONG>(from), nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
                   WriteAll(file, updated + from, static_cast<DWORD>(newSize - from)) &&
                   (add || SetEndOfFile(file))) {
            if (add)
                WininitInsertion = InsertionInto(old, oldSize);
            result = newSize ? 1 : 2;
        } else {
            RestoreWininit(file, old, oldSize, static_cast<DWORD>(from));
        }
    }
    if (old)
        HeapRelease(nullptr, old);
    if (updated)
        HeapRelease(nullptr, updated);
    return result;
}

// Opens wininit.ini in the Windows directory with share mode 0 and makes the
// change. The result is RewriteWininit's; a withdrawal from a wininit.ini
// that does not exist has nothing to do.
static int ChangeWininit(WininitChange change)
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

    const bool add = change == WininitChange::AddLine;
    HANDLE file = OpenForUpdate(path, add ? OPEN_ALWAYS : OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE)
        return !add && GetLastError() == ERROR_FILE_NOT_FOUND;
    if (add)
        WininitCreated = GetLastError() != ERROR_ALREADY_EXISTS;
    const int result = RewriteWininit(file, headerAndLine, headerAndLineLength, change);
    CloseFile(&file);
    // A file this run created and left empty again goes, as it came.
    if (result == 2 && WininitCreated)
        DeleteFileA(path);
    return result;
}

int AppendWininitRename()
{
    return ChangeWininit(WininitChange::AddLine);
}

// ------------------------------------------------------------ withdrawal

// `name` as the system records a delayed move of it: "\??\" and the full
// path (UNC paths as "\??\UNC\server\share\..."), after `prefix`, in
// UTF-16 as the value holds it. Nonzero when it fits.
static int RecordedName(const char *name, const char *prefix, WCHAR *out, int capacity)
{
    char full[MAX_PATH];
    char *filePart;
    const DWORD length = GetFullPathNameA(name, MAX_PATH, full, &filePart);
    if (length == 0 || length >= MAX_PATH)
        return 0;
    char *text = WorkBuffer + WorkSlice::kRecordedName;
    // The first byte starts a character, and so does the one behind a
    // backslash: this test cannot land inside a two-byte character.
    const bool unc = full[0] == '\\' && full[1] == '\\';
    size_t end = PutText(text, WorkSlice::kRecordedNameSize, 0, prefix);
    if (end != kNoRoom)
        end = PutText(text, WorkSlice::kRecordedNameSize, end, unc ? "\\??\\UNC\\" : "\\??\\");
    if (end != kNoRoom)
        end = PutText(text, WorkSlice::kRecordedNameSize, end, unc ? full + 2 : full);
    return end != kNoRoom && MultiByteToWideChar(CP_ACP, 0, text, -1, out, capacity) > 0;
}

// The end of the UTF-16 text at `text`: its NUL, or `end`.
static const WCHAR *EndOfText(const WCHAR *text, const WCHAR *end)
{
    while (text < end && *text)
        ++text;
    return text;
}

static bool SameText(const WCHAR *a, const WCHAR *aEnd, const WCHAR *b)
{
    for (; a < aEnd; ++a, ++b)
        if (*a != *b)
            return false;
    return *b == 0;
}

// Removes the last pair equal to (source, destination) from the pairs of a
// PendingFileRenameOperations value (`size` bytes), keeping every other byte
// in order; the system appends each delayed move, so the last equal pair is
// this run's. Returns the new size; `size` when there is no such pair.
static DWORD RemovePendingPair(BYTE *data, DWORD size, const WCHAR *source, const WCHAR *destination)
{
    const WCHAR *begin = reinterpret_cast<const WCHAR *>(data);
    const WCHAR *end = begin + size / sizeof(WCHAR);
    const WCHAR *pairStart = nullptr;
    const WCHAR *pairEnd = nullptr;
    // Each pair is a source and a destination, each ended by a NUL; a
    // deletion's destination is empty. An empty source ends the list.
    for (const WCHAR *at = begin; at < end && *at;) {
        const WCHAR *sourceEnd = EndOfText(at, end);
        if (sourceEnd >= end)
            break;
        const WCHAR *destinationEnd = EndOfText(sourceEnd + 1, end);
        if (destinationEnd >= end)
            break;
        if (SameText(at, sourceEnd, source) && SameText(sourceEnd + 1, destinationEnd, destination)) {
            pairStart = at;
            pairEnd = destinationEnd + 1;
        }
        at = destinationEnd + 1;
    }
    if (!pairStart)
        return size;
    BYTE *to = data + (pairStart - begin) * sizeof(WCHAR);
    const BYTE *from = data + (pairEnd - begin) * sizeof(WCHAR);
    const DWORD removed = static_cast<DWORD>(from - to);
    while (from < data + size)
        *to++ = *from++;
    return size - removed;
}

// The value holds UTF-16 text: only the wide calls read and write it without
// a round trip through the ANSI code page, which would spoil other programs'
// file names. They exist on every NT-family system.
using RegQueryValueExWFn = LONG(WINAPI *)(HKEY, LPCWSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD);
using RegSetValueExWFn = LONG(WINAPI *)(HKEY, LPCWSTR, DWORD, DWORD, const BYTE *, DWORD);

static int RemovePendingMove(HKEY key, const WCHAR *source, const WCHAR *destination)
{
    static const WCHAR kValue[] = L"PendingFileRenameOperations";
    const auto query = ResolveLoaded<RegQueryValueExWFn>("advapi32.dll", "RegQueryValueExW");
    const auto set = ResolveLoaded<RegSetValueExWFn>("advapi32.dll", "RegSetValueExW");
    if (!query || !set)
        return 0;

    // The system said it recorded the move: where it is not found, it may
    // stand somewhere this code does not know, and the user is told.
    DWORD type = 0;
    DWORD size = 0;
    if (query(key, kValue, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_MULTI_SZ ||
        size > 0x7FFFFFFFu)
        return 0;
    // The parse stops at the value's end whether or not it ends in its NULs.
    BYTE *data = static_cast<BYTE *>(HeapAllocZeroed(nullptr, 1, size + 1));
    if (!data)
        return 0;
    int result = 0;
    DWORD readSize = size;
    if (query(key, kValue, nullptr, &type, data, &readSize) == ERROR_SUCCESS && type == REG_MULTI_SZ) {
        const DWORD newSize = RemovePendingPair(data, readSize, source, destination);
        if (newSize == readSize)
            result = 0;  // ours is not there
        else if (newSize < sizeof(WCHAR) || !*reinterpret_cast<const WCHAR *>(data))
            result = RegDeleteValueA(key, "PendingFileRenameOperations") == ERROR_SUCCESS;  // no move left
        else
            result = set(key, kValue, 0, REG_MULTI_SZ, data, newSize) == ERROR_SUCCESS;
    }
    HeapRelease(nullptr, data);
    return result;
}

static int WithdrawDelayedMove()
{
    WCHAR source[MAX_PATH + 16];
    WCHAR destination[MAX_PATH + 16];
    // The move replaces an existing file: its destination is marked "!".
    if (!RecordedName(kTemporaryName, "", source, MAX_PATH + 16) ||
        !RecordedName(kShellExtension, "!", destination, MAX_PATH + 16))
        return 0;
    const HKEY key = OpenRegistryKey(HKEY_LOCAL_MACHINE, kSessionManager, KEY_QUERY_VALUE | KEY_SET_VALUE);
    if (!key)
        return 0;
    const int result = RemovePendingMove(key, source, destination);
    CloseRegistryKey(key);
    return result;
}

// Undoes ScheduleReplaceOnReboot; nonzero when nothing of this run's
// arrangement is left.
static int WithdrawReplaceOnReboot()
{
    if (IsWindows9x())
        return ChangeWininit(WininitChange::WithdrawLine);
    return WithdrawDelayedMove();
}
