// File types, the shell extension's registration, the Apps & Features entry
// and the per-user options, written as rows of registry values.
#pragma once

#include <windows.h>

#include "base/version.h"

// How many rows each part of the registration writes, so that whoever counts
// them counts from the rows themselves.
extern const int kFileTypeRowCount;        // for each extension that gets the product's file type
extern const int kShellExtensionRowCount;  // on every run
extern const int kUninstallEntryRowCount;  // on every run: the Apps & Features entry

// Writes the rows of the product installed in `directory` (a full path as
// GetCurrentDirectoryA gives it; empty when unknown, and then every row whose
// value is formed from it fails) below `machine` (HKEY_LOCAL_MACHINE, or a key
// that stands in for it), and the per-user options below `user`
// (HKEY_CURRENT_USER). `installed` is the version of the copy installed
// before, all zero for none. Shows nothing: logs each row that failed, how
// many were written and whether the Apps & Features entry was, tells the
// shell that the associations changed (after the last write), and returns
// how many rows failed.
int RegisterShellIntegration(HKEY machine, HKEY user, const char *directory, const Version &installed);

// Reads the path under which the shell extension is registered below `root`
// (HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER: the default value of its
// InProcServer32 key below the root's own Software\Classes) into `path`,
// which holds `*size` bytes; `*size` becomes the length read and `*type` the
// value's type. False when there is none or it does not fit.
bool ReadRegisteredShellExtension(HKEY root, DWORD *type, char *path, DWORD *size);
