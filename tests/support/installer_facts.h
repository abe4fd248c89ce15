// What the tests know about the installer, in one place: its files and their
// stamps, the captions and control ids of its windows, the registry keys and
// entries it writes. Control ids come from the installer's own
// resources/ids.h; sizes and times are the release's, the same numbers the
// catalogue's generator (tools/mkcatalog.cpp) and payload/payload.cmake use.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "resources/ids.h"

namespace vorn_test {

// ------------------------------------------------------------------- files
struct ProductFile {
    const char *name;  // as installed, e.g. "VornGui.exe"
    DWORD size;        // this release's length in bytes
};
// The five files the installer writes, in the order it writes them.
extern const ProductFile kProductFiles[5];
// Where the new shell extension goes while the old one is held open, until the next boot replaces it.
constexpr const char *kShellExtensionTemporary = "~vorndll.new";

// The time stored with each product file, as local wall-clock time.
struct StoredTime {
    const char *name;
    WORD year, month, day, hour, minute, second;
    SYSTEMTIME Local() const;  // as a SYSTEMTIME (milliseconds and weekday 0)
};
// The stored times of the five product files, in the order of kProductFiles.
extern const StoredTime kStoredTimes[5];

// The directory proposed on a machine without an installed copy.
constexpr const char *kDefaultInstallDir = "C:\\Program Files\\Vorn";

// ----------------------------------------------------------------- windows
constexpr const char *kDirectoryCaption = "Vorn v2.9";
constexpr const char *kTermsCaption = "License agreement?";
constexpr const char *kFinishCaption = "Vorn v2.9 installed";
constexpr const char *kDirectoryExistsCaption = "Directory exists";
constexpr const char *kNewerVersionCaption = "Newer Vorn installed";
constexpr const char *kCreateErrorCaption = "File creation error";
constexpr const char *kWriteErrorCaption = "Error writing file";
constexpr const char *kErrorCaption = "Error";
constexpr const char *kInUseCaption = "Dll in use";

// The texts of the installer's boxes.
constexpr const char *kTermsText =
    "The only thing you need to agree\nto before using Vorn is that you'll put it\nto good use, and won't blame "
    "the authors\nfor any bad things that might occur\n\nEnjoy Vorn -- it's freeware.";
constexpr const char *kArrangedText = "VornShlx.dll is in use and will be updated\nthe next time you reboot Windows.";
constexpr const char *kNotArrangedText = "VornShlx.dll is in use and could not be\nsetup to be updated upon reboot.";
constexpr const char *kExistsText = "This directory already exists,\nare you sure you want to install there?";
constexpr const char *kFailedText = "Failed to create directory!";
constexpr const char *kTooLongText =
    "The directory name is too long.\nPlease choose a directory of at most 246 characters.";
// "You already have version <named> of Vorn installed.\nAre you sure ..."
std::string NewerVersionText(const std::string &named);
// The box after a declined UAC prompt (caption kDirectoryCaption).
constexpr const char *kDeclinedElevationText =
    "Installing Vorn for every user of this computer needs administrator rights.\n\n"
    "Install Vorn for you alone instead?";
// The box a file that does not decode gets.
constexpr const char *kDamagedCaption = "Installer damaged";
std::string DamagedText(const std::string &name);  // names the file

// The controls' texts in the dialogs' templates, mnemonic marks ('&') included.
constexpr const char *kDirectoryLabelText = "&Where would you like to install Vorn?";
constexpr const char *kOkText = "&OK";  // in both dialogs
constexpr const char *kCancelText = "&Cancel";
constexpr const char *kBrowseText = "&Browse...";
constexpr const char *kFinishLabelText = "What you like to:";
constexpr const char *kStartMenuText = "Create shortcuts in the &Start Menu";
constexpr const char *kDesktopText = "Create a shortcut on the &Desktop";
constexpr const char *kReadmeText = "&View the readme file";

constexpr int kIdDirectoryEdit = IDC_DIRECTORY;
constexpr int kIdBrowse = IDC_BROWSE;
constexpr int kIdStartMenu = IDC_START_MENU;
constexpr int kIdDesktop = IDC_DESKTOP;
constexpr int kIdReadme = IDC_VIEW_README;

// ---------------------------------------------------------------- registry
#define VORN_TEST_SHELL_EXTENSION_CLSID "{7A31C2E4-5B09-4D8F-9E62-A1C3F0B8D754}"
constexpr const char *kShellExtensionClsid = VORN_TEST_SHELL_EXTENSION_CLSID;
constexpr const char *kShellExtensionKey = "CLSID\\" VORN_TEST_SHELL_EXTENSION_CLSID;
constexpr const char *kInProcServerKey = "CLSID\\" VORN_TEST_SHELL_EXTENSION_CLSID "\\InProcServer32";
constexpr const char *kCurrentVersionKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr const char *kApprovedKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";
constexpr const char *kOptionsKey = "SOFTWARE\\Gorbel\\Vorn";  // HKCU, value "options"
constexpr const char *kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vorn";  // HKLM
// The per-user scope's roots: the classes below HKCU's own (Wine's HKCR does not show them), the approval and the
// Apps & Features entry below HKCU (kApprovedKey, kUninstallKey), and the directory below the user's local
// application data folder (Wine knows no FOLDERID_UserProgramFiles).
constexpr const char *kUserClassesKey = "Software\\Classes";
std::string PerUserInstallDir();
constexpr const char *kSessionManagerKey = "System\\CurrentControlSet\\Control\\Session Manager";
// Where a replacement at the next boot is arranged: the NT family's pending renames (a value of
// kSessionManagerKey), and Windows 9x's wininit.ini, which the boot renames when it has carried it out.
constexpr const char *kPendingRenames = "PendingFileRenameOperations";
constexpr const char *kWininit = "C:\\windows\\wininit.ini";
constexpr const char *kWininitDone = "C:\\windows\\wininit.bak";

// Every key below HKEY_CLASSES_ROOT that an installation (this one or a 2.x
// before 2.9) may create: what is reset between tests and what a snapshot of
// the machine looks at.
extern const char *const kClassesKeys[10];

// One entry the installer writes: REG_SZ `data`, or a REG_DWORD `number`.
struct RegistryEntry {
    HKEY root;
    std::string key;
    std::string name;  // "" = default value
    std::string data;
    DWORD type = REG_SZ;
    DWORD number = 0;
};

// The eight entries every run writes, for an installation at `prefix` ("...\").
std::vector<RegistryEntry> FixedEntries(const std::string &prefix);

// The six entries of an extension ("vn", "pak") associated with the product installed at `prefix` ("...\").
std::vector<RegistryEntry> ExtensionEntries(const std::string &extension, const std::string &prefix);

// The Apps & Features entry of an installation at `prefix` ("...\"), every value of its key.
std::vector<RegistryEntry> UninstallEntries(const std::string &prefix);

}  // namespace vorn_test
