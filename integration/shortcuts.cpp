// The shell links of the Desktop and the programs menu's group, each made
// with a link object of its own and logged.
#include "integration/shortcuts.h"

#include <windows.h>
#include <shlobj.h>

#include "base/log.h"
#include "base/opened_name.h"
#include "base/path.h"
#include "base/system.h"
#include "base/text.h"

namespace {

// One link as the table below describes it.
struct Link {
    bool inGroup;           // in the programs folder's group "Vorn"; else on the Desktop
    const char *name;       // the .lnk file
    const char *target;     // the file in the install directory
    const char *arguments;  // or nullptr
    int iconIndex;          // of the target's icons; 0: the link object's default
};

const Link kLinks[] = {
    {false, "Vorn.lnk", "VornGui.exe", nullptr, 0},
    {true, "Readme.lnk", "VornGui.txt", nullptr, 0},
    {true, "Vorn.lnk", "VornGui.exe", nullptr, 0},
    {true, "Uninstall Vorn.lnk", "VornGui.exe", "/u", 1},
};

int FolderOf(const Link &link, const LinkFolders &folders)
{
    return link.inGroup ? folders.programs : folders.desktop;
}

const char kGroup[] = "Vorn";
const char kFindingTheFolder[] = "finding the folder";

// The step `step` failed with the last error code.
const char *Failed(const char *step, HRESULT *result)
{
    *result = HRESULT_FROM_WIN32(GetLastError());
    return step;
}

// `wide` in the ANSI code page, into `ansi` (kAnsiPathBytes): room for a
// path of MAX_PATH code units in any code page, UTF-8 included.
constexpr int kAnsiPathBytes = 3 * MAX_PATH;

bool ToAnsi(const WCHAR *wide, char *ansi)
{
    return WideCharToMultiByte(CP_ACP, 0, wide, -1, ansi, kAnsiPathBytes, nullptr, nullptr) != 0;
}

// The shortcuts' folders and files, named by wide paths. On the NT family a
// profile folder's name may hold characters that the ANSI code page lacks,
// and the ANSI calls would get them replaced, naming a folder that does not
// exist: there the wide calls are used, loaded at run time because Windows 95
// has only stubs of them (or none). Windows 9x keeps its profile in its code
// page and gets the ANSI calls, with the path converted back exactly; it has
// no hard links and no reparse points (FAT), so there nothing is deleted
// beforehand or checked.
class FileCalls {
public:
    FileCalls()
    {
        if (IsWindows9x())
            return;
        getPathFromIdList_ = ResolveLoaded<GetPathFromIdListFn>("shell32.dll", "SHGetPathFromIDListW");
        createDirectory_ = ResolveLoaded<CreateDirectoryFn>("kernel32.dll", "CreateDirectoryW");
        deleteFile_ = ResolveLoaded<DeleteFileFn>("kernel32.dll", "DeleteFileW");
        getAttributes_ = ResolveLoaded<GetAttributesFn>("kernel32.dll", "GetFileAttributesW");
        findFirstFile_ = ResolveLoaded<FindFirstFileFn>("kernel32.dll", "FindFirstFileW");
        createFile_ = ResolveLoaded<CreateFileFn>("kernel32.dll", "CreateFileW");
        removeDirectory_ = ResolveLoaded<RemoveDirectoryFn>("kernel32.dll", "RemoveDirectoryW");
    }

    // The file-system path of a special folder into `path` (MAX_PATH code units).
    HRESULT FolderPath(int folder, WCHAR *path) const
    {
        IMalloc *shellMalloc;
        HRESULT result = SHGetMalloc(&shellMalloc);
        if (FAILED(result))
            return result;
        LPITEMIDLIST items;
        result = SHGetSpecialFolderLocation(nullptr, folder, &items);
        if (SUCCEEDED(result)) {
            char ansi[MAX_PATH];
            const bool found = getPathFromIdList_ ? getPathFromIdList_(items, path)
                                                  : SHGetPathFromIDListA(items, ansi) &&
                                                        MultiByteToWideChar(CP_ACP, 0, ansi, -1, path, MAX_PATH);
            shellMalloc->Free(items);
            if (!found || !path[0])
                result = E_FAIL;
        }
        shellMalloc->Release();
        return result;
    }

    bool MakeDirectory(const WCHAR *path) const
    {
        char ansi[kAnsiPathBytes];
        if (createDirectory_)
            return createDirectory_(path, nullptr);
        return ToAnsi(path, ansi) && CreateDirectoryA(ansi, nullptr);
    }

    // Deletes the file `path` names, when there is one: only this name of it
    // goes, the file stays under any other name it has.
    bool DeleteName(const WCHAR *path) const
    {
        return !deleteFile_ || deleteFile_(path) || GetLastError() == ERROR_FILE_NOT_FOUND;
    }

    // True when `path` is a directory of its own: not a file, and not a
    // junction or a symbolic link that would put the links elsewhere. A
    // reparse point of another kind (a synchronised Desktop's cloud-file
    // placeholder) is the folder itself.
    bool IsFolderForLinks(const WCHAR *path) const
    {
        if (!getAttributes_)
            return true;
        const DWORD attributes = getAttributes_(path);
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return false;
        DWORD tag = 0;
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            // The tag is only in a directory listing's entry (dwReserved0).
            WIN32_FIND_DATAW entry;
            const HANDLE found = findFirstFile_ ? findFirstFile_(path, &entry) : INVALID_HANDLE_VALUE;
            if (found == INVALID_HANDLE_VALUE)
                return false;
            FindClose(found);
            tag = entry.dwReserved0;
        }
        if (!IsFolderOfItsOwn(attributes, tag)) {
            SetLastError(ERROR_DIRECTORY);
            return false;
        }
        return true;
    }

    // True when `path` names a file of its own: one name, no reparse point,
    // not a directory. Opened as itself, never through a link.
    bool IsFileOfItsOwn(const WCHAR *path) const
    {
        if (!createFile_)
            return false;
        const HANDLE file = createFile_(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        BY_HANDLE_FILE_INFORMATION facts;
        const bool own = GetFileInformationByHandle(file, &facts) && facts.nNumberOfLinks == 1 &&
                         !(facts.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
        CloseHandle(file);
        return own;
    }

    // Removes the directory `path` when it is empty.
    bool RemoveEmptyDirectory(const WCHAR *path) const { return removeDirectory_ && removeDirectory_(path); }

private:
    using GetPathFromIdListFn = BOOL(WINAPI *)(LPCITEMIDLIST, LPWSTR);
    using CreateDirectoryFn = BOOL(WINAPI *)(LPCWSTR, LPSECURITY_ATTRIBUTES);
    using DeleteFileFn = BOOL(WINAPI *)(LPCWSTR);
    using GetAttributesFn = DWORD(WINAPI *)(LPCWSTR);
    using FindFirstFileFn = HANDLE(WINAPI *)(LPCWSTR, LPWIN32_FIND_DATAW);
    using CreateFileFn = HANDLE(WINAPI *)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
    using RemoveDirectoryFn = BOOL(WINAPI *)(LPCWSTR);

    GetPathFromIdListFn getPathFromIdList_ = nullptr;
    CreateDirectoryFn createDirectory_ = nullptr;
    DeleteFileFn deleteFile_ = nullptr;
    GetAttributesFn getAttributes_ = nullptr;
    FindFirstFileFn findFirstFile_ = nullptr;
    CreateFileFn createFile_ = nullptr;
    RemoveDirectoryFn removeDirectory_ = nullptr;
};

size_t WideLength(const WCHAR *text)
{
    size_t length = 0;
    while (text[length])
        ++length;
    return length;
}

// Appends `name` (ASCII) to the wide path, with a backslash between them
// unless the path ends in one (a drive root); false, with the path as it
// was, when the whole does not fit into MAX_PATH code units.
bool AppendName(WCHAR *path, const char *name)
{
    const size_t end = WideLength(path);
    size_t at = end;
    if (at && path[at - 1] != L'\\')
        path[at++] = L'\\';
    do {
        if (at >= MAX_PATH) {
            path[end] = 0;
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return false;
        }
        path[at++] = static_cast<unsigned char>(*name);
    } while (*name++);
    return true;
}

// A new shell link object with its file interface, released when it goes.
struct LinkObject {
    IShellLinkA *link = nullptr;
    IPersistFile *file = nullptr;
    HRESULT made;

    LinkObject()
    {
        made = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void **>(&link));
        if (SUCCEEDED(made))
            made = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file));
    }
    ~LinkObject()
    {
        if (file)
            file->Release();
        if (link)
            link->Release();
    }
    LinkObject(const LinkObject &) = delete;
    LinkObject &operator=(const LinkObject &) = delete;
};

// The path of `link` in the special folder `folder` into `path` (MAX_PATH
// code units; on failure as far as it got), with `*folderEnd` where its
// folder ends. Returns nullptr, or the step that failed with its result in
// `*result`.
const char *LinkPath(const FileCalls &files, const Link &link, int folder, WCHAR *path, size_t *folderEnd,
                     HRESULT *result)
{
    path[0] = 0;
    *result = files.FolderPath(folder, path);
    if (FAILED(*result)) {
        // The log names the link at least.
        path[0] = 0;
        AppendName(path, link.name);
        return kFindingTheFolder;
    }
    if (link.inGroup && !AppendName(path, kGroup))
        return Failed("the path", result);
    *folderEnd = WideLength(path);
    if (!AppendName(path, link.name))
        return Failed("the path", result);
    return nullptr;
}

// Makes `link` in the special folder `folder` at `path` (see LinkPath), for
// the install directory `directory`. Returns nullptr, or the step that
// failed with its result in `*result`.
const char *MakeLink(const FileCalls &files, const Link &link, int folder, const char *directory, WCHAR *path,
                     HRESULT *result)
{
    size_t folderEnd;
    const char *failed = LinkPath(files, link, folder, path, &folderEnd, result);
    if (failed)
        return failed;

    // The folder on its own, for a moment, to make and check it.
    const WCHAR afterFolder = path[folderEnd];
    path[folderEnd] = 0;
    if (link.inGroup && !files.MakeDirectory(path) && GetLastError() != ERROR_ALREADY_EXISTS)
        failed = "CreateDirectory";
    else if (!files.IsFolderForLinks(path))
        failed = "the directory check";
    path[folderEnd] = afterFolder;
    if (failed)
        return Failed(failed, result);

    // Saving over an existing file would write through it: a name planted
    // as a second name (a hard link) of another file would change that
    // file, with the installer's rights. Deleting the name removes only it.
    if (!files.DeleteName(path))
        return Failed("DeleteFile", result);

    // Links point at the install directory's full path, which stays valid on
    // the desktop even when the directory was typed as a relative name.
    char target[MAX_PATH];
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    if (!directory[0] || PutText(target, MAX_PATH, 0, directory) == kNoRoom ||
        AppendPathName(target, MAX_PATH, link.target) == kNoRoom)
        return Failed("the path", result);

    // A link object of its own, so that no setting of one link is carried
    // on to the next.
    const LinkObject object;
    IShellLinkA *const shellLink = object.link;
    if (FAILED(*result = object.made))
        failed = shellLink ? "QueryInterface" : "CoCreateInstance";
    else if (FAILED(*result = shellLink->SetPath(target)))
        failed = "SetPath";
    else if (link.arguments && FAILED(*result = shellLink->SetArguments(link.arguments)))
        failed = "SetArguments";
    else if (link.iconIndex && FAILED(*result = shellLink->SetIconLocation(target, link.iconIndex)))
        failed = "SetIconLocation";
    else if (FAILED(*result = object.file->Save(path, TRUE)))
        failed = "Save";
    return failed;
}

// True when the link file at `path` is a shell link whose target lies in
// `directory` or below it.
bool LinksInto(const WCHAR *path, const WCHAR *directory)
{
    const LinkObject object;
    IShellLinkW *wide = nullptr;
    WCHAR target[MAX_PATH];
    const bool into =
        SUCCEEDED(object.made) && SUCCEEDED(object.file->Load(path, STGM_READ)) &&
        SUCCEEDED(object.link->QueryInterface(IID_IShellLinkW, reinterpret_cast<void **>(&wide))) &&
        wide->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH) == S_OK && IsAtOrBelow(target, directory);
    if (wide)
        wide->Release();
    return into;
}

// `path` for the log, in `shown` (kAnsiPathBytes).
const char *Shown(const WCHAR *path, char *shown)
{
    if (!ToAnsi(path, shown))
        shown[0] = '\0';
    return shown;
}

bool SamePath(const WCHAR *a, const WCHAR *b)
{
    for (; *a == *b; ++a, ++b)
        if (!*a)
            return true;
    return false;
}

// Removes the running account's own `link` of an earlier installation into
// `directory`, now that the same link was made at `made` for every user (see
// CreateShortcuts for which one goes). Out of line, so that its buffers do
// not add to CreateShortcuts' frame.
__attribute__((noinline)) void RemoveOwnEarlierLink(const FileCalls &files, const Link &link, const char *directory, const WCHAR *made)
{
    WCHAR path[MAX_PATH];
    size_t folderEnd;
    HRESULT result;
    if (LinkPath(files, link, FolderOf(link, kOwnLinkFolders), path, &folderEnd, &result) || SamePath(path, made))
        return;
    const WCHAR afterFolder = path[folderEnd];
    path[folderEnd] = 0;
    const bool folderOfItsOwn = files.IsFolderForLinks(path);
    path[folderEnd] = afterFolder;
    WCHAR wideDirectory[MAX_PATH];
    if (!folderOfItsOwn || !files.IsFileOfItsOwn(path) ||
        !MultiByteToWideChar(CP_ACP, 0, directory, -1, wideDirectory, MAX_PATH) || !LinksInto(path, wideDirectory))
        return;
    char shown[kAnsiPathBytes];
    if (!files.DeleteName(path)) {
        Log("Shortcut %s of an earlier installation not removed: error %lu", Shown(path, shown), GetLastError());
        return;
    }
    Log("Shortcut %s of an earlier installation removed", Shown(path, shown));
    if (!link.inGroup)
        return;
    // The group folder goes with its last link, and only then.
    path[folderEnd] = 0;
    if (files.RemoveEmptyDirectory(path))
        Log("Folder %s of an earlier installation removed", Shown(path, shown));
}

}  // namespace

HRESULT SpecialFolderPath(int folder, WCHAR *path)
{
    return FileCalls().FolderPath(folder, path);
}

bool CreateShortcuts(const LinkFolders &folders, bool desktop, bool startMenu)
{
    const HRESULT initialised = CoInitialize(nullptr);
    if (FAILED(initialised))
        Log("CoInitialize failed with 0x%08lX", initialised);
    const FileCalls files;
    // The links' targets' directory; unknown, every link fails on its path.
    char directory[MAX_PATH];
    const DWORD length = GetCurrentDirectoryA(MAX_PATH, directory);
    if (length == 0 || length >= MAX_PATH)
        directory[0] = '\0';
    bool allMade = true;
    for (const Link &link : kLinks) {
        if (!(link.inGroup ? startMenu : desktop))
            continue;
        const int own = FolderOf(link, kOwnLinkFolders);
        int folder = FolderOf(link, folders);
        WCHAR path[MAX_PATH];
        HRESULT result;
        const char *failed = MakeLink(files, link, folder, directory, path, &result);
        if (failed == kFindingTheFolder && folder != own) {
            Log("The folder for every user (CSIDL %i) is not available: the running account's own is taken", folder);
            folder = own;
            failed = MakeLink(files, link, folder, directory, path, &result);
        }
        char shown[kAnsiPathBytes];
        if (failed) {
            Log("Shortcut %s not made: %s failed with 0x%08lX", Shown(path, shown), failed, result);
            allMade = false;
            continue;
        }
        Log("Shortcut %s made", Shown(path, shown));
        if (folder != own)
            RemoveOwnEarlierLink(files, link, directory, path);
    }
    if (SUCCEEDED(initialised))
        CoUninitialize();
    return allMade;
}
