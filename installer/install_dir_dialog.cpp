#include <windows.h>
#include <shlobj.h>

#include "base/text.h"
#include "installer/stages.h"
#include "installer/state.h"
#include "resources/ids.h"

// The payload's file names ("\VornGui.exe" and the like, 12 characters and a
// NUL) must fit behind the directory in MAX_PATH bytes.
constexpr size_t kLongestDirectory = MAX_PATH - 13;

void CreateParentDirectories(char *path)
{
    if (!path[0])
        return;
    for (size_t i = 1; path[i]; ++i) {
        if (path[i] != '\\')
            continue;
        path[i] = '\0';
        CreateDirectoryA(path, nullptr);
        path[i] = '\\';
        if (!path[i + 1])
            return;
        ++i;  // the character right after a separator is never one itself
    }
}

// Length of a directory's text, not counting one trailing backslash.
static size_t DirectoryLength(const char *directory)
{
    size_t length = TextLength(directory);
    if (length && directory[length - 1] == '\\')
        --length;
    return length;
}

// Both the text and the directory it names (a relative name resolved against
// the current directory) must leave room for the file names behind them.
static bool IsTooLong(const char *directory)
{
    if (DirectoryLength(directory) > kLongestDirectory)
        return true;
    char fullPath[MAX_PATH];
    const DWORD length = GetFullPathNameA(directory, MAX_PATH, fullPath, nullptr);
    return length >= MAX_PATH || (length && DirectoryLength(fullPath) > kLongestDirectory);
}

static void AcceptDirectory(HWND dialog)
{
    GetDlgItemTextA(dialog, IDC_DIRECTORY, InstallDir, MAX_PATH);
    if (IsTooLong(InstallDir)) {
        MessageBoxA(dialog,
                    "The directory name is too long.\nPlease choose a directory of at most 247 characters.",
                    "Error", MB_OK | MB_ICONERROR);
        return;
    }

    if (SetCurrentDirectoryA(InstallDir)) {
        if (InstalledVersion.major) {
            EndDialog(dialog, TRUE);
            return;
        }
        if (MessageBoxA(dialog, "This directory already exists,\nare you sure you want to install there?",
                        "Directory exists", MB_YESNO | MB_ICONQUESTION) == IDNO)
            return;
    }

    CreateParentDirectories(InstallDir);
    CreateDirectoryA(InstallDir, nullptr);
    if (SetCurrentDirectoryA(InstallDir))
        EndDialog(dialog, TRUE);
    else
        MessageBoxA(dialog, "Failed to create directory!", "Error", MB_OK | MB_ICONERROR);
}

static void BrowseForDirectory(HWND dialog)
{
    // The shell expects COM on a thread that uses its folder browser.
    const HRESULT com = CoInitialize(nullptr);

    BROWSEINFOA request = {};
    request.hwndOwner = dialog;
    request.lpszTitle = "Select folder:";
    request.ulFlags = BIF_RETURNONLYFSDIRS;
    LPITEMIDLIST folder = SHBrowseForFolderA(&request);
    if (folder) {
        SHGetPathFromIDListA(folder, InstallDir);
        IMalloc *shellMalloc;
        if (SUCCEEDED(SHGetMalloc(&shellMalloc))) {
            shellMalloc->Free(folder);
            shellMalloc->Release();
        }
        SetDlgItemTextA(dialog, IDC_DIRECTORY, InstallDir);
    }

    if (SUCCEEDED(com))
        CoUninitialize();
}

INT_PTR CALLBACK InstallDirDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG) {
        SetDlgItemTextA(dialog, IDC_DIRECTORY, InstallDir);
        return TRUE;
    }
    if (message == WM_COMMAND) {
        switch (LOWORD(wParam)) {
        case IDOK:
            AcceptDirectory(dialog);
            break;
        case IDCANCEL:
            EndDialog(dialog, FALSE);
            break;
        case IDC_BROWSE:
            BrowseForDirectory(dialog);
            break;
        }
    }
    return FALSE;
}
