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

extern const PayloadEntry MainProgramEntry;
extern const PayloadEntry ShellExtensionEntry;
extern const PayloadEntry ReadmeEntry;
extern const FormatModule FormatModuleTable[kFormatModuleCount];
