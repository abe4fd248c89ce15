// The finish dialog: shortcuts, the readme opened as the user, the run's end.
#include <windows.h>
#include <exdisp.h>
#include <servprov.h>
#include <shellapi.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>

#include "base/log.h"
#include "base/path.h"
#include "base/run.h"
#include "base/system.h"
#include "base/text.h"
#include "installer/scope.h"
#include "installer/stages.h"
#include "installer/state.h"
#include "integration/shortcuts.h"
#include "resources/ids.h"

namespace {

// Releases a COM interface when it goes out of scope.
template <typename Interface>
struct ComRef {
    Interface *p = nullptr;
    ComRef() = default;
    ComRef(const ComRef &) = delete;
    ComRef &operator=(const ComRef &) = delete;
    ~ComRef()
    {
        if (p)
            p->Release();
    }
    void **Out() { return reinterpret_cast<void **>(&p); }
};

// The two string functions of the automation library. oleaut32 is no import
// of the installer (Windows 95 may lack it); it is loaded from the system
// directory by its full path.
struct Automation {
    using SysAllocStringFn = BSTR(WINAPI *)(const OLECHAR *);
    using SysFreeStringFn = void(WINAPI *)(BSTR);
    SysAllocStringFn allocString = nullptr;
    SysFreeStringFn freeString = nullptr;

    bool Load()
    {
        const HMODULE oleaut = LoadSystemLibrary("oleaut32.dll");
        allocString = ResolveOptional<SysAllocStringFn>(oleaut, "SysAllocString");
        freeString = ResolveOptional<SysFreeStringFn>(oleaut, "SysFreeString");
        return allocString && freeString;
    }
};

// The shell dispatch object of the desktop's folder view, which belongs to
// the shell's own process (Explorer): desktop window, its top-level
// browser, the active view, the view's background object, its application.
bool FindDesktopShellDispatch(IShellDispatch2 **shell)
{
    ComRef<IShellWindows> windows;
    if (FAILED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_ALL, IID_IShellWindows, windows.Out())))
        return false;
    VARIANT location = {};
    location.vt = VT_I4;
    location.lVal = CSIDL_DESKTOP;
    VARIANT root = {};  // VT_EMPTY
    long window = 0;
    ComRef<IDispatch> desktop;
    // S_FALSE, with no object, when no desktop is registered.
    if (windows.p->FindWindowSW(&location, &root, SWC_DESKTOP, &window, SWFO_NEEDDISPATCH, &desktop.p) != S_OK ||
        !desktop.p)
        return false;
    ComRef<IServiceProvider> services;
    ComRef<IShellBrowser> browser;
    ComRef<IShellView> view;
    ComRef<IDispatch> background;
    ComRef<IShellFolderViewDual> folderView;
    ComRef<IDispatch> application;
    return SUCCEEDED(desktop.p->QueryInterface(IID_IServiceProvider, services.Out())) &&
           SUCCEEDED(services.p->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, browser.Out())) &&
           SUCCEEDED(browser.p->QueryActiveShellView(&view.p)) && view.p &&
           SUCCEEDED(view.p->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.Out())) &&
           SUCCEEDED(background.p->QueryInterface(IID_IShellFolderViewDual, folderView.Out())) &&
           SUCCEEDED(folderView.p->get_Application(&application.p)) && application.p &&
           SUCCEEDED(application.p->QueryInterface(IID_IShellDispatch2, reinterpret_cast<void **>(shell)));
}

// Asks the desktop's shell to open `path` with the "open" verb: the program
// then starts in the shell's process context, the user's ordinary one, not
// with the installer's administrator rights. COM must be initialised.
bool OpenThroughDesktopShell(const char *path)
{
    WCHAR widePath[MAX_PATH];
    Automation automation;
    if (!MultiByteToWideChar(CP_ACP, 0, path, -1, widePath, MAX_PATH) || !automation.Load())
        return false;
    ComRef<IShellDispatch2> shell;
    if (!FindDesktopShellDispatch(&shell.p))
        return false;
    const BSTR file = automation.allocString(widePath);
    const BSTR verb = automation.allocString(L"open");
    bool opened = false;
    if (file && verb) {
        VARIANT none = {};  // VT_EMPTY: no parameters, no directory
        VARIANT operation = {};
        operation.vt = VT_BSTR;
        operation.bstrVal = verb;
        VARIANT show = {};
        show.vt = VT_I4;
        show.lVal = SW_SHOW;
        opened = SUCCEEDED(shell.p->ShellExecute(file, none, none, operation, show));
    }
    automation.freeString(file);  // both accept null
    automation.freeString(verb);
    return opened;
}

// Opens the readme this run wrote into the install directory, the current
// directory, by its full path: a bare name would be searched for, and a file
// of that name in another directory could be opened instead. An elevated
// installer has the desktop's shell open it; without elevation (also before
// Vista), or when the shell cannot be reached, it is opened directly.
void OpenReadme()
{
    char path[MAX_PATH];
    const DWORD length = GetCurrentDirectoryA(MAX_PATH, path);
    if (length == 0 || length >= MAX_PATH || AppendPathName(path, MAX_PATH, "VornGui.txt") == kNoRoom)
        return;
    if (IsElevated()) {
        const HRESULT initialised = CoInitialize(nullptr);
        const bool opened = SUCCEEDED(initialised) && OpenThroughDesktopShell(path);
        if (SUCCEEDED(initialised))
            CoUninitialize();
        if (opened) {
            Log("Readme opened through the desktop's shell");
            return;
        }
    }
    // A readme that does not open leaves nothing of the installation
    // undone: it is logged, not counted.
    const INT_PTR opened = reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", path, nullptr, nullptr, SW_SHOW));
    Log("Readme %s (%i)", opened > 32 ? "opened" : "not opened", static_cast<int>(opened));
}

// Makes the chosen links; a link not made leaves the run incomplete.
void MakeShortcuts(bool desktop, bool startMenu)
{
    if (!CreateShortcuts(LinkFoldersOfThisRun(), desktop, startMenu))
        NoteIncomplete(ERROR_SUCCESS);
}

}  // namespace

void FinishUnattended()
{
    MakeShortcuts(Options.desktopIcon, !Options.noIcons);
    EndRun(Outcome());
}

// Whether this run wrote the readme: the dialog's creation parameter.
static bool ReadmeWritten;

INT_PTR CALLBACK FinishDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        // The creation parameter says whether this run wrote the readme.
        ReadmeWritten = lParam != 0;
        CheckDlgButton(dialog, IDC_START_MENU, Options.noIcons ? BST_UNCHECKED : BST_CHECKED);
        CheckDlgButton(dialog, IDC_DESKTOP, Options.desktopIcon ? BST_CHECKED : BST_UNCHECKED);
        return TRUE;
    }
    // Only OK leaves: the installation is complete, and Esc or the close box
    // (IDCANCEL) must not end it without the user's choices.
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        MakeShortcuts(IsDlgButtonChecked(dialog, IDC_DESKTOP) == BST_CHECKED,
                      IsDlgButtonChecked(dialog, IDC_START_MENU) == BST_CHECKED);
        if (IsDlgButtonChecked(dialog, IDC_VIEW_README) && ReadmeWritten)
            OpenReadme();
        EndRun(Outcome());
    }
    return FALSE;
}
