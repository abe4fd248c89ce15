#include <windows.h>
#include <shellapi.h>

#include "installer/stages.h"
#include "integration/shortcuts.h"
#include "resources/ids.h"

INT_PTR CALLBACK FinishDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG) {
        CheckDlgButton(dialog, IDC_START_MENU, BST_CHECKED);
        return TRUE;
    }
    // Only OK leaves: the installation is complete, and Esc or the close box
    // (IDCANCEL) must not end it without the user's choices.
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        const UINT startMenu = IsDlgButtonChecked(dialog, IDC_START_MENU);
        const UINT desktop = IsDlgButtonChecked(dialog, IDC_DESKTOP);
        CreateShortcuts(desktop, startMenu);
        if (IsDlgButtonChecked(dialog, IDC_VIEW_README))
            ShellExecuteA(nullptr, "open", "VornGui.txt", nullptr, nullptr, SW_SHOW);
        ExitProcess(0);
    }
    return FALSE;
}
