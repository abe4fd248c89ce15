// The registration as rows of data: each row names its key and value and
// carries its text or number, so that what is written, and how many writes
// there are, can be read from the tables alone.
#include "integration/shell_registration.h"

#include "base/log.h"
#include "base/path.h"
#include "base/registry.h"
#include "base/text.h"
#include "integration/registry.h"
#include "payload/catalog.h"

// Every file type and the shell extension go below the machine's own
// classes. HKEY_CLASSES_ROOT is, on NT, a merged view in which the user's
// Software\Classes comes first: any unprivileged program could put a key
// there that takes the writes meant for the machine, or that makes an
// extension look associated when the machine has no such entry. On Windows
// 9x HKEY_CLASSES_ROOT is this key itself.
#define VORN_CLASSES "Software\\Classes\\"
#define VORN_SHELL_EXTENSION_CLSID "{7A31C2E4-5B09-4D8F-9E62-A1C3F0B8D754}"

#define VORN_SERVER_KEY VORN_CLASSES "CLSID\\" VORN_SHELL_EXTENSION_CLSID "\\InProcServer32"
#define VORN_UNINSTALL_KEY "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vorn"

// A quoted program path with its arguments may be longer than a path.
constexpr size_t kFormedTextSize = MAX_PATH + 32;

// The values formed at run time, which the rows carry. Each is empty when it
// could not be formed, and a row that carries an empty text is not tried and
// counts as failed.
static char ClassName[sizeof "Vorn_ext_" + kLongestExtension];  // "Vorn_ext_<extension>"
static char InstallLocation[MAX_PATH];                            // "<dir>"
static char IconPath[kFormedTextSize];                            // "<dir>\VornGui.exe,0"
static char OpenCommand[kFormedTextSize];                         // "\"<dir>\VornGui.exe\" \"%1\""
static char UninstallCommand[kFormedTextSize];                    // "\"<dir>\VornGui.exe\" /u"
static char ServerPath[kFormedTextSize];                          // "<dir>\VornShlx.dll"

static const DWORD kYes = 1;
static const DWORD kVersionMajor = 2;
static const DWORD kVersionMinor = 9;

// One registry value below the machine root. In the rows of a file type,
// "%s" in the key stands for the extension.
struct RegistryRow {
    const char *key;
    const char *valueName;  // "" for the key's default value
    const char *text;       // REG_SZ; nullptr for a number
    const DWORD *number = nullptr;  // REG_DWORD
};

// Written for every extension whose association does not work.
static constexpr RegistryRow kFileTypeRows[] = {
    {VORN_CLASSES ".%s", "", ClassName},
    {VORN_CLASSES ".%s", "Content Type", "application/x-vorn"},
    {VORN_CLASSES "Vorn_ext_%s", "", "Vorn file"},
    {VORN_CLASSES "Vorn_ext_%s\\DefaultIcon", "", IconPath},
    {VORN_CLASSES "Vorn_ext_%s\\shell\\open\\command", "", OpenCommand},
    {VORN_CLASSES "Vorn_ext_%s\\shellex\\DropHandler", "", VORN_SHELL_EXTENSION_CLSID},
};

// Written on every run, after the file types.
static constexpr RegistryRow kShellExtensionRows[] = {
    {VORN_CLASSES "*\\shellex\\ContextMenuHandlers\\Vorn", "", VORN_SHELL_EXTENSION_CLSID},
    {VORN_CLASSES "CLSID\\" VORN_SHELL_EXTENSION_CLSID, "", "Vorn Shell Extension"},
    {VORN_SERVER_KEY, "", ServerPath},
    {VORN_SERVER_KEY, "ThreadingModel", "Apartment"},
    {VORN_CLASSES "Drive\\shellex\\DragDropHandlers\\Vorn", "", VORN_SHELL_EXTENSION_CLSID},
    {VORN_CLASSES "Folder\\shellex\\ContextMenuHandlers\\Vorn", "", VORN_SHELL_EXTENSION_CLSID},
    {VORN_CLASSES "Folder\\shellex\\DragDropHandlers\\Vorn", "", VORN_SHELL_EXTENSION_CLSID},
    {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved", VORN_SHELL_EXTENSION_CLSID, "Vorn Shell Extension"},
};

// The Apps & Features entry, written last on every Windows. Its uninstall
// command is the uninstall link's own.
static constexpr RegistryRow kUninstallEntryRows[] = {
    {VORN_UNINSTALL_KEY, "DisplayName", "Vorn"},
    {VORN_UNINSTALL_KEY, "DisplayVersion", "2.9"},
    {VORN_UNINSTALL_KEY, "Publisher", "Gorbel"},
    {VORN_UNINSTALL_KEY, "VersionMajor", nullptr, &kVersionMajor},
    {VORN_UNINSTALL_KEY, "VersionMinor", nullptr, &kVersionMinor},
    {VORN_UNINSTALL_KEY, "InstallLocation", InstallLocation},
    {VORN_UNINSTALL_KEY, "DisplayIcon", IconPath},
    {VORN_UNINSTALL_KEY, "UninstallString", UninstallCommand},
    {VORN_UNINSTALL_KEY, "EstimatedSize", nullptr, &InstalledKilobytes},
    {VORN_UNINSTALL_KEY, "NoModify", nullptr, &kYes},
    {VORN_UNINSTALL_KEY, "NoRepair", nullptr, &kYes},
};

const int kFileTypeRowCount = sizeof kFileTypeRows / sizeof kFileTypeRows[0];
const int kShellExtensionRowCount = sizeof kShellExtensionRows / sizeof kShellExtensionRows[0];
const int kUninstallEntryRowCount = sizeof kUninstallEntryRows / sizeof kUninstallEntryRows[0];

// Every key is formed into a buffer of MAX_PATH bytes: the longest, with its
// "%s" as long as the longest extension, must fit.
template <size_t count>
constexpr bool KeysFit(const RegistryRow (&rows)[count])
{
    for (const RegistryRow &row : rows) {
        size_t length = kLongestExtension;
        for (const char *c = row.key; *c; ++c)
            ++length;
        if (length >= MAX_PATH)
            return false;
    }
    return true;
}
static_assert(KeysFit(kFileTypeRows) && KeysFit(kShellExtensionRows) && KeysFit(kUninstallEntryRows),
              "every key fits its buffer");

// `before`, the directory and `name` behind one backslash into `out`; empty
// when the directory is unknown or the text does not fit.
static void FormPath(char *out, const char *before, const char *name)
{
    const size_t start = PutText(out, kFormedTextSize, 0, before);
    if (!InstallLocation[0] || PutText(out, kFormedTextSize, start, InstallLocation) == kNoRoom ||
        AppendPathName(out, kFormedTextSize, name) == kNoRoom)
        out[0] = '\0';
}

static void FormInstalledTexts(const char *directory)
{
    if (PutText(InstallLocation, MAX_PATH, 0, directory) == kNoRoom)
        InstallLocation[0] = '\0';
    FormPath(IconPath, "", "VornGui.exe,0");
    // Quoted, so that a directory with blanks cannot start another program
    // and a document name with blanks reaches the program whole.
    FormPath(OpenCommand, "\"", "VornGui.exe\" \"%1\"");
    FormPath(UninstallCommand, "\"", "VornGui.exe\" /u");
    FormPath(ServerPath, "", "VornShlx.dll");
}

// Returns 1 and logs the value when it was not written, else 0.
static int CountFailure(bool written, const char *key, const char *valueName)
{
    if (written)
        return 0;
    Log("Registry value not written: %s [%s]", key, valueName);
    return 1;
}

// Writes `count` rows below `machine`; returns how many of them failed.
static int WriteRows(HKEY machine, const RegistryRow *rows, int count, const char *extension)
{
    int failed = 0;
    for (const RegistryRow *row = rows; row < rows + count; ++row) {
        char key[MAX_PATH];
        wsprintfA(key, row->key, extension);
        const bool written = row->text ? row->text[0] && WriteRegistryString(machine, key, row->valueName, row->text)
                                       : WriteRegistryValue(machine, key, row->valueName, REG_DWORD, row->number,
                                                            sizeof *row->number);
        failed += CountFailure(written, key, row->valueName);
    }
    return failed;
}

// True when the extension's default value names a class whose key has a
// default value of its own, however long: another program's working
// association is left alone.
static bool HasWorkingAssociation(HKEY machine, const char *extension)
{
    char key[sizeof VORN_CLASSES + MAX_PATH];
    wsprintfA(key, VORN_CLASSES ".%s", extension);
    char className[MAX_PATH];
    // One byte short of the buffer, for the NUL that a stored name may lack.
    DWORD size = sizeof className - 1;
    if (!ReadRegistryValue(machine, key, "", nullptr, className, &size))
        return false;
    className[size] = '\0';
    wsprintfA(key, VORN_CLASSES "%s", className);
    size = 0;
    return ReadRegistryValue(machine, key, "", nullptr, nullptr, &size);
}

static bool IsOlderTwoX(const Version &installed, WORD belowMinor)
{
    return installed.major == 2 && installed.minor < belowMinor;
}

// The per-user options, two bytes of the product's own. A value of any other
// length is not as the product left it: its first two bytes become the
// defaults 0x4F 0xFD, and what a longer one holds beyond them (another
// program's) is kept, unless it is too long to read, when the two default
// bytes replace it. Bit 0x40 of the second byte is set after a 2.x below 2.8.
static void UpdateOptions(HKEY user, const Version &installed)
{
    static const char kOptionsKey[] = "SOFTWARE\\Gorbel\\Vorn";
    BYTE options[256];
    DWORD length = sizeof options;
    const bool read = ReadRegistryValue(user, kOptionsKey, "options", nullptr, options, &length);
    if (!read || length != 2) {
        options[0] = 0x4F;
        options[1] = 0xFD;
        if (!read || length < 2)
            length = 2;
    }
    if (IsOlderTwoX(installed, 8))
        options[1] |= 0x40;
    CountFailure(WriteRegistryValue(user, kOptionsKey, "options", REG_BINARY, options, length), kOptionsKey,
                 "options");
}

bool ReadRegisteredShellExtension(DWORD *type, char *path, DWORD *size)
{
    return ReadRegistryValue(HKEY_LOCAL_MACHINE, VORN_SERVER_KEY, "", type, path, size);
}

int RegisterShellIntegration(HKEY machine, HKEY user, const char *directory, const Version &installed)
{
    FormInstalledTexts(directory);

    // 2.x before 2.9 used the class "vnfile"; with it gone, an extension that
    // still names it fails the check below and gets the new class.
    if (IsOlderTwoX(installed, 9))
        DeleteRegistryTree(machine, VORN_CLASSES "vnfile");

    int rows = kShellExtensionRowCount + kUninstallEntryRowCount;
    int failed = 0;
    for (const FormatModule &module : FormatModuleTable) {
        if (HasWorkingAssociation(machine, module.extension))
            continue;
        wsprintfA(ClassName, "Vorn_ext_%s", module.extension);
        rows += kFileTypeRowCount;
        failed += WriteRows(machine, kFileTypeRows, kFileTypeRowCount, module.extension);
    }
    failed += WriteRows(machine, kShellExtensionRows, kShellExtensionRowCount, nullptr);
    const int entryFailed = WriteRows(machine, kUninstallEntryRows, kUninstallEntryRowCount, nullptr);
    failed += entryFailed;
    Log("Registry rows written: %i of %i", rows - failed, rows);
    Log("Apps & Features entry %s", entryFailed ? "incomplete" : "written");

    UpdateOptions(user, installed);
    return failed;
}
