// Securing the install directory and the files written into it.
#include "base/security.h"

#include <aclapi.h>

#include "base/install_dir_acl.h"
#include "base/opened_name.h"
#include "base/registry.h"
#include "base/system.h"

bool SecuringFiles;

static constexpr InstallDirAcl::Bytes kAcl = InstallDirAcl::Build();

bool CanSecureDirectories()
{
    return !IsWindows9x() && LOBYTE(LOWORD(GetVersion())) >= 5;
}

// True when `directory` (UTF-16) is at or below the ANSI `folder`; false
// for an empty or unreadable folder.
static bool IsBelow(const WCHAR *directory, const char *folder)
{
    WCHAR wideFolder[MAX_PATH];
    return folder[0] && MultiByteToWideChar(CP_ACP, 0, folder, -1, wideFolder, MAX_PATH) &&
           IsAtOrBelow(directory, wideFolder);
}

bool IsInProtectedFolder(const char *directory)
{
    WCHAR wideDirectory[MAX_PATH];
    if (!MultiByteToWideChar(CP_ACP, 0, directory, -1, wideDirectory, MAX_PATH))
        return false;
    // The Windows directory of the system, not a user's own on a terminal
    // server.
    using GetSystemWindowsDirectoryAFn = UINT(WINAPI *)(LPSTR, UINT);
    const auto getSystemWindowsDirectory =
        ResolveLoaded<GetSystemWindowsDirectoryAFn>("kernel32.dll", "GetSystemWindowsDirectoryA");
    char folder[MAX_PATH];
    const UINT length = getSystemWindowsDirectory ? getSystemWindowsDirectory(folder, MAX_PATH) : 0;
    if (length && length < MAX_PATH && IsBelow(wideDirectory, folder))
        return true;
    // A 32-bit program on 64-bit Windows reads ProgramFilesDir as the 32-bit
    // folder; the others name the 64-bit one.
    static const char *const kProgramFolders[] = {"ProgramFilesDir", "ProgramFilesDir (x86)", "ProgramW6432Dir"};
    for (const char *value : kProgramFolders) {
        DWORD size = MAX_PATH - 1;
        if (ReadRegistryValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", value, nullptr,
                              folder, &size)) {
            folder[size] = '\0';
            if (IsBelow(wideDirectory, folder))
                return true;
        }
    }
    return false;
}

// SetNamedSecurityInfoA of a name, or SetSecurityInfo of a handle, with the
// owner Administrators and `dacl`: the two take the same arguments behind
// the object. Neither is a function of Windows 95's advapi32.
static bool SetOwnerAndDacl(const char *function, void *object, SECURITY_INFORMATION information,
                            const unsigned char *dacl)
{
    using SetSecurityFn = DWORD(WINAPI *)(void *, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID, PSID, PACL, PACL);
    const auto set = ResolveLoaded<SetSecurityFn>("advapi32.dll", function);
    const DWORD error = set ? set(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                                               information,
                                  const_cast<unsigned char *>(kAcl.owner), nullptr,
                                  reinterpret_cast<PACL>(const_cast<unsigned char *>(dacl)), nullptr)
                            : ERROR_CALL_NOT_IMPLEMENTED;
    SetLastError(error);
    return error == ERROR_SUCCESS;
}

bool SecureDirectory(char *directory)
{
    return SetOwnerAndDacl("SetNamedSecurityInfoA", directory, PROTECTED_DACL_SECURITY_INFORMATION, kAcl.dacl);
}

bool SecureFile(HANDLE file)
{
    // An empty DACL, unprotected: what the directory passes on, and nothing
    // that a user who made the file before may have given it.
    return SetOwnerAndDacl("SetSecurityInfo", file, UNPROTECTED_DACL_SECURITY_INFORMATION, kAcl.inheritedOnly);
}
