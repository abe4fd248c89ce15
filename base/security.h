// The install directory's security on the NT family, from Windows 2000 on
// (the first with protected DACLs and inheritance): see install_dir_acl.h
// for why. Windows 9x has no security to set, and NT 4 no inheritance.
#pragma once

#include <windows.h>

// Set once the install directory is secured: from then on every file
// CreateForWriting makes or empties gets Administrators as owner and the
// access its directory passes on, nothing of its own, before a byte is
// written.
extern bool SecuringFiles;

// True on the systems where install directories are secured.
bool CanSecureDirectories();

// True when `directory` (a full path) is, or lies below, a folder the system
// protects already: Program Files (both views on 64-bit Windows) or the
// Windows directory.
bool IsInProtectedFolder(const char *directory);

// Gives `directory` Administrators as owner and the protected DACL, which
// the system passes on to what lies below it; false with the reason in the
// last error code otherwise.
bool SecureDirectory(char *directory);

// Gives the file open in `file` (with WRITE_DAC and WRITE_OWNER) the owner
// Administrators and only the access its directory passes on; false with the
// reason in the last error code otherwise.
bool SecureFile(HANDLE file);
