// Shell links to the installed program and readme.
#pragma once

#include <windows.h>
#include <shlobj.h>

// The special folders (CSIDLs) a run's links go into: the Desktop's, and the
// programs menu's, in which they form the group "Vorn".
struct LinkFolders {
    int desktop;
    int programs;
};

// The running account's own folders, and the ones every user of the
// machine sees.
constexpr LinkFolders kOwnLinkFolders = {CSIDL_DESKTOPDIRECTORY, CSIDL_PROGRAMS};
constexpr LinkFolders kCommonLinkFolders = {CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_COMMON_PROGRAMS};

// Makes "Vorn.lnk" in the Desktop folder of `folders` when `desktop` is set,
// and the "Vorn" group with links to the readme, the program and its
// uninstall command in its programs folder when `startMenu` is set; a folder
// the system cannot give gives way to the running account's own. Targets are
// in the install directory, which is the current directory. A link whose
// name exists is replaced, never written through, and links go only into
// folders that are directories of their own (not links to elsewhere).
//
// Where a link is made outside the running account's own folders, that
// account's link of the same name from an earlier installation goes, so
// that its user does not see Vorn twice: only when it is a shell link and a
// file of its own (no second name, no reparse point) whose target lies in
// the install directory, in a folder of its own; its group folder goes too
// when that leaves it empty.
//
// Logs each link with its full path, and what failed; false when any link
// asked for was not made.
bool CreateShortcuts(const LinkFolders &folders, bool desktop, bool startMenu);

// The file-system path of the special folder `folder` (a CSIDL) into `path`
// (MAX_PATH code units), by its wide name on the NT family, where a
// profile's folder may have characters the ANSI code page lacks.
HRESULT SpecialFolderPath(int folder, WCHAR *path);
