// The installer's shared state, which lives for the whole process.
#pragma once

#include <windows.h>

// The install directory as proposed, typed or browsed: ANSI text, possibly
// relative, possibly ending in a backslash.
extern char InstallDir[MAX_PATH];

// The installed copy's version, from its main program's fixed version
// information; all zero when no installed copy or no version was found.
struct Version {
    signed char major;
    signed char minor;
    signed char build;
};
extern Version InstalledVersion;
