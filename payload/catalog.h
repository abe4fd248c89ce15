// The product files carried inside the installer, as the build generates
// them from the five product files (see tools/mkcatalog.cpp).
#pragma once

#include <windows.h>

// One embedded file: a zlib stream in read-only data that inflates to
// exactly `decodedLength` bytes.
struct PayloadEntry {
    FILETIME localTime;  // last-write time, local wall-clock time
    DWORD compressedLength;
    DWORD decodedLength;
    const unsigned char *stream;
};

// A format module: the product handles files of `extension` through the
// plug-in "vorn_<extension>.dll".
struct FormatModule {
    const char *extension;  // lower case, without the dot
    PayloadEntry entry;
};

constexpr int kFormatModuleCount = 2;

// The longest extension of a format module. Names are formed from the
// extensions into buffers sized by this constant; the generated catalogue
// checks every extension against it when it is compiled, so that a longer
// one stops the build instead of overflowing a buffer.
constexpr size_t kLongestExtension = 3;

extern const PayloadEntry MainProgramEntry;
extern const PayloadEntry ShellExtensionEntry;
extern const PayloadEntry ReadmeEntry;
extern const FormatModule FormatModuleTable[kFormatModuleCount];

// The five files' decoded lengths together, in KB rounded up: the space an
// installation takes.
extern const DWORD InstalledKilobytes;
