#include "support/wine_host.h"

#include <windows.h>
#include <shlobj.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/files.h"
#include "support/processes.h"

#ifndef VORN_SETUP_EXE
#error "VORN_SETUP_EXE (Windows path of the installer) must be defined by the build"
#endif
#ifndef VORN_PRODUCT_DIR
#error "VORN_PRODUCT_DIR (Windows path of the product files) must be defined by the build"
#endif

namespace vorn_test {

std::string SetupExePath() { return VORN_SETUP_EXE; }

std::string ProductFilePath(const std::string &name) { return JoinPath(VORN_PRODUCT_DIR, name); }

namespace {

std::string FolderPath(int csidl)
{
    char path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)))
        return std::string();
    return path;
}

}  // namespace

std::string DesktopDirectory() { return FolderPath(CSIDL_DESKTOPDIRECTORY); }

std::string ProgramsDirectory() { return FolderPath(CSIDL_PROGRAMS); }

std::string CommonDesktopDirectory() { return FolderPath(CSIDL_COMMON_DESKTOPDIRECTORY); }

std::string CommonProgramsDirectory() { return FolderPath(CSIDL_COMMON_PROGRAMS); }

void RebootWine()
{
    Process wineboot;
    ASSERT_TRUE(wineboot.Start("C:\\windows\\system32\\wineboot.exe", "-r"));
    ASSERT_EQ(0u, wineboot.WaitForExit());
}

std::string HostPath(const std::string &windowsPath)
{
    using UnixNameFn = char *(CDECL *)(LPCWSTR);
    const auto unixName = reinterpret_cast<UnixNameFn>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    WCHAR wide[MAX_PATH];
    if (!unixName || !MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, wide, MAX_PATH))
        return "";
    char *const hostPath = unixName(wide);
    if (!hostPath)
        return "";
    std::string result = hostPath;
    HeapFree(GetProcessHeap(), 0, hostPath);
    return result;
}

MappedDrive::MappedDrive(const std::string &directory)
{
    const std::string hostPath = HostPath(directory);
    if (hostPath.empty()) {
        ADD_FAILURE() << "no host path for " << directory << " (not running under Wine?)";
        return;
    }
    const DWORD used = GetLogicalDrives();
    for (char c = 'R'; c <= 'Y' && !letter_; ++c)
        if (!(used & (1u << (c - 'A'))))
            letter_ = c;
    if (!letter_) {
        ADD_FAILURE() << "no free drive letter from R: to Y:";
    } else if (!Define(hostPath.c_str())) {
        ADD_FAILURE() << "the mount manager did not map " << letter_ << ": (error " << GetLastError() << ")";
        letter_ = 0;
    }
}

MappedDrive::~MappedDrive()
{
    if (letter_) {
        EXPECT_TRUE(Define(nullptr)) << "cannot unmap " << letter_ << ":";
    }
}

bool MappedDrive::Define(const char *hostPath) const
{
    // Wine's request to define (hostPath) or remove (nullptr) a drive.
    struct UnixDriveRequest {
        ULONG size;
        ULONG type;
        ULONG fsType;
        DWORD serial;
        ULONGLONG unixDevice;
        WCHAR letter;
        USHORT mountPointOffset;
        USHORT deviceOffset;
        USHORT labelOffset;
    };
    const HANDLE manager = CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (manager == INVALID_HANDLE_VALUE)
        return false;
    std::vector<char> request(sizeof(UnixDriveRequest) + (hostPath ? strlen(hostPath) + 1 : 0));
    UnixDriveRequest header = {};
    header.size = static_cast<ULONG>(request.size());
    header.type = hostPath ? DRIVE_FIXED : DRIVE_NO_ROOT_DIR;
    header.letter = static_cast<WCHAR>(letter_ - 'A' + 'a');
    if (hostPath) {
        header.mountPointOffset = sizeof(UnixDriveRequest);
        strcpy(request.data() + sizeof(UnixDriveRequest), hostPath);
    }
    memcpy(request.data(), &header, sizeof header);
    const DWORD kDefineUnixDrive = CTL_CODE('m', 32, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);
    DWORD returned = 0;
    const BOOL ok = DeviceIoControl(manager, kDefineUnixDrive, request.data(), static_cast<DWORD>(request.size()),
                                    nullptr, 0, &returned, nullptr);
    CloseHandle(manager);
    return ok && (hostPath ? GetFileAttributesA(Root().c_str()) != INVALID_FILE_ATTRIBUTES
                           : GetFileAttributesA(Root().c_str()) == INVALID_FILE_ATTRIBUTES);
}


}  // namespace vorn_test
