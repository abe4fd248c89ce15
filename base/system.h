// Facts about the system the installer runs on, asked in one place each.
#pragma once

#include <windows.h>

// True on Windows 95, 98 and Me, which lack the NT family's security,
// links and delayed moves.
bool IsWindows9x();

// The address of `name` in `module`, or nullptr when the module is not
// loaded or the system lacks the function: the way to any call that
// Windows 95 does not have.
template <typename Function>
Function ResolveOptional(HMODULE module, const char *name)
{
    return module ? reinterpret_cast<Function>(reinterpret_cast<void *>(GetProcAddress(module, name))) : nullptr;
}

// ResolveOptional in a module the process has loaded already.
template <typename Function>
Function ResolveLoaded(const char *module, const char *name)
{
    return ResolveOptional<Function>(GetModuleHandleA(module), name);
}

// `name` in the system directory, into `path` (MAX_PATH bytes); false when
// it does not fit.
bool SystemDirectoryPath(const char *name, char *path);

// Loads `name` from the system directory by its full path, never through
// the search order; nullptr when it cannot be loaded.
HMODULE LoadSystemLibrary(const char *name);

// True when the process holds an elevated administrator token (Vista and
// later); false before Vista, where no token is split.
bool IsElevated();
