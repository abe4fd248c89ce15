// The stages of the installation, in the order RunInstaller takes them.
#pragma once

#include <windows.h>

#include "base/version.h"

// Finds an installed copy through the shell extension's registration; fills
// InstallDir and InstalledVersion. Ends the run when the user declines to
// install over a newer version, and an unattended run that finds one.
void DetectInstalledVersion();

// Proposes the default install directory of the scope when no installed
// copy was found; ends the run (1603, logged) when the per-user one has no
// name the ANSI calls can use.
void ChooseDefaultInstallDir();

// Compares the installed version with 2.9.0, the version being installed.
bool IsNewerThanThisRelease(const Version &installed);

INT_PTR CALLBACK InstallDirDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

enum class Resolution { Resolved, TooLong, Invalid };

// Resolves a typed or given directory once, against the current directory
// of this moment, into `directory` (MAX_PATH bytes): every later step works
// on that full path, so a relative name cannot be resolved twice or against
// a directory an earlier step entered.
Resolution ResolveDirectory(const char *typed, char *directory);

// Creates the resolved `directory` with its missing parents unless it
// exists, and makes it the current directory; false (with the reason in the
// last error code) when it cannot be entered. Changes the text while it
// works and restores it.
bool MakeAndEnterDirectory(char *directory);

// Creates every directory along `path` before its last backslash, outermost
// first. Changes the string while it works and restores it.
void CreateParentDirectories(char *path);

// The finish dialog's procedure; its creation parameter is nonzero when this
// run wrote the readme, which it may then open.
INT_PTR CALLBACK FinishDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The finish of an unattended run: the links the command line chose (the
// Start Menu group unless /NOICONS, the Desktop link with /DESKTOPICON),
// never the readme; then the run ends.
[[noreturn]] void FinishUnattended();
