// What the scope of an installation decides: the registry root of its
// registration, where its links go, where its directory is proposed, and
// how a held shell extension is replaced.
#pragma once

#include <windows.h>

#include "integration/shortcuts.h"

enum class InstallScope {
    Machine,  // for every user of the machine: administrator rights
    User,     // for the running account alone: no administrator rights, nothing of the machine's changed
};

// The scope this run installs in.
extern InstallScope Scope;

struct ScopeRoots {
    // The root of the classes (below "Software\\Classes"), the shell
    // extension's approval and the Apps & Features entry.
    HKEY registry;
    LinkFolders links;
    // A held shell extension is replaced at the next boot (which needs
    // administrator rights); else it is set aside under another name.
    bool replaceAtBoot;
};

// The roots of `scope` on this system. A machine-wide installation is every
// user's: on the NT family its links go where every user sees them, not into
// the profile of whoever ran it (LocalSystem under a deployment tool, or the
// administrator who typed a password for a standard user). Windows 9x keeps
// one set of folders, the current user's.
ScopeRoots RootsOf(InstallScope scope);

// The roots of this run's scope.
ScopeRoots RootsOfThisRun();

// The folders this run's links go into.
LinkFolders LinkFoldersOfThisRun();

// The per-user default directory into `directory` (MAX_PATH bytes): the
// user's programs folder (FOLDERID_UserProgramFiles where the system knows
// it, else the local application data folder's "Programs") and "\\Vorn", in
// a form the ANSI code page names exactly: the short (8.3) name of the
// folder when its long name has characters the code page lacks. False when
// there is no such form (the volume keeps no short names), or the folder
// cannot be found, or the directory would be too long.
bool ChoosePerUserDirectory(char *directory);
