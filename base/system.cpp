// The system's version, optional calls and the system directory.
#include "base/system.h"

#include "base/path.h"
#include "base/text.h"

bool IsWindows9x()
{
    return (GetVersion() & 0x80000000u) != 0;
}

bool SystemDirectoryPath(const char *name, char *path)
{
    const UINT length = GetSystemDirectoryA(path, MAX_PATH);
    return length && length < MAX_PATH && AppendPathName(path, MAX_PATH, name) != kNoRoom;
}

HMODULE LoadSystemLibrary(const char *name)
{
    char path[MAX_PATH];
    return SystemDirectoryPath(name, path) ? LoadLibraryA(path) : nullptr;
}

bool IsElevated()
{
    if (IsWindows9x() || LOBYTE(LOWORD(GetVersion())) < 6)
        return false;
    using OpenProcessTokenFn = BOOL(WINAPI *)(HANDLE, DWORD, PHANDLE);
    using GetTokenInformationFn = BOOL(WINAPI *)(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD);
    const auto openProcessToken = ResolveLoaded<OpenProcessTokenFn>("advapi32.dll", "OpenProcessToken");
    const auto getTokenInformation = ResolveLoaded<GetTokenInformationFn>("advapi32.dll", "GetTokenInformation");
    // (HANDLE)-1 is the process's own pseudo-handle, what GetCurrentProcess returns.
    const HANDLE self = reinterpret_cast<HANDLE>(-1);
    HANDLE token;
    if (!openProcessToken || !getTokenInformation || !openProcessToken(self, TOKEN_QUERY, &token))
        return false;
    TOKEN_ELEVATION elevation = {};
    DWORD length = 0;
    const BOOL read = getTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &length);
    CloseHandle(token);
    return read && elevation.TokenIsElevated;
}
