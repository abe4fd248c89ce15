// File types, the shell extension's registration and the per-user options.
#pragma once

#include "base/version.h"

// Writes the registry entries of the installed product, using the current
// directory as the install directory; warns once if any write failed.
// `installed` is the version of the copy installed before, all zero for none.
void RegisterShellIntegration(const Version &installed);
