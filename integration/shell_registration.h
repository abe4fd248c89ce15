// File types, the shell extension's registration and the per-user options.
#pragma once

#include <windows.h>

#include "base/version.h"

// Writes the registry entries of the installed product, using the current
// directory as the install directory; returns how many writes failed.
// `installed` is the version of the copy installed before, all zero for none.
int RegisterShellIntegration(const Version &installed);

// Reads the path under which the shell extension is registered machine-wide
// (the default value of its InProcServer32 key) into `path`, which holds
// `*size` bytes; `*size` becomes the length read and `*type` the value's
// type. False when there is none or it does not fit.
bool ReadRegisteredShellExtension(DWORD *type, char *path, DWORD *size);
