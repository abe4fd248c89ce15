// The installer's shared state, which lives for the whole process.
#pragma once

#include <windows.h>

#include "base/version.h"
#include "installer/command_line.h"

// The install directory as proposed, typed or browsed: ANSI text, possibly
// relative, possibly ending in a backslash.
extern char InstallDir[MAX_PATH];

// The installed copy's version; all zero when no installed copy or no version
// was found.
extern Version InstalledVersion;

// What the command line asked for.
extern CommandLine Options;
