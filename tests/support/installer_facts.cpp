#include "support/installer_facts.h"

#include <shlobj.h>

#include "support/files.h"

namespace vorn_test {

const ProductFile kProductFiles[5] = {
    {"VornGui.exe", 89600}, {"vorn_vn.dll", 32256}, {"vorn_pak.dll", 4096},
    {"VornShlx.dll", 6656}, {"VornGui.txt", 18602},
};

const StoredTime kStoredTimes[5] = {
    {"VornGui.exe", 2003, 5, 6, 0, 30, 20},   {"vorn_vn.dll", 2003, 1, 19, 2, 13, 52},
    {"vorn_pak.dll", 2003, 1, 19, 2, 13, 52}, {"VornShlx.dll", 2003, 1, 9, 23, 29, 24},
    {"VornGui.txt", 2003, 5, 6, 2, 58, 12},
};

SYSTEMTIME StoredTime::Local() const
{
    SYSTEMTIME local = {};
    local.wYear = year;
    local.wMonth = month;
    local.wDay = day;
    local.wHour = hour;
    local.wMinute = minute;
    local.wSecond = second;
    return local;
}

std::string NewerVersionText(const std::string &named)
{
    return "You already have version " + named +
           " of Vorn installed.\nAre you sure you want to install version 2.9?";
}

const char *const kClassesKeys[10] = {
    ".vn",
    ".pak",
    "Vorn_ext_vn",
    "Vorn_ext_pak",
    "vnfile",  // the class of 2.x before 2.9
    kShellExtensionKey,
    "*\\shellex\\ContextMenuHandlers\\Vorn",
    "Drive\\shellex\\DragDropHandlers\\Vorn",
    "Folder\\shellex\\ContextMenuHandlers\\Vorn",
    "Folder\\shellex\\DragDropHandlers\\Vorn",
};

std::vector<RegistryEntry> FixedEntries(const std::string &prefix)
{
    const std::string clsid = kShellExtensionClsid;
    return {
        {HKEY_CLASSES_ROOT, "*\\shellex\\ContextMenuHandlers\\Vorn", "", clsid},
        {HKEY_CLASSES_ROOT, kShellExtensionKey, "", "Vorn Shell Extension"},
        {HKEY_CLASSES_ROOT, kInProcServerKey, "", prefix + "VornShlx.dll"},
        {HKEY_CLASSES_ROOT, kInProcServerKey, "ThreadingModel", "Apartment"},
        {HKEY_CLASSES_ROOT, "Drive\\shellex\\DragDropHandlers\\Vorn", "", clsid},
        {HKEY_CLASSES_ROOT, "Folder\\shellex\\ContextMenuHandlers\\Vorn", "", clsid},
        {HKEY_CLASSES_ROOT, "Folder\\shellex\\DragDropHandlers\\Vorn", "", clsid},
        {HKEY_LOCAL_MACHINE, kApprovedKey, clsid, "Vorn Shell Extension"},
    };
}

std::vector<RegistryEntry> ExtensionEntries(const std::string &extension, const std::string &prefix)
{
    const std::string cls = "Vorn_ext_" + extension;
    return {
        {HKEY_CLASSES_ROOT, "." + extension, "", cls},
        {HKEY_CLASSES_ROOT, "." + extension, "Content Type", "application/x-vorn"},
        {HKEY_CLASSES_ROOT, cls, "", "Vorn file"},
        {HKEY_CLASSES_ROOT, cls + "\\DefaultIcon", "", prefix + "VornGui.exe,0"},
        {HKEY_CLASSES_ROOT, cls + "\\shell\\open\\command", "", "\"" + prefix + "VornGui.exe\" \"%1\""},
        {HKEY_CLASSES_ROOT, cls + "\\shellex\\DropHandler", "", kShellExtensionClsid},
    };
}

std::vector<RegistryEntry> UninstallEntries(const std::string &prefix)
{
    // The directory as the system names it: without the backslash, unless it is a drive root.
    const std::string directory = prefix.size() == 3 ? prefix : prefix.substr(0, prefix.size() - 1);
    DWORD bytes = 0;
    for (const ProductFile &file : kProductFiles)
        bytes += file.size;
    const DWORD kilobytes = (bytes + 1023) / 1024;
    const HKEY machine = HKEY_LOCAL_MACHINE;
    return {
        {machine, kUninstallKey, "DisplayName", "Vorn"},
        {machine, kUninstallKey, "DisplayVersion", "2.9"},
        {machine, kUninstallKey, "Publisher", "Gorbel"},
        {machine, kUninstallKey, "VersionMajor", "", REG_DWORD, 2},
        {machine, kUninstallKey, "VersionMinor", "", REG_DWORD, 9},
        {machine, kUninstallKey, "InstallLocation", directory},
        {machine, kUninstallKey, "DisplayIcon", prefix + "VornGui.exe,0"},
        {machine, kUninstallKey, "UninstallString", "\"" + prefix + "VornGui.exe\" /u"},
        {machine, kUninstallKey, "EstimatedSize", "", REG_DWORD, kilobytes},
        {machine, kUninstallKey, "NoModify", "", REG_DWORD, 1},
        {machine, kUninstallKey, "NoRepair", "", REG_DWORD, 1},
    };
}

std::string PerUserInstallDir()
{
    char path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path)))
        return std::string();
    return JoinPath(JoinPath(path, "Programs"), "Vorn");
}

std::string DamagedText(const std::string &name)
{
    return "The installer is damaged: " + name + " could not be unpacked. Please download it again.";
}

}  // namespace vorn_test
