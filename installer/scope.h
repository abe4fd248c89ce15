// What the scope of an installation decides: where its links go.
#pragma once

#include "integration/shortcuts.h"

// The folders this run's links go into. A machine-wide installation is
// every user's: on the NT family its links go where every user sees them,
// not into the profile of whoever ran it (LocalSystem under a deployment
// tool, or the administrator who typed a password for a standard user).
// Windows 9x keeps one set of folders, the current user's.
LinkFolders LinkFoldersOfThisRun();
