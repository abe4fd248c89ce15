// Creating, opening, reading, writing and closing files.
#include "base/file_io.h"

#include "base/opened_name.h"
#include "base/system.h"

// Room for a final path: the longest path the installer names, with its
// drive replaced by what the volume resolves to, which for a mapped network
// drive holds the server and the share.
constexpr DWORD kFinalPathCapacity = 2 * MAX_PATH;

using GetFinalPathNameByHandleAFn = DWORD(WINAPI *)(HANDLE, LPSTR, DWORD, DWORD);

// The final path of `handle`, with the volume as the mount manager names it
// (a drive, a folder it is mounted in, a share), or by its device name on a
// volume the mount manager has no name for: the same volume gets the same
// form on both sides of a comparison.
static bool FinalPath(GetFinalPathNameByHandleAFn finalPathOf, HANDLE handle, char *path)
{
    for (DWORD volumeName = VOLUME_NAME_DOS;; volumeName = VOLUME_NAME_NT) {
        const DWORD length = finalPathOf(handle, path, kFinalPathCapacity, FILE_NAME_NORMALIZED | volumeName);
        if (length && length < kFinalPathCapacity)
            return true;
        if (volumeName == VOLUME_NAME_NT)
            return false;
    }
}

// True unless `file`, opened as `fileName`, is known to lie in its folder
// under its own name: a link on the last step, or an object-manager link
// behind a junction, resolves elsewhere. The folder is resolved the same
// way, so a folder that is itself a junction, a mapped or a substituted
// drive, compares equal. Before Vista the system cannot tell, and the links
// and attributes decide alone.
static bool LeadsElsewhere(HANDLE file, const char *fileName)
{
    const auto finalPathOf = ResolveLoaded<GetFinalPathNameByHandleAFn>("kernel32.dll", "GetFinalPathNameByHandleA");
    if (!finalPathOf)
        return false;
    char fullPath[MAX_PATH];
    char *name;
    const DWORD length = GetFullPathNameA(fileName, MAX_PATH, fullPath, &name);
    if (!length || length >= MAX_PATH || !name)
        return true;
    const char nameStart = *name;
    *name = 0;
    const HANDLE folder = CreateFileA(fullPath, FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    *name = nameStart;
    if (folder == INVALID_HANDLE_VALUE)
        return true;
    char folderFinalPath[kFinalPathCapacity];
    char fileFinalPath[kFinalPathCapacity];
    const bool inFolder = FinalPath(finalPathOf, folder, folderFinalPath) &&
                          FinalPath(finalPathOf, file, fileFinalPath) &&
                          IsFolderFollowedByName(fileFinalPath, folderFinalPath, name);
    CloseHandle(folder);
    return !inFolder;
}

HANDLE CreateForWriting(const char *fileName, DWORD disposition)
{
    // Windows 9x knows neither links nor reparse points on its file systems.
    const bool checked = !IsWindows9x();
    DWORD access = GENERIC_WRITE;
    DWORD flags = FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_NORMAL;
    if (checked) {
        access |= FILE_READ_ATTRIBUTES;  // for GetFileInformationByHandle
        flags |= FILE_FLAG_OPEN_REPARSE_POINT;
        // An existing file is emptied only once its handle shows that it is
        // a file of its own in its folder: CREATE_ALWAYS would empty a system
        // file through a hard link before anything could be checked.
        if (disposition == CREATE_ALWAYS)
            disposition = OPEN_ALWAYS;
    }
    HANDLE file;
    for (;;) {
        file = CreateFileA(fileName, access, 0, nullptr, disposition, flags, nullptr);
        if (file == INVALID_HANDLE_VALUE || !checked)
            return file;
        BY_HANDLE_FILE_INFORMATION facts;
        if (!GetFileInformationByHandle(file, &facts))
            break;
        const NameVerdict verdict = JudgeOpenedName(facts.nNumberOfLinks, facts.dwFileAttributes,
                                                    LeadsElsewhere(file, fileName), disposition == CREATE_NEW);
        // A new file has nothing to cut (and Wine fails the cut on a full disk).
        if (verdict == NameVerdict::WriteThrough) {
            if (!(facts.nFileSizeHigh | facts.nFileSizeLow) || SetEndOfFile(file))
                return file;
            break;
        }
        if (verdict == NameVerdict::Refuse) {
            SetLastError(ERROR_CANT_RESOLVE_FILENAME);
            break;
        }
        CloseHandle(file);
        if (!DeleteFileA(fileName))
            return INVALID_HANDLE_VALUE;
        disposition = CREATE_NEW;
    }
    // A successful close leaves the last error alone.
    CloseHandle(file);
    return INVALID_HANDLE_VALUE;
}

HANDLE OpenForUpdate(const char *path, DWORD disposition)
{
    return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool WriteAll(HANDLE file, const void *data, DWORD length)
{
    DWORD written = 0;
    if (!WriteFile(file, data, length, &written, nullptr))
        return false;
    if (written == length)
        return true;
    SetLastError(ERROR_DISK_FULL);
    return false;
}

bool ReadAll(HANDLE file, void *data, DWORD length)
{
    DWORD read = 0;
    return length == 0 || (ReadFile(file, data, length, &read, nullptr) && read == length);
}

bool CloseFile(HANDLE *file)
{
    if (*file == INVALID_HANDLE_VALUE || !*file)
        return true;
    const BOOL closed = CloseHandle(*file);
    *file = INVALID_HANDLE_VALUE;
    return closed != FALSE;
}
