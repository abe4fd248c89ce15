// The install-directory dialog and the directory's creation, shared with
// the unattended run.
#include <windows.h>
#include <shlobj.h>

#include "base/path.h"
#include "base/run.h"
#include "base/text.h"
#include "installer/stages.h"
#include "installer/state.h"
#include "resources/ids.h"

void CreateParentDirectories(char *path)
{
    if (!path[0])
        return;
    // The first character is never taken as a separator, so that "\\x" and
    // "\\\\server" are not cut before their first name.
    for (size_t at = NextSeparator(path, NextCharacter(path, 0)); at != kNoSeparator;) {
        path[at] = '\0';
        CreateDirectoryA(path, nullptr);
        path[at] = '\\';
        const size_t next = NextCharacter(path, at);
        if (!path[next])
            return;
        // The character right after a separator is never one itself.
        at = NextSeparator(path, NextCharacter(path, next));
    }
}

Resolution ResolveDirectory(const char *typed, char *directory)
{
    char *namePart;
    const DWORD length = GetFullPathNameA(typed, MAX_PATH, directory, &namePart);
    if (length >= MAX_PATH)
        return Resolution::TooLong;
    if (length == 0)
        return Resolution::Invalid;
    return DirectoryLength(directory) > kLongestDirectory ? Resolution::TooLong : Resolution::Resolved;
}

// An existing directory, found without entering it: a No to the question
// leaves the process's current directory where it was.
static bool DirectoryExists(const char *directory)
{
    const DWORD attributes = GetFileAttributesA(directory);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool MakeAndEnterDirectory(char *directory)
{
    if (!DirectoryExists(directory)) {
        CreateParentDirectories(directory);
        CreateDirectoryA(directory, nullptr);
    }
    return SetCurrentDirectoryA(directory) != FALSE;
}

static void AcceptDirectory(HWND dialog)
{
    // InstallDir keeps the text as typed; the resolved path is what is
    // created and entered.
    GetDlgItemTextA(dialog, IDC_DIRECTORY, InstallDir, MAX_PATH);
    char directory[MAX_PATH];
    const Resolution resolution = ResolveDirectory(InstallDir, directory);
    if (resolution == Resolution::TooLong) {
        AskUser(dialog, "The directory name is too long.\nPlease choose a directory of at most 246 characters.",
                "Error", MB_OK | MB_ICONERROR, IDOK);
        return;
    }

    if (resolution == Resolution::Resolved) {
        if (DirectoryExists(directory) && !InstalledVersion.major &&
            AskUser(dialog, "This directory already exists,\nare you sure you want to install there?",
                    "Directory exists", MB_YESNO | MB_ICONQUESTION, IDYES) == IDNO)
            return;
        if (MakeAndEnterDirectory(directory)) {
            EndDialog(dialog, TRUE);
            return;
        }
    }
    AskUser(dialog, "Failed to create directory!", "Error", MB_OK | MB_ICONERROR, IDOK);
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
        // An item with no file-system path (the browser may still return
        // one, e.g. a network's root) leaves what the user typed in place.
        char chosen[MAX_PATH];
        if (SHGetPathFromIDListA(folder, chosen))
            SetDlgItemTextA(dialog, IDC_DIRECTORY, chosen);
        // The shell's own allocator: before Internet Explorer 4 it is not
        // COM's task allocator.
        IMalloc *shellMalloc;
        if (SUCCEEDED(SHGetMalloc(&shellMalloc))) {
            shellMalloc->Free(folder);
            shellMalloc->Release();
        }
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
