#include "integration/shell_registration.h"

#include <windows.h>

#include "base/heap.h"
#include "base/path.h"
#include "base/text.h"
#include "base/registry.h"
#include "integration/registry.h"
#include "payload/catalog.h"

#define VORN_SHELL_EXTENSION_CLSID "{7A31C2E4-5B09-4D8F-9E62-A1C3F0B8D754}"

static const char kClsid[] = VORN_SHELL_EXTENSION_CLSID;
static const char kServerKey[] = "CLSID\\" VORN_SHELL_EXTENSION_CLSID "\\InProcServer32";

static const char kMachineClasses[] = "Software\\Classes";

// Where a row's text comes from: given in the row, or formed at run time.
enum class Text { Given, ClassName, IconPath, OpenCommand, ServerPath };

// One registry write. The key lies below the machine's classes unless the
// row names another root; in the rows of a file type, "%s" in the key stands
// for the extension.
struct RegistryRow {
    const char *key;
    const char *valueName;
    Text source;
    const char *text;
    HKEY root;  // nullptr: the machine's classes
};

// Written for every extension whose association does not work.
static const RegistryRow kFileTypeRows[] = {
    {".%s", "", Text::ClassName, nullptr, nullptr},
    {".%s", "Content Type", Text::Given, "application/x-vorn", nullptr},
    {"Vorn_ext_%s", "", Text::Given, "Vorn file", nullptr},
    {"Vorn_ext_%s\\DefaultIcon", "", Text::IconPath, nullptr, nullptr},
    {"Vorn_ext_%s\\shell\\open\\command", "", Text::OpenCommand, nullptr, nullptr},
    {"Vorn_ext_%s\\shellex\\DropHandler", "", Text::Given, kClsid, nullptr},
};

// Written on every run, after the file types.
static const RegistryRow kShellExtensionRows[] = {
    {"*\\shellex\\ContextMenuHandlers\\Vorn", "", Text::Given, kClsid, nullptr},
    {"CLSID\\" VORN_SHELL_EXTENSION_CLSID, "", Text::Given, "Vorn Shell Extension", nullptr},
    {kServerKey, "", Text::ServerPath, nullptr, nullptr},
    {kServerKey, "ThreadingModel", Text::Given, "Apartment", nullptr},
    {"Drive\\shellex\\DragDropHandlers\\Vorn", "", Text::Given, kClsid, nullptr},
    {"Folder\\shellex\\ContextMenuHandlers\\Vorn", "", Text::Given, kClsid, nullptr},
    {"Folder\\shellex\\DragDropHandlers\\Vorn", "", Text::Given, kClsid, nullptr},
    {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved", kClsid, Text::Given,
     "Vorn Shell Extension", HKEY_LOCAL_MACHINE},
};

// The texts formed at run time. The installed paths come from the current
// directory; each is empty when it cannot be read or the path would not
// fit, and the writes that need it then count as failed.
struct FormedTexts {
    char *icon;     // "<dir>\VornGui.exe,0"
    char *command;  // "\"<dir>\VornGui.exe\" \"%1\""
    char *server;   // "<dir>\VornShlx.dll"
    char className[32];
};

// `before`, then `directory` with `name` behind one backslash, into a slice
// of the work buffer; empty when it does not fit.
static void FormPath(char *out, const char *before, const char *directory, const char *name)
{
    const size_t start = PutText(out, WorkSlice::kRegistrySlice, 0, before);
    if (PutText(out, WorkSlice::kRegistrySlice, start, directory) == kNoRoom ||
        AppendPathName(out, WorkSlice::kRegistrySlice, name) == kNoRoom)
        out[0] = '\0';
}

static void FormInstalledPaths(FormedTexts *texts)
{
    char *directory = WorkBuffer + WorkSlice::kRegistryDirectory;
    texts->icon = WorkBuffer + WorkSlice::kRegistryIcon;
    texts->command = WorkBuffer + WorkSlice::kRegistryCommand;
    texts->server = WorkBuffer + WorkSlice::kRegistryServer;
    texts->icon[0] = texts->command[0] = texts->server[0] = '\0';

    const DWORD length = GetCurrentDirectoryA(MAX_PATH, directory);
    if (length == 0 || length >= MAX_PATH)
        return;
    FormPath(texts->icon, "", directory, "VornGui.exe,0");
    // Quoted, so that a directory with blanks cannot start another program
    // and a document name with blanks reaches the program whole.
    FormPath(texts->command, "\"", directory, "VornGui.exe\" \"%1\"");
    FormPath(texts->server, "", directory, "VornShlx.dll");
}

// Writes one row; true when it was written. A row whose text could not be
// formed is not tried and counts as failed.
static bool WriteRow(HKEY classes, const RegistryRow &row, const FormedTexts &texts, const char *extension)
{
    char key[MAX_PATH];
    if (extension)
        wsprintfA(key, row.key, extension);
    const char *const sources[] = {row.text, texts.className, texts.icon, texts.command, texts.server};
    const char *text = sources[static_cast<int>(row.source)];
    return text[0] && WriteRegistryString(row.root ? row.root : classes, extension ? key : row.key, row.valueName,
                                          text);
}

// Writes every row of `rows`; returns how many of them failed.
template <size_t count>
static int WriteRows(HKEY classes, const RegistryRow (&rows)[count], const FormedTexts &texts,
                     const char *extension)
{
    int failed = 0;
    for (const RegistryRow &row : rows)
        failed += WriteRow(classes, row, texts, extension) ? 0 : 1;
    return failed;
}

// True when the extension's default value names a class whose key has a
// default value of its own.
static bool HasWorkingAssociation(HKEY classes, const char *extensionKey)
{
    char className[MAX_PATH] = {};
    char classDescription[MAX_PATH];
    DWORD size = sizeof className;
    if (!ReadRegistryValue(classes, extensionKey, "", nullptr, className, &size))
        return false;
    className[MAX_PATH - 1] = '\0';  // the stored name may lack its NUL
    size = sizeof classDescription;
    return ReadRegistryValue(classes, className, "", nullptr, classDescription, &size);
}

static bool IsOlderTwoX(const Version &installed, WORD belowMinor)
{
    return installed.major == 2 && installed.minor < belowMinor;
}

// The per-user options: kept as stored, defaulted when missing or not two
// bytes long, and with bit 0x40 of the second byte set after a 2.x below 2.8.
static void UpdateOptions(const Version &installed)
{
    static const char kOptionsKey[] = "SOFTWARE\\Gorbel\\Vorn";
    BYTE options[2] = {};
    DWORD length = sizeof options;
    if (!ReadRegistryValue(HKEY_CURRENT_USER, kOptionsKey, "options", nullptr, options, &length)) {
        options[0] = 0x4F;
        options[1] = 0xFD;
        length = sizeof options;
    }
    if (IsOlderTwoX(installed, 8))
        options[1] |= 0x40;
    WriteRegistryValue(HKEY_CURRENT_USER, kOptionsKey, "options", REG_BINARY, options, length);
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
    const HKEY classes = OpenRegistryKey(HKEY_LOCAL_MACHINE, kMachineClasses, KEY_READ | KEY_WRITE);
    return classes ? classes : OpenRegistryKey(HKEY_LOCAL_MACHINE, kMachineClasses, KEY_READ);
}

bool ReadRegisteredShellExtension(DWORD *type, char *path, DWORD *size)
{
    const HKEY classes = OpenRegistryKey(HKEY_LOCAL_MACHINE, kMachineClasses, KEY_READ);
    const bool read = ReadRegistryValue(classes, kServerKey, "", type, path, size);
    CloseRegistryKey(classes);
    return read;
}

int RegisterShellIntegration(const Version &installed)
{
    FormedTexts texts = {};
    FormInstalledPaths(&texts);
    const HKEY classes = OpenMachineClasses();

    // 2.x before 2.9 used the class "vnfile"; with it gone, an extension that
    // still names it fails the check below and gets the new class.
    if (IsOlderTwoX(installed, 9) && classes)
        DeleteRegistryTree(classes, "vnfile");

    int failed = 0;
    for (const FormatModule &module : FormatModuleTable) {
        char extensionKey[MAX_PATH];
        wsprintfA(extensionKey, ".%s", module.extension);
        if (HasWorkingAssociation(classes, extensionKey))
            continue;
        wsprintfA(texts.className, "Vorn_ext_%s", module.extension);
        failed += WriteRows(classes, kFileTypeRows, texts, module.extension);
    }
    failed += WriteRows(classes, kShellExtensionRows, texts, nullptr);
    CloseRegistryKey(classes);

    UpdateOptions(installed);
    return failed;
}
