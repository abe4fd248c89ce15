// The replacement of a locked shell extension at the next boot, and its
// withdrawal when the installation is abandoned.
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

static const char kSetAsideName[] = "~vornshx.old";
static bool SetAside;

// What AddWininitLine did to wininit.ini, for taking it back.
static RenameInsertion WininitInsertion;
static bool WininitCreated;

static bool ScheduleReplaceOnReboot();
static bool AddWininitLine();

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

static bool WithdrawReplaceOnReboot();

void DiscardDeferredShellExtension()
{
    if (!Deferred)
        return;
    // Withdrawn first: an arrangement that stays would move any later file of
    // the temporary name over the shell extension at boot, with the system's
    // rights.
    const bool withdrawn = WithdrawReplaceOnReboot();
    DeleteFileA(kTemporaryName);
    Log("Deferral withdrawn: %s", withdrawn ? "yes" : "no");
    NoteRebootRequired(!withdrawn);
    if (!withdrawn) {
        NoteIncomplete(ERROR_SUCCESS);
        AskUser(nullptr,
                "The update of VornShlx.dll arranged for the next reboot\ncould not be cancelled. Make sure "
                "that no file named\n~vorndll.new is in the install directory when you\nreboot Windows.",
                "Dll in use", MB_OK | MB_ICONWARNING, IDOK);
    }
}

void WithdrawEarlierDeferral()
{
    if (Deferred || GetFileAttributesA(kTemporaryName) == INVALID_FILE_ATTRIBUTES)
        return;
    const bool withdrawn = WithdrawReplaceOnReboot();
    // Without its file, a move at boot that stays has nothing to move.
    const bool removed = DeleteFileA(kTemporaryName) != FALSE;
    const DWORD error = GetLastError();
    Log("Earlier deferral withdrawn: %s, %s removed: %s", withdrawn ? "yes" : "no", kTemporaryName,
        removed ? "yes" : "no");
    if (!withdrawn && !removed)
        NoteIncomplete(error);
}

// Arranges the replacement: a delayed move on NT-family systems, a line in
// wininit.ini on Windows 95, 98 and Me.
static bool ScheduleReplaceOnReboot()
{
    if (IsWindows9x())
        return AddWininitLine();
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

// wininit.ini in the Windows directory, opened with share mode 0, its old
// bytes read whole into a block of their own size (so a file of any size
// keeps every byte), and this run's header and line.
struct Wininit {
    HANDLE file;
    char *path;
    const char *headerAndLine;
    size_t headerAndLineLength;
    char *old;
    DWORD oldSize;
    bool missing;  // there is no wininit.ini
};

// Fills `w`; false (with w->file closed) when the line cannot be formed or
// the file cannot be opened with `disposition` or read.
static bool OpenWininit(DWORD disposition, Wininit *w)
{
    w->path = WorkBuffer + WorkSlice::kWininitPath;
    char *headerAndLine = WorkBuffer + WorkSlice::kWininitText;
    w->headerAndLine = headerAndLine;
    w->headerAndLineLength = BuildHeaderAndLine(headerAndLine, kWorkBufferSize - WorkSlice::kWininitText);
    w->old = nullptr;
    w->missing = false;
    const UINT length = GetWindowsDirectoryA(w->path, MAX_PATH);
    w->file = INVALID_HANDLE_VALUE;
    if (!w->headerAndLineLength || length == 0 || length >= MAX_PATH ||
        AppendPathName(w->path, MAX_PATH, "wininit.ini") == kNoRoom)
        return false;
    w->file = OpenForUpdate(w->path, disposition);
    w->missing = w->file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND;
    if (w->file == INVALID_HANDLE_VALUE)
        return false;
    if (disposition == OPEN_ALWAYS)
        WininitCreated = GetLastError() != ERROR_ALREADY_EXISTS;
    w->oldSize = GetFileSize(w->file, nullptr);
    if (w->oldSize != INVALID_FILE_SIZE && w->oldSize <= 0x7FFFFFFFu - 1024) {
        w->old = static_cast<char *>(HeapAllocZeroed(nullptr, 1, w->oldSize + 1));
        if (w->old && ReadAll(w->file, w->old, w->oldSize))
            return true;
    }
    CloseFile(&w->file);
    return false;
}

// Writes `updated` (`newSize` bytes) over the file from `from` on, cutting it
// to its new size; a write that does not go through puts the old bytes back.
// Closes the file and releases both blocks.
static bool ReplaceWininit(Wininit *w, char *updated, size_t newSize, size_t from)
{
    bool replaced = false;
    if (updated) {
        replaced = SetFilePointer(w->file, static_cast<LONG>(from), nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
                   WriteAll(w->file, updated + from, static_cast<DWORD>(newSize - from)) && SetEndOfFile(w->file);
        // Nothing more can be done when putting the old bytes back fails too.
        if (!replaced &&
            SetFilePointer(w->file, static_cast<LONG>(from), nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
            WriteAll(w->file, w->old + from, static_cast<DWORD>(w->oldSize - from)))
            SetEndOfFile(w->file);
        HeapRelease(nullptr, updated);
    }
    CloseFile(&w->file);
    HeapRelease(nullptr, w->old);
    return replaced;
}

// Adds "<dir>VornShlx.dll=<dir>~VornDll.new" to the [rename] section of
// wininit.ini, creating the file or the section where they are missing;
// wininit.ini is left as it was otherwise.
static bool AddWininitLine()
{
    Wininit w;
    if (!OpenWininit(OPEN_ALWAYS, &w))
        return false;
    char *updated = static_cast<char *>(
        HeapAllocZeroed(nullptr, 1, static_cast<unsigned int>(WininitCapacity(w.oldSize, w.headerAndLineLength))));
    size_t from = 0;
    const size_t newSize =
        updated ? InsertRenameLine(w.old, w.oldSize, w.headerAndLine, w.headerAndLineLength, updated, &from) : 0;
    WininitInsertion = InsertionInto(w.old, w.oldSize);
    return ReplaceWininit(&w, updated, newSize, from);
}

// Takes this run's line out of wininit.ini again, where it is still; a file
// this run created and left empty goes, as it came. True when the line is
// gone (also when there is no wininit.ini or no such line).
static bool WithdrawWininitLine()
{
    Wininit w;
    if (!OpenWininit(OPEN_EXISTING, &w))
        return w.missing;
    char *updated = static_cast<char *>(HeapAllocZeroed(nullptr, 1, w.oldSize + 1));
    size_t from = 0;
    const size_t newSize = updated ? RemoveRenameLine(w.old, w.oldSize, w.headerAndLine, w.headerAndLineLength,
                                                      WininitInsertion, updated, &from)
                                   : 0;
    if (updated && newSize == w.oldSize) {
        HeapRelease(nullptr, updated);
        CloseFile(&w.file);
        HeapRelease(nullptr, w.old);
        return true;  // the line is not there: nothing to take out
    }
    const bool withdrawn = ReplaceWininit(&w, updated, newSize, from);
    if (withdrawn && newSize == 0 && WininitCreated)
        DeleteFileA(w.path);
    return withdrawn;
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

static bool WithdrawDelayedMove()
{
    WCHAR source[MAX_PATH + 16];
    WCHAR destination[MAX_PATH + 16];
    // The move replaces an existing file: its destination is marked "!".
    if (!RecordedName(kTemporaryName, "", source, MAX_PATH + 16) ||
        !RecordedName(kShellExtension, "!", destination, MAX_PATH + 16))
        return false;
    const HKEY key = OpenRegistryKey(HKEY_LOCAL_MACHINE, kSessionManager, KEY_QUERY_VALUE | KEY_SET_VALUE);
    if (!key)
        return false;
    const bool result = RemovePendingMove(key, source, destination);
    CloseRegistryKey(key);
    return result;
}

// Undoes ScheduleReplaceOnReboot; true when nothing of this run's
// arrangement is left.
static bool WithdrawReplaceOnReboot()
{
    if (IsWindows9x())
        return WithdrawWininitLine();
    return WithdrawDelayedMove();
}

bool SetHeldShellExtensionAside()
{
    // An earlier one still held keeps its name: this one cannot take it.
    if (!MoveFileA(kShellExtension, kSetAsideName)) {
        Log("Failed setting VornShlx.dll aside: error %lu: %s", GetLastError(), LastErrorText());
        SetLastError(ERROR_SHARING_VIOLATION);
        return false;
    }
    SetAside = true;
    Log("VornShlx.dll in use: set aside as %s, removed by a later run; programs that loaded it keep it until "
        "they end",
        kSetAsideName);
    return true;
}

void RestoreSetAsideShellExtension()
{
    if (SetAside && MoveFileA(kSetAsideName, kShellExtension))
        Log("VornShlx.dll put back");
}

void RemoveSetAsideShellExtension()
{
    if (DeleteFileA(kSetAsideName))
        Log("Removed %s, set aside by an earlier run", kSetAsideName);
}
