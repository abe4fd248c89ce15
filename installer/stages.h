// The stages of the installation, in the order RunInstaller takes them.
#pragma once

#include <windows.h>

#include "base/version.h"

// Finds an installed copy through the shell extension's registration; fills
// InstallDir and InstalledVersion. Ends the process when the user declines to
// install over a newer version.
void DetectInstalledVersion();

// Proposes the default install directory when no installed copy was found.
void ChooseDefaultInstallDir();

// Compares the installed version with 2.9.0, the version being installed.
bool IsNewerThanThisRelease(const Version &installed);

INT_PTR CALLBACK InstallDirDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Creates every directory along `path` before its last backslash, outermost
// first. Changes the string while it works and restores it.
void CreateParentDirectories(char *path);

// The finish dialog's procedure; its creation parameter is nonzero when this
// run wrote the readme, which it may then open.
INT_PTR CALLBACK FinishDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
