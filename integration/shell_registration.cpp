#include "integration/shell_registration.h"

#include <windows.h>

#include "base/heap.h"
#include "base/path.h"
#include "base/text.h"
#include "integration/registry.h"
#include "payload/catalog.h"

#define VORN_SHELL_EXTENSION_CLSID "{7A31C2E4-5B09-4D8F-9E62-A1C3F0B8D754}"

static const char kClsid[] = VORN_SHELL_EXTENSION_CLSID;
static const char kClsidKey[] = "CLSID\\" VORN_SHELL_EXTENSION_CLSID;
static const char kServerKey[] = "CLSID\\" VORN_SHELL_EXTENSION_CLSID "\\InProcServer32";

static const char kMachineClasses[] = "Software\\Classes";

constexpr int kWritesPerExtension = 6;
constexpr int kFixedWrites = 8;

// Paths into the install directory, formed from the current directory. Each
// is empty when the current directory cannot be read or the path would not
// fit; the writes that need it then count as failed.
struct InstalledPaths {
    char *icon;     // "<dir>\VornGui.exe,0"
    char *command;  // "\"<dir>\VornGui.exe\" \"%1\""
    char *server;   // "<dir>\VornShlx.dll"
};

// Each path gets its own slice of WorkBuffer, room for the directory prefix,
// the longest file name and the quotes around them.
constexpr size_t kSlice = WorkSlice::kRegistrySlice;

// Puts the pieces one after the other into `out`; empty when they do not fit.
static void Compose(char *out, const char *const *pieces, int count)
{
    size_t end = 0;
    for (int i = 0; i < count && end != kNoRoom; ++i)
        end = PutText(out, kSlice, end, pieces[i]);
    if (end == kNoRoom)
        out[0] = '\0';
}

static InstalledPaths FormInstalledPaths()
{
    char *prefix = WorkBuffer + WorkSlice::kRegistryDirectory;
    InstalledPaths paths = {WorkBuffer + WorkSlice::kRegistryIcon, WorkBuffer + WorkSlice::kRegistryCommand,
                            WorkBuffer + WorkSlice::kRegistryServer};
    paths.icon[0] = paths.command[0] = paths.server[0] = '\0';

    const DWORD length = GetCurrentDirectoryA(MAX_PATH, prefix);
    if (length == 0 || length >= MAX_PATH)
        return paths;
    if (!EndsWithSeparator(prefix) && PutText(prefix, MAX_PATH, length, "\\") == kNoRoom)
        return paths;

    const char *icon[] = {prefix, "VornGui.exe,0"};
    Compose(paths.icon, icon, 2);
    // Quoted, so that a directory with blanks cannot start another program
    // and a document name with blanks reaches the program whole.
    const char *command[] = {"\"", prefix, "VornGui.exe\" \"%1\""};
    Compose(paths.command, command, 3);
    const char *server[] = {prefix, "VornShlx.dll"};
    Compose(paths.server, server, 2);
    return paths;
}

static int WriteUnlessEmpty(HKEY root, const char *subKey, const char *valueName, const char *text)
{
    return text[0] ? WriteRegistryString(root, subKey, valueName, text) : 0;
}

// True when the extension's default value names a class whose key has a
// default value of its own.
static bool HasWorkingAssociation(HKEY classes, const char *extensionKey)
{
    char className[MAX_PATH] = {};
    char classDescription[MAX_PATH];
    if (!ReadRegistryValue(classes, extensionKey, "", className, sizeof className))
        return false;
    className[MAX_PATH - 1] = '\0';  // the stored name may lack its NUL
    return ReadRegistryValue(classes, className, "", classDescription, sizeof classDescription);
}

static int AssociateExtension(HKEY classes, const char *extension, const InstalledPaths &paths)
{
    char extensionKey[MAX_PATH];
    char className[MAX_PATH];
    char key[MAX_PATH];
    wsprintfA(extensionKey, ".%s", extension);
    wsprintfA(className, "Vorn_ext_%s", extension);

    int written = 0;
    written += WriteRegistryString(classes, extensionKey, "", className);
    written += WriteRegistryString(classes, extensionKey, "Content Type", "application/x-vorn");
    written += WriteRegistryString(classes, className, "", "Vorn file");
    wsprintfA(key, "%s\\DefaultIcon", className);
    written += WriteUnlessEmpty(classes, key, "", paths.icon);
    wsprintfA(key, "%s\\shell\\open\\command", className);
    written += WriteUnlessEmpty(classes, key, "", paths.command);
    wsprintfA(key, "%s\\shellex\\DropHandler", className);
    written += WriteRegistryString(classes, key, "", kClsid);
    return written;
}

static int RegisterShellExtension(HKEY classes, const InstalledPaths &paths)
{
    int written = 0;
    written += WriteRegistryString(classes, "*\\shellex\\ContextMenuHandlers\\Vorn", "", kClsid);
    written += WriteRegistryString(classes, kClsidKey, "", "Vorn Shell Extension");
    written += WriteUnlessEmpty(classes, kServerKey, "", paths.server);
    written += WriteRegistryString(classes, kServerKey, "ThreadingModel", "Apartment");
    written += WriteRegistryString(classes, "Drive\\shellex\\DragDropHandlers\\Vorn", "", kClsid);
    written += WriteRegistryString(classes, "Folder\\shellex\\ContextMenuHandlers\\Vorn", "", kClsid);
    written += WriteRegistryString(classes, "Folder\\shellex\\DragDropHandlers\\Vorn", "", kClsid);
    written += WriteRegistryString(HKEY_LOCAL_MACHINE,
                                   "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved",
                                   kClsid, "Vorn Shell Extension");
    return written;
}

static bool IsOlderTwoX(const Version &installed, signed char belowMinor)
{
    return installed.major == 2 && installed.minor < belowMinor;
}

// The per-user options: kept as stored, defaulted when missing or not two
// bytes long, and with bit 0x40 of the second byte set after a 2.x below 2.8.
static void UpdateOptions(const Version &installed)
{
    HKEY key;
    DWORD disposition;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Gorbel\\Vorn", 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, &disposition) != ERROR_SUCCESS)
        return;
    BYTE options[2] = {};
    DWORD length = sizeof options;
    if (RegQueryValueExA(key, "options", nullptr, nullptr, options, &length) != ERROR_SUCCESS) {
        options[0] = 0x4F;
        options[1] = 0xFD;
        length = sizeof options;
    }
    if (IsOlderTwoX(installed, 8))
        options[1] |= 0x40;
    RegSetValueExA(key, "options", 0, REG_BINARY, options, length);
    RegCloseKey(key);
}

// The machine-wide classes. On NT, HKEY_CLASSES_ROOT is a merged view in
// which the user's own Software\Classes comes first: any unprivileged program
// could put a key there that takes the writes meant for the machine, or that
// makes an extension look associated when the machine has no such entry. On
// Windows 9x the key is HKEY_CLASSES_ROOT itself. Opened for reading only
// when writing is refused, so that the checks still see the machine's
// entries and the refused writes are counted; nullptr when it cannot be
// opened at all, and then every read and write through it fails.
static HKEY OpenMachineClasses()
{
    HKEY classes;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kMachineClasses, 0, KEY_READ | KEY_WRITE, &classes) == ERROR_SUCCESS ||
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, kMachineClasses, 0, KEY_READ, &classes) == ERROR_SUCCESS)
        return classes;
    return nullptr;
}

void RegisterShellIntegration(const Version &installed)
{
    const InstalledPaths paths = FormInstalledPaths();
    const HKEY classes = OpenMachineClasses();

    // 2.x before 2.9 used the class "vnfile"; with it gone, an extension that
    // still names it fails the check below and gets the new class.
    if (IsOlderTwoX(installed, 9) && classes)
        DeleteRegistryTree(classes, "vnfile");

    int associated = 0;
    int written = 0;
    for (const FormatModule &module : FormatModuleTable) {
        char extensionKey[MAX_PATH];
        wsprintfA(extensionKey, ".%s", module.extension);
        if (HasWorkingAssociation(classes, extensionKey))
            continue;
        ++associated;
        written += AssociateExtension(classes, module.extension, paths);
    }
    written += RegisterShellExtension(classes, paths);
    if (classes)
        RegCloseKey(classes);

    const int expected = kWritesPerExtension * associated + kFixedWrites;
    if (written < expected) {
        char *message = WorkBuffer + WorkSlice::kMessage;
        wsprintfA(message,
                  "%i registry writes failed since you probably don't\nhave access to that part of the "
                  "registry.\nNot all of Vorn's shell interaction will function correctly.",
                  expected - written);
        MessageBoxA(nullptr, message, "Error", MB_OK | MB_ICONWARNING);
    }

    UpdateOptions(installed);
}
