// The system DLLs the installer loads by full path before its first window.
#pragma once

// DLLs that the system's own libraries load by bare name, at run time, once
// the installer shows windows, creates COM objects and opens folders. On XP,
// Vista and 7 without SetDefaultDllDirectories such a name is looked up in
// the installer's folder before the system directory, unless the DLL is one
// of the system's known DLLs or is loaded already. Loading each here by its
// full system-directory path makes every later load by name take this copy.
// It is done on every system, SetDefaultDllDirectories or not: the cost is a
// few loads that mostly happen anyway, and no system DLL depends then on
// the search order. A DLL the system does not have is skipped.
inline constexpr const char *kPreloadedSystemDlls[] = {
    // user32 and comctl32 drawing the windows: visual styles (XP and later),
    // the desktop window manager (Vista and later), and the accessibility
    // support of the common controls.
    "uxtheme.dll", "dwmapi.dll", "oleacc.dll",
    // shell32 answering the special-folder, folder-browser, link and
    // ShellExecute calls: the application compatibility checks, the
    // property system, the user profile, device setup information, link
    // tracking and file versions.
    "apphelp.dll", "propsys.dll", "userenv.dll", "profapi.dll", "setupapi.dll", "linkinfo.dll", "version.dll",
    // advapi32 and ole32 under COM and the security calls they make: the
    // COM+ class catalogue, the base cryptography that seeds random
    // numbers, the security support provider client and the access-control
    // provider.
    "clbcatq.dll", "cryptbase.dll", "sspicli.dll", "ntmarta.dll",
};
