// Finding an installed copy through the shell extension's registration, the
// newer-version warning, and the default directory.
#include "base/heap.h"
#include "base/log.h"
#include "base/run.h"
#include "base/path.h"
#include "base/registry.h"
#include "base/system.h"
#include "base/text.h"
#include "installer/scope.h"
#include "installer/stages.h"
#include "installer/state.h"
#include "integration/shell_registration.h"

bool IsNewerThanThisRelease(const Version &installed)
{
    if (installed.major != 2)
        return installed.major > 2;
    if (installed.minor != 9)
        return installed.minor > 9;
    return installed.build > 0;
}


// Reads the fixed version information of `file` into InstalledVersion; false
// when the file has none.
static bool ReadInstalledVersion(const char *file)
{
    using GetFileVersionInfoFn = BOOL(WINAPI *)(LPCSTR, DWORD, DWORD, LPVOID);
    using VerQueryValueFn = BOOL(WINAPI *)(LPCVOID, LPCSTR, LPVOID *, PUINT);
    // version.dll is not one of the system's known DLLs: loaded by name it
    // could be a planted copy from the installer's own folder.
    HMODULE version = LoadSystemLibrary("version.dll");
    if (!version)
        return false;
    auto getFileVersionInfo = ResolveOptional<GetFileVersionInfoFn>(version, "GetFileVersionInfoA");
    auto verQueryValue = ResolveOptional<VerQueryValueFn>(version, "VerQueryValueA");

    char *block = WorkBuffer + WorkSlice::kVersionBlock;
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT fixedLength = 0;
    const bool found = getFileVersionInfo && verQueryValue &&
                       getFileVersionInfo(file, 0, WorkSlice::kVersionBlockSize, block) &&
                       verQueryValue(block, "\\", reinterpret_cast<LPVOID *>(&fixed), &fixedLength) &&
                       fixed && fixedLength >= sizeof(VS_FIXEDFILEINFO);
    if (found) {
        InstalledVersion.major = HIWORD(fixed->dwFileVersionMS);
        InstalledVersion.minor = LOWORD(fixed->dwFileVersionMS);
        InstalledVersion.build = HIWORD(fixed->dwFileVersionLS);
    }
    // version.dll stays loaded: it is one of the DLLs loaded at the start.
    return found;
}

static void ConfirmOverNewerVersion()
{
    const Version &v = InstalledVersion;
    if (!IsNewerThanThisRelease(v))
        return;
    char text[160];
    wsprintfA(text, "You already have version %u.%lu of Vorn installed.\nAre you sure you want to install version 2.9?",
              v.major, v.build ? v.minor * 10ul + v.build : v.minor);
    // An unattended run never installs over a newer version.
    if (AskUser(nullptr, text, "Newer Vorn installed", MB_YESNO | MB_ICONQUESTION, IDNO) == IDYES)
        return;
    if (Unattended)
        EndRun(ExitCode::kNewerInstalled);
    EndAbandonedRun();
}

// Reads the registered path of the shell extension below `root` into
// `registered` (MAX_PATH bytes). Only a plain string is taken: an unexpanded
// REG_EXPAND_SZ or any other type names no file the installer may trust.
static bool ReadRegisteredServer(HKEY root, char *registered)
{
    // The scope's own registration, never HKEY_CLASSES_ROOT: on NT it puts a
    // key from the user's own Software\Classes first, and for a machine-wide
    // run any unprivileged program could point the installer at a directory
    // of its choosing.
    DWORD type = REG_NONE;
    DWORD length = MAX_PATH;
    const bool read = ReadRegisteredShellExtension(root, &type, registered, &length);
    if (!read || type != REG_SZ || length > MAX_PATH)
        return false;
    // The stored text may lack its NUL. A full buffer without one is a path
    // too long for any file of ours, not one to cut short.
    if (length == MAX_PATH && registered[MAX_PATH - 1] != '\0')
        return false;
    if (length < MAX_PATH)
        registered[length] = '\0';
    return true;
}

void DetectInstalledVersion()
{
    // The registered path names the shell extension in the install directory.
    // Anything but a full drive path (a relative or drive-relative name that
    // would resolve against wherever the installer was started, a UNC or
    // device path) is no installed copy: nothing is read through it.
    char registered[MAX_PATH];
    // A copy in the other scope stays as it is and keeps working; on NT the
    // per-user one is what its user's shell loads.
    const ScopeRoots other = RootsOf(Scope == InstallScope::User ? InstallScope::Machine : InstallScope::User);
    if (!IsWindows9x() && ReadRegisteredServer(other.registry, registered))
        Log("Installed copy in the other scope (%s): %s, kept",
            Scope == InstallScope::User ? "every user" : "the current user", registered);
    if (!ReadRegisteredServer(RootsOfThisRun().registry, registered) || !IsAbsoluteDrivePath(registered))
        return;
    // The directory keeps the backslash of a drive root ("C:\\"): "C:" alone
    // would name the drive's current directory.
    const size_t separator = LastSeparator(registered);
    registered[separator == 2 ? 3 : separator] = '\0';
    // A directory too long to name the product's files in it would be refused
    // by the directory dialog: the default directory serves better.
    if (DirectoryLength(registered) > kLongestDirectory)
        return;

    PutText(InstallDir, MAX_PATH, 0, registered);
    const Version &v = InstalledVersion;
    const bool versioned =
        AppendPathName(InstallDir, MAX_PATH, "VornGui.exe") != kNoRoom && ReadInstalledVersion(InstallDir);
    // Version 0.0.0: the main program there has none.
    Log("Installed copy: %s, version %u.%u.%u", registered, v.major, v.minor, v.build);
    if (versioned)
        ConfirmOverNewerVersion();
    PutText(InstallDir, MAX_PATH, 0, registered);
}

void ChooseDefaultInstallDir()
{
    if (Scope == InstallScope::User) {
        // A directory the ANSI calls could not name would be a look-alike.
        if (!ChoosePerUserDirectory(InstallDir))
            EndRun(ExitCode::kIncomplete);
        return;
    }
    DWORD length = MAX_PATH;
    if (ReadRegistryValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir", nullptr,
                          InstallDir, &length)) {
        if (length < MAX_PATH)
            InstallDir[length] = '\0';
        // The value is used as it stands, a trailing backslash included;
        // a directory the dialog would refuse as too long is not proposed.
        if (PutText(InstallDir, MAX_PATH, TerminateWithin(InstallDir, MAX_PATH), "\\Vorn") != kNoRoom &&
            DirectoryLength(InstallDir) <= kLongestDirectory)
            return;
    }
    PutText(InstallDir, MAX_PATH, 0, "C:\\Program Files\\Vorn");
}
