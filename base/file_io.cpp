// Creating, opening, reading, writing and closing files.
#include "base/file_io.h"

#include "base/opened_name.h"
#include "base/security.h"
#include "base/system.h"

// Room for a final path: the longest path the installer names, with its
// drive replaced by what the volume resolves to, which for a mapped network
// drive holds the server and the share.
constexpr DWORD kFinalPathCapacity = 2 * MAX_PATH;

// The wide file calls, which every NT-family system has: on NT every name
// is opened by its UTF-16 text, so that a name the ANSI code page cannot
// hold (a log in a user's profile) is still checked like any other.
using CreateFileWFn = HANDLE(WINAPI *)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
using DeleteFileWFn = BOOL(WINAPI *)(LPCWSTR);
using GetFullPathNameWFn = DWORD(WINAPI *)(LPCWSTR, DWORD, LPWSTR, LPWSTR *);
using GetFinalPathNameByHandleWFn = DWORD(WINAPI *)(HANDLE, LPWSTR, DWORD, DWORD);

struct WideCalls {
    CreateFileWFn createFile;
    DeleteFileWFn deleteFile;
    GetFullPathNameWFn fullPathName;
    GetFinalPathNameByHandleWFn finalPathName;  // nullptr before Vista
};

static WideCalls ResolveWideCalls()
{
    return {ResolveLoaded<CreateFileWFn>("kernel32.dll", "CreateFileW"),
            ResolveLoaded<DeleteFileWFn>("kernel32.dll", "DeleteFileW"),
            ResolveLoaded<GetFullPathNameWFn>("kernel32.dll", "GetFullPathNameW"),
            ResolveLoaded<GetFinalPathNameByHandleWFn>("kernel32.dll", "GetFinalPathNameByHandleW")};
}

// The final path of `handle`, with the volume as the mount manager names it
// (a drive, a folder it is mounted in, a share), or by its device name on a
// volume the mount manager has no name for: the same volume gets the same
// form on both sides of a comparison.
static bool FinalPath(GetFinalPathNameByHandleWFn finalPathOf, HANDLE handle, WCHAR *path)
{
    for (DWORD volumeName = VOLUME_NAME_DOS;; volumeName = VOLUME_NAME_NT) {
        const DWORD length = finalPathOf(handle, path, kFinalPathCapacity, FILE_NAME_NORMALIZED | volumeName);
        if (length && length < kFinalPathCapacity)
            return true;
        if (volumeName == VOLUME_NAME_NT)
            return false;
    }
}

// True when the final path of `file` is `folderFinalPath` followed by
// `name`. A frame of its own, so that no frame holds both final paths.
__attribute__((noinline)) static bool FileIsInFolder(GetFinalPathNameByHandleWFn finalPathOf, HANDLE file,
                                                     const WCHAR *folderFinalPath, const WCHAR *name)
{
    WCHAR fileFinalPath[kFinalPathCapacity];
    return FinalPath(finalPathOf, file, fileFinalPath) && IsFolderFollowedByName(fileFinalPath, folderFinalPath, name);
}

// True unless `file`, opened as `fileName`, is known to lie in its folder
// under its own name: a link on the last step, or an object-manager link
// behind a junction, resolves elsewhere. The folder is resolved the same
// way, so a folder that is itself a junction, a mapped or a substituted
// drive, compares equal. Before Vista the system cannot tell, and the links
// and attributes decide alone.
static bool LeadsElsewhere(const WideCalls &calls, HANDLE file, const WCHAR *fileName)
{
    if (!calls.finalPathName)
        return false;
    WCHAR fullPath[MAX_PATH];
    WCHAR *name;
    const DWORD length = calls.fullPathName(fileName, MAX_PATH, fullPath, &name);
    if (!length || length >= MAX_PATH || !name)
        return true;
    const WCHAR nameStart = *name;
    *name = 0;
    const HANDLE folder = calls.createFile(fullPath, FILE_READ_ATTRIBUTES,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    *name = nameStart;
    if (folder == INVALID_HANDLE_VALUE)
        return true;
    WCHAR folderFinalPath[kFinalPathCapacity];
    const bool inFolder = FinalPath(calls.finalPathName, folder, folderFinalPath) &&
                          FileIsInFolder(calls.finalPathName, file, folderFinalPath, name);
    CloseHandle(folder);
    return !inFolder;
}

HANDLE CreateForWriting(const char *fileName, DWORD disposition)
{
    // Windows 9x knows neither links nor reparse points on its file systems,
    // nor the wide calls.
    if (IsWindows9x())
        return CreateFileA(fileName, GENERIC_WRITE, 0, nullptr, disposition,
                           FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_NORMAL, nullptr);
    WCHAR wideName[MAX_PATH];
    if (!MultiByteToWideChar(CP_ACP, 0, fileName, -1, wideName, MAX_PATH))
        return INVALID_HANDLE_VALUE;
    return CreateForWritingWide(wideName, disposition);
}

HANDLE CreateForWritingWide(const WCHAR *fileName, DWORD disposition)
{
    const WideCalls calls = ResolveWideCalls();
    if (!calls.createFile || !calls.deleteFile || !calls.fullPathName) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return INVALID_HANDLE_VALUE;
    }
    // FILE_READ_ATTRIBUTES for GetFileInformationByHandle; the owner and
    // the DACL of a file in a secured directory are set through the handle.
    const DWORD access = GENERIC_WRITE | FILE_READ_ATTRIBUTES | (SecuringFiles ? WRITE_DAC | WRITE_OWNER : 0);
    const DWORD flags = FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    // An existing file is emptied only once its handle shows that it is a
    // file of its own in its folder: CREATE_ALWAYS would empty a system file
    // through a hard link before anything could be checked.
    if (disposition == CREATE_ALWAYS)
        disposition = OPEN_ALWAYS;
    HANDLE file;
    for (;;) {
        file = calls.createFile(fileName, access, 0, nullptr, disposition, flags, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return file;
        BY_HANDLE_FILE_INFORMATION facts;
        if (!GetFileInformationByHandle(file, &facts))
            break;
        const NameVerdict verdict = JudgeOpenedName(facts.nNumberOfLinks, facts.dwFileAttributes,
                                                    LeadsElsewhere(calls, file, fileName), disposition == CREATE_NEW);
        // A new file has nothing to cut (and Wine fails the cut on a full disk).
        if (verdict == NameVerdict::WriteThrough) {
            if ((!(facts.nFileSizeHigh | facts.nFileSizeLow) || SetEndOfFile(file)) &&
                (!SecuringFiles || SecureFile(file)))
                return file;
            break;
        }
        if (verdict == NameVerdict::Refuse) {
            SetLastError(ERROR_CANT_RESOLVE_FILENAME);
            break;
        }
        CloseHandle(file);
        if (!calls.deleteFile(fileName))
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
