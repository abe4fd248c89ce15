#include "integration/shortcuts.h"

#include "base/path.h"
#include "base/text.h"

size_t TargetSuffixPosition(const char *text)
{
    return DirectoryLength(text);
}

HRESULT SaveShortcut(IShellLinkA *link, IPersistFile *persist, const char *target, const char *linkPath)
{
    link->SetPath(target);
    // Localized folder names come in the ANSI code page.
    WCHAR wideLinkPath[MAX_PATH];
    if (!MultiByteToWideChar(CP_ACP, 0, linkPath, -1, wideLinkPath, MAX_PATH))
        return E_FAIL;
    return persist->Save(wideLinkPath, TRUE);
}

// The file-system path of a special folder into `path`.
static bool GetFolderPath(IMalloc *shellMalloc, int folder, char *path)
{
    LPITEMIDLIST items;
    if (!shellMalloc || FAILED(SHGetSpecialFolderLocation(nullptr, folder, &items)))
        return false;
    const BOOL found = SHGetPathFromIDListA(items, path);
    shellMalloc->Free(items);
    return found && path[0];
}

// Links point at the install directory's full path, which stays valid on the
// desktop even when the directory was typed as a relative name. `target`
// (MAX_PATH bytes) gets the directory; the file names go at `*suffixAt`.
static bool PrepareTarget(char *target, size_t *suffixAt)
{
    const DWORD length = GetCurrentDirectoryA(MAX_PATH, target);
    if (length == 0 || length >= MAX_PATH)
        return false;
    *suffixAt = TargetSuffixPosition(target);
    // The directory dialog accepts no longer directory, so both file names,
    // "\VornGui.exe" and "\VornGui.txt", fit behind it.
    return *suffixAt <= kLongestDirectory;
}

static void SetTarget(char *target, size_t suffixAt, const char *fileName)
{
    PutText(target, MAX_PATH, suffixAt, fileName);
}

// "Vorn.lnk" on the desktop, to the main program.
static void SaveDesktopShortcut(IShellLinkA *link, IPersistFile *persist, IMalloc *shellMalloc, char *target,
                                size_t suffixAt)
{
    char linkPath[MAX_PATH];
    if (GetFolderPath(shellMalloc, CSIDL_DESKTOPDIRECTORY, linkPath) &&
        AppendPathName(linkPath, MAX_PATH, "Vorn.lnk") != kNoRoom) {
        SetTarget(target, suffixAt, "\\VornGui.exe");
        SaveShortcut(link, persist, target, linkPath);
    }
}

// The folder "Vorn" in the programs menu with the readme, the main program
// and its uninstall entry.
static void SaveStartMenuShortcuts(IShellLinkA *link, IPersistFile *persist, IMalloc *shellMalloc, char *target,
                                   size_t suffixAt)
{
    char linkPath[MAX_PATH];
    size_t nameAt;
    if (!GetFolderPath(shellMalloc, CSIDL_PROGRAMS, linkPath) ||
        AppendPathName(linkPath, MAX_PATH, "Vorn") == kNoRoom ||
        (nameAt = PutText(linkPath, MAX_PATH, TextLength(linkPath), "\\")) == kNoRoom)
        return;
    CreateDirectoryA(linkPath, nullptr);
    SetTarget(target, suffixAt, "\\VornGui.txt");
    if (PutText(linkPath, MAX_PATH, nameAt, "Readme.lnk") != kNoRoom)
        SaveShortcut(link, persist, target, linkPath);
    SetTarget(target, suffixAt, "\\VornGui.exe");
    if (PutText(linkPath, MAX_PATH, nameAt, "Vorn.lnk") != kNoRoom)
        SaveShortcut(link, persist, target, linkPath);
    if (PutText(linkPath, MAX_PATH, nameAt, "Uninstall Vorn.lnk") != kNoRoom) {
        link->SetArguments("/u");
        link->SetIconLocation(target, 1);
        SaveShortcut(link, persist, target, linkPath);
    }
}

bool CreateShortcuts(bool desktop, bool startMenu)
{
    CoInitialize(nullptr);
    IShellLinkA *link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void **>(&link)))) {
        CoUninitialize();
        return false;
    }
    IPersistFile *persist = nullptr;
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&persist))))
        persist = nullptr;
    IMalloc *shellMalloc = nullptr;
    if (FAILED(SHGetMalloc(&shellMalloc)))
        shellMalloc = nullptr;

    size_t suffixAt;
    char target[MAX_PATH];
    if ((desktop || startMenu) && persist && PrepareTarget(target, &suffixAt)) {
        if (desktop)
            SaveDesktopShortcut(link, persist, shellMalloc, target, suffixAt);
        if (startMenu)
            SaveStartMenuShortcuts(link, persist, shellMalloc, target, suffixAt);
    }

    if (shellMalloc)
        shellMalloc->Release();
    if (persist)
        persist->Release();
    link->Release();
    CoUninitialize();
    return true;
}
