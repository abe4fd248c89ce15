// The scope of an installation.
#include "installer/scope.h"

#include <shlobj.h>

#include "base/log.h"
#include "base/path.h"
#include "base/system.h"
#include "base/text.h"

InstallScope Scope;

ScopeRoots RootsOf(InstallScope scope)
{
    // Field by field: a brace-initialised whole with a root key would be
    // copied from initialised data, a section of its own in the executable.
    const bool machine = scope == InstallScope::Machine;
    ScopeRoots roots;
    roots.registry = machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    roots.links = machine && !IsWindows9x() ? kCommonLinkFolders : kOwnLinkFolders;
    roots.replaceAtBoot = machine;
    return roots;
}

ScopeRoots RootsOfThisRun()
{
    return RootsOf(Scope);
}

LinkFolders LinkFoldersOfThisRun()
{
    return RootsOfThisRun().links;
}

namespace {

// FOLDERID_UserProgramFiles, {5CD7AEE2-2219-4A67-B85D-6C9CE15660CB}: only
// shell32 of Windows 7 and later knows it.
constexpr GUID kUserProgramFiles = {0x5cd7aee2, 0x2219, 0x4a67, {0xb8, 0x5d, 0x6c, 0x9c, 0xe1, 0x56, 0x60, 0xcb}};

// The user's programs folder into `wide` (MAX_PATH code units); `*tail` is
// what goes behind it.
bool FindUserProgramsFolder(WCHAR *wide, const char **tail)
{
    using GetKnownFolderPathFn = HRESULT(WINAPI *)(const GUID &, DWORD, HANDLE, PWSTR *);
    const auto getKnownFolderPath = ResolveLoaded<GetKnownFolderPathFn>("shell32.dll", "SHGetKnownFolderPath");
    PWSTR known = nullptr;
    if (getKnownFolderPath && SUCCEEDED(getKnownFolderPath(kUserProgramFiles, KF_FLAG_CREATE, nullptr, &known))) {
        size_t at = 0;
        for (; known[at] && at + 1 < MAX_PATH; ++at)
            wide[at] = known[at];
        const bool whole = !known[at];
        wide[at] = 0;
        CoTaskMemFree(known);
        *tail = "\\Vorn";
        return whole;
    }
    *tail = "\\Programs\\Vorn";
    return SUCCEEDED(SpecialFolderPath(CSIDL_LOCAL_APPDATA, wide));
}

// `wide` in the ANSI code page into `ansi` (MAX_PATH bytes), only when every
// character has its own exact form there.
bool ExactlyInAnsi(const WCHAR *wide, char *ansi)
{
    BOOL defaulted = FALSE;
    return WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, ansi, MAX_PATH, nullptr, &defaulted) &&
           !defaulted;
}

}  // namespace

bool ChoosePerUserDirectory(char *directory)
{
    WCHAR wide[MAX_PATH];
    const char *tail;
    if (!FindUserProgramsFolder(wide, &tail)) {
        Log("The per-user programs folder cannot be found");
        return false;
    }
    if (!ExactlyInAnsi(wide, directory)) {
        // The ANSI calls would name a look-alike that does not exist; the
        // short name is ASCII where the volume keeps short names.
        using GetShortPathNameWFn = DWORD(WINAPI *)(LPCWSTR, LPWSTR, DWORD);
        const auto getShortPathName = ResolveLoaded<GetShortPathNameWFn>("kernel32.dll", "GetShortPathNameW");
        WCHAR shortName[MAX_PATH];
        const DWORD length = getShortPathName ? getShortPathName(wide, shortName, MAX_PATH) : 0;
        if (!length || length >= MAX_PATH || !ExactlyInAnsi(shortName, directory)) {
            Log("The per-user programs folder has no name in the ANSI code page %u, and no short name", GetACP());
            return false;
        }
    }
    if (PutText(directory, MAX_PATH, TextLength(directory), tail) == kNoRoom ||
        DirectoryLength(directory) > kLongestDirectory) {
        Log("The per-user programs folder's path is too long");
        return false;
    }
    return true;
}
