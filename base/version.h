// A product version as the installer compares them.
#pragma once

#include <windows.h>

// From a main program's fixed version information, each part in the full
// 16 bits of its field; all zero when no installed copy or no version was
// found.
struct Version {
    WORD major;
    WORD minor;
    WORD build;
};
