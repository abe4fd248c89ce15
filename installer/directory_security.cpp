// Securing the install directory of a machine-wide installation.
#include "installer/directory_security.h"

#include "base/log.h"
#include "base/security.h"

bool SecureInstallDirectory(char *directory)
{
    if (!CanSecureDirectories() || IsInProtectedFolder(directory))
        return true;
    if (!SecureDirectory(directory)) {
        const DWORD error = GetLastError();
        Log("Failed securing %s: error %lu: %s", directory, error, LastErrorText());
        SetLastError(error);
        return false;
    }
    Log("Secured: %s", directory);
    SecuringFiles = true;
    return true;
}
