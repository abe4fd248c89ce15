// The shell links of the Desktop and the programs menu's group, each made
// with a link object of its own and logged.
#include "integration/shortcuts.h"

#include <windows.h>
#include <shlobj.h>

#include "base/log.h"
#include "base/path.h"
#include "base/system.h"
#include "base/text.h"

namespace {

// One link as the table below describes it.
struct Link {
    int folder;             // CSIDL of the special folder; the programs folder's links go into the group "Vorn"
    const char *name;       // the .lnk file
    const char *target;     // the file in the install directory
    const char *arguments;  // or nullptr
    int iconIndex;          // of the target's icons; 0: the link object's default
};

const Link kLinks[] = {
    {CSIDL_DESKTOPDIRECTORY, "Vorn.lnk", "VornGui.exe", nullptr, 0},
    {CSIDL_PROGRAMS, "Readme.lnk", "VornGui.txt", nullptr, 0},
    {CSIDL_PROGRAMS, "Vorn.lnk", "VornGui.exe", nullptr, 0},
    {CSIDL_PROGRAMS, "Uninstall Vorn.lnk", "VornGui.exe", "/u", 1},
};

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
    // junction or a symbolic link that would put the links elsewhere.
    bool IsPlainDirectory(const WCHAR *path) const
    {
        if (!getAttributes_)
            return true;
        const DWORD attributes = getAttributes_(path);
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return false;
        if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != FILE_ATTRIBUTE_DIRECTORY) {
            SetLastError(ERROR_DIRECTORY);
            return false;
        }
        return true;
    }

private:
    using GetPathFromIdListFn = BOOL(WINAPI *)(LPCITEMIDLIST, LPWSTR);
    using CreateDirectoryFn = BOOL(WINAPI *)(LPCWSTR, LPSECURITY_ATTRIBUTES);
    using DeleteFileFn = BOOL(WINAPI *)(LPCWSTR);
    using GetAttributesFn = DWORD(WINAPI *)(LPCWSTR);

    GetPathFromIdListFn getPathFromIdList_ = nullptr;
    CreateDirectoryFn createDirectory_ = nullptr;
    DeleteFileFn deleteFile_ = nullptr;
    GetAttributesFn getAttributes_ = nullptr;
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

// Makes `link` at `path` (MAX_PATH code units, built here; on failure as far
// as it got). Returns nullptr, or the step that failed with its result in
// `*result`.
const char *MakeLink(const FileCalls &files, const Link &link, WCHAR *path, HRESULT *result)
{
    path[0] = 0;
    *result = files.FolderPath(link.folder, path);
    if (FAILED(*result)) {
        // The log names the link at least.
        path[0] = 0;
        AppendName(path, link.name);
        return "finding the folder";
    }
    const bool inGroup = link.folder == CSIDL_PROGRAMS;
    if (inGroup && !AppendName(path, "Vorn"))
        return Failed("the path", result);
    const size_t folderEnd = WideLength(path);
    if (!AppendName(path, link.name))
        return Failed("the path", result);

    // The folder on its own, for a moment, to make and check it.
    const WCHAR afterFolder = path[folderEnd];
    path[folderEnd] = 0;
    const char *failed = nullptr;
    if (inGroup && !files.MakeDirectory(path) && GetLastError() != ERROR_ALREADY_EXISTS)
        failed = "CreateDirectory";
    else if (!files.IsPlainDirectory(path))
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
    // The reason when a full path does not fit; a failing call sets its own.
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    const DWORD length = GetCurrentDirectoryA(MAX_PATH, target);
    if (length == 0 || length >= MAX_PATH || AppendPathName(target, MAX_PATH, link.target) == kNoRoom)
        return Failed("the path", result);

    // A link object of its own, so that no setting of one link is carried
    // on to the next.
    IShellLinkA *shellLink;
    *result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                               reinterpret_cast<void **>(&shellLink));
    if (FAILED(*result))
        return "CoCreateInstance";
    IPersistFile *persist = nullptr;
    if (FAILED(*result = shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&persist))))
        failed = "QueryInterface";
    else if (FAILED(*result = shellLink->SetPath(target)))
        failed = "SetPath";
    else if (link.arguments && FAILED(*result = shellLink->SetArguments(link.arguments)))
        failed = "SetArguments";
    else if (link.iconIndex && FAILED(*result = shellLink->SetIconLocation(target, link.iconIndex)))
        failed = "SetIconLocation";
    else if (FAILED(*result = persist->Save(path, TRUE)))
        failed = "Save";
    if (persist)
        persist->Release();
    shellLink->Release();
    return failed;
}

}  // namespace

bool CreateShortcuts(bool desktop, bool startMenu)
{
    const HRESULT initialised = CoInitialize(nullptr);
    if (FAILED(initialised))
        Log("CoInitialize failed with 0x%08lX", initialised);
    const FileCalls files;
    bool allMade = true;
    for (const Link &link : kLinks) {
        if (!(link.folder == CSIDL_DESKTOPDIRECTORY ? desktop : startMenu))
            continue;
        WCHAR path[MAX_PATH];
        HRESULT result;
        const char *failed = MakeLink(files, link, path, &result);
        char shownPath[kAnsiPathBytes];
        if (!ToAnsi(path, shownPath))
            shownPath[0] = '\0';
        if (failed) {
            Log("Shortcut %s not made: %s failed with 0x%08lX", shownPath, failed, result);
            allMade = false;
        } else {
            Log("Shortcut %s made", shownPath);
        }
    }
    if (SUCCEEDED(initialised))
        CoUninitialize();
    return allMade;
}
