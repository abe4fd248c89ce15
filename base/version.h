// A product version as the installer compares them.
#pragma once

// From a main program's fixed version information; all zero when no
// installed copy or no version was found.
struct Version {
    signed char major;
    signed char minor;
    signed char build;
};
