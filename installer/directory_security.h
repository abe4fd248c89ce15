// The install directory's security for a machine-wide installation (see
// base/install_dir_acl.h for why).
#pragma once

// Secures the install `directory` (a full path, the current directory)
// before a file is written: a directory outside the system's protected
// folders, made by this run or found, gets Administrators as owner and the
// protected DACL, and every file written from then on only the access the
// directory passes on. Nothing to do on Windows 9x and NT 4, nor in a
// protected folder. Logs what it did; false (logged, the reason in the last
// error code) when the directory could not be secured. A per-user
// installation's own folder is not to be given to Administrators: it is
// not called then.
bool SecureInstallDirectory(char *directory);
