// Shell links to the installed program and readme.
#pragma once

#include <windows.h>
#include <shlobj.h>

// Makes "Vorn.lnk" on the current user's desktop when `desktop` is set,
// and the "Vorn" group with links to the readme, the program and its
// uninstall command in the Start Menu when `startMenu` is set. Targets are
// in the install directory, which is the current directory. Logs each link;
// false when any link asked for was not made.
bool CreateShortcuts(bool desktop, bool startMenu);

// Saves `link`, with `target` as its target, to the .lnk file `linkPath`;
// returns the result of IPersistFile::Save.
HRESULT SaveShortcut(IShellLinkA *link, IPersistFile *persist, const char *target, const char *linkPath);

// Where a file name goes behind the directory `text`: its end, or its
// trailing backslash, which the name's own backslash replaces.
size_t TargetSuffixPosition(const char *text);
