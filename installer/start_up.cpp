// The installer's start-up (installer/start_up.h).
#include "installer/start_up.h"

#include <windows.h>

#include "base/system.h"
#include "installer/system_dlls.h"

namespace {

// Installers are run from download folders, which may hold a hostile DLL
// named like a system one: where the system allows it, DLLs are loaded from
// the system directory only. Windows before 8 (without KB2533623) lacks the
// call and keeps its own search order.
void LoadSystemDllsOnlyFromSystemDirectory()
{
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI *)(DWORD);
    const auto setDefaultDllDirectories =
        ResolveLoaded<SetDefaultDllDirectoriesFn>("kernel32.dll", "SetDefaultDllDirectories");
    if (setDefaultDllDirectories)
        setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

// Where the system has SetDllDirectoryA (XP SP1 and later), the empty string
// takes the current directory out of the DLL search order; the starting
// directory of an installer is often the download folder it lies in.
void RemoveCurrentDirectoryFromDllSearch()
{
    using SetDllDirectoryFn = BOOL(WINAPI *)(LPCSTR);
    const auto setDllDirectory = ResolveLoaded<SetDllDirectoryFn>("kernel32.dll", "SetDllDirectoryA");
    if (setDllDirectory)
        setDllDirectory("");
}

// Every DLL of kPreloadedSystemDlls that the system has, loaded by its full
// system-directory path (see installer/system_dlls.h for why).
void PreloadSystemDlls()
{
    for (const char *name : kPreloadedSystemDlls)
        LoadSystemLibrary(name);  // a missing one stays missing: nothing to do
}

// The manifest hands the dialogs' buttons, edits and statics to Common
// Controls 6, whose window classes exist only once comctl32 is loaded; on
// Windows XP nothing loads it by itself, and without it no dialog or message
// box can be created. Loaded by name, it comes from the side-by-side store
// the manifest names. Windows before XP ignore the manifest and need nothing.
void LoadCommonControlsForTheManifest()
{
    const DWORD version = GetVersion();
    const BYTE major = LOBYTE(LOWORD(version));
    const BYTE minor = HIBYTE(LOWORD(version));
    const bool honoursManifests = !IsWindows9x() && (major > 5 || (major == 5 && minor >= 1));
    if (honoursManifests)
        LoadLibraryA("comctl32.dll");
}

}  // namespace

void HardenStartUp()
{
    // The flags a deployment agent chose (no crash box in an unattended run)
    // stay.
    SetErrorMode(SetErrorMode(SEM_FAILCRITICALERRORS) | SEM_FAILCRITICALERRORS);
    LoadSystemDllsOnlyFromSystemDirectory();
    RemoveCurrentDirectoryFromDllSearch();
    PreloadSystemDlls();
}

// An unattended run has no dialog and no box, and so no use for the common
// controls: not loading them saves their start-up (window classes, the
// side-by-side lookup) on every unattended installation.
void PrepareForWindows()
{
    LoadCommonControlsForTheManifest();
}
