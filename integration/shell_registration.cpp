// The registration as rows of data: each row names its key and value and
// carries its text or number, so that what is written, and how many writes
// there are, can be read from the tables alone.
#include "integration/shell_registration.h"

#include <shlobj.h>

#include "base/heap.h"
#include "base/log.h"
#include "base/path.h"
#include "base/registry.h"
#include "base/text.h"
#include "integration/registry.h"
#include "payload/catalog.h"

#define VORN_SHELL_EXTENSION_CLSID "{7A31C2E4-5B09-4D8F-9E62-A1C3F0B8D754}"
#define VORN_SERVER_KEY "CLSID\\" VORN_SHELL_EXTENSION_CLSID "\\InProcServer32"
#define VORN_UNINSTALL_KEY "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vorn"

static const char kMachineClasses[] = "Software\\Classes";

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

// One registry value, below the root its table is written to. In the rows
// of a file type, "%s" in the key stands for the extension.
struct RegistryRow {
    const char *key;
    const char *valueName;  // "" for the key's default value
    const char *text;       // REG_SZ; nullptr for a number
    const DWORD *number = nullptr;  // REG_DWORD
};

// Below the machine's classes, for every extension whose association does
// not work.
static constexpr RegistryRow kFileTypeRows[] = {
    {".%s", "", ClassName},
    {".%s", "Content Type", "application/x-vorn"},
    {"Vorn_ext_%s", "", "Vorn file"},
    {"Vorn_ext_%s\\DefaultIcon", "", IconPath},
    {"Vorn_ext_%s\\shell\\open\\command", "", OpenCommand},
    {"Vorn_ext_%s\\shellex\\DropHandler", "", VORN_SHELL_EXTENSION_CLSID},
};

// Below the machine's classes, on every run, after the file types.
static constexpr RegistryRow kShellExtensionRows[] = {
    {"*\\shellex\\ContextMenuHandlers\\Vorn", "", VORN_SHELL_EXTENSION_CLSID},
    {"CLSID\\" VORN_SHELL_EXTENSION_CLSID, "", "Vorn Shell Extension"},
    {VORN_SERVER_KEY, "", ServerPath},
    {VORN_SERVER_KEY, "ThreadingModel", "Apartment"},
    {"Drive\\shellex\\DragDropHandlers\\Vorn", "", VORN_SHELL_EXTENSION_CLSID},
    {"Folder\\shellex\\ContextMenuHandlers\\Vorn", "", VORN_SHELL_EXTENSION_CLSID},
    {"Folder\\shellex\\DragDropHandlers\\Vorn", "", VORN_SHELL_EXTENSION_CLSID},
};

// Below the machine root, on every run: the shell's approval of the
// extension, ...
static constexpr RegistryRow kApprovalRows[] = {
    {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved", VORN_SHELL_EXTENSION_CLSID,
     "Vorn Shell Extension"},
};

// ... and last the Apps & Features entry, on every Windows. Its uninstall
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

template <size_t count>
constexpr int CountOf(const RegistryRow (&)[count])
{
    return count;
}
const int kFileTypeRowCount = CountOf(kFileTypeRows);
const int kShellExtensionRowCount = CountOf(kShellExtensionRows) + CountOf(kApprovalRows);
const int kUninstallEntryRowCount = CountOf(kUninstallEntryRows);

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
static_assert(KeysFit(kFileTypeRows) && KeysFit(kShellExtensionRows) && KeysFit(kApprovalRows) &&
                  KeysFit(kUninstallEntryRows),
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

// Writes `count` rows below `root`; returns how many of them failed.
static int WriteRows(HKEY root, const RegistryRow *rows, int count, const char *extension = nullptr)
{
    int failed = 0;
    for (const RegistryRow *row = rows; row < rows + count; ++row) {
        char key[MAX_PATH];
        wsprintfA(key, row->key, extension);
        const bool written = row->text ? row->text[0] && WriteRegistryString(root, key, row->valueName, row->text)
                                       : WriteRegistryValue(root, key, row->valueName, REG_DWORD, row->number,
                                                            sizeof *row->number);
        failed += CountFailure(written, key, row->valueName);
    }
    return failed;
}

// True when the extension's default value names another program's class
// whose key has a default value of its own, however long: that working
// association is left alone. The product's own class (ClassName, formed for
// `extension`) is written again, so that its icon and open command follow
// the directory of this run.
static bool HasWorkingAssociation(HKEY classes, const char *extension)
{
    char extensionKey[sizeof "." + kLongestExtension];
    wsprintfA(extensionKey, ".%s", extension);
    char className[MAX_PATH];
    // One byte short of the buffer, for the NUL that a stored name may lack.
    DWORD size = sizeof className - 1;
    if (!ReadRegistryValue(classes, extensionKey, "", nullptr, className, &size))
        return false;
    className[size] = '\0';
    size_t at = 0;
    while (className[at] && className[at] == ClassName[at])
        ++at;
    if (className[at] == ClassName[at])
        return false;
    size = 0;
    return ReadRegistryValue(classes, className, "", nullptr, nullptr, &size);
}

static bool IsOlderTwoX(const Version &installed, WORD belowMinor)
{
    return installed.major == 2 && installed.minor < belowMinor;
}

// The per-user options, two bytes of the product's own. A value of any other
// length is not as the product left it: its first two bytes become the
// defaults 0x4F 0xFD, and what a longer one holds beyond them (another
// program's) is kept, read whole into a block of its own size. Bit 0x40 of
// the second byte is set after a 2.x below 2.8.
static void UpdateOptions(HKEY user, const Version &installed)
{
    static const char kOptionsKey[] = "SOFTWARE\\Gorbel\\Vorn";
    DWORD size = 0;
    if (!ReadRegistryValue(user, kOptionsKey, "options", nullptr, nullptr, &size))
        size = 0;  // missing
    BYTE twoBytes[2];
    BYTE *options = size > 2 ? static_cast<BYTE *>(HeapAllocZeroed(nullptr, 1, size)) : twoBytes;
    if (!options) {
        // Left as it is rather than cut short.
        CountFailure(false, kOptionsKey, "options");
        return;
    }
    DWORD length = size > 2 ? size : 2;
    if (!size || !ReadRegistryValue(user, kOptionsKey, "options", nullptr, options, &length))
        length = 0;
    if (length != 2) {
        options[0] = 0x4F;
        options[1] = 0xFD;
        if (length < 2)
            length = 2;
    }
    if (IsOlderTwoX(installed, 8))
        options[1] |= 0x40;
    CountFailure(WriteRegistryValue(user, kOptionsKey, "options", REG_BINARY, options, length), kOptionsKey,
                 "options");
    if (options != twoBytes)
        HeapRelease(nullptr, options);
}

// The machine's own classes. On NT, HKEY_CLASSES_ROOT is a merged view in
// which the user's own Software\Classes comes first: any unprivileged program
// could put a key there that takes the writes meant for the machine, or that
// makes an extension look associated when the machine has no such entry. On
// Windows 9x the key is HKEY_CLASSES_ROOT itself. Opened for reading only
// when writing is refused, so that the checks still see the machine's
// entries and the refused writes are counted; nullptr when it cannot be
// opened at all, and then every read and write through it fails.
static HKEY OpenMachineClasses(HKEY machine)
{
    // A new user profile may have no Software\Classes of its own yet.
    const HKEY classes = CreateRegistryKey(machine, kMachineClasses, KEY_READ | KEY_WRITE);
    return classes ? classes : OpenRegistryKey(machine, kMachineClasses, KEY_READ);
}

bool ReadRegisteredShellExtension(HKEY root, DWORD *type, char *path, DWORD *size)
{
    const HKEY classes = OpenRegistryKey(root, kMachineClasses, KEY_READ);
    const bool read = ReadRegistryValue(classes, VORN_SERVER_KEY, "", type, path, size);
    CloseRegistryKey(classes);
    return read;
}

int RegisterShellIntegration(HKEY machine, HKEY user, const char *directory, const Version &installed)
{
    FormInstalledTexts(directory);
    const HKEY classes = OpenMachineClasses(machine);

    // 2.x before 2.9 used the class "vnfile"; with it gone, an extension that
    // still names it fails the check below and gets the new class.
    if (IsOlderTwoX(installed, 9))
        DeleteRegistryTree(classes, "vnfile");

    int rows = kShellExtensionRowCount + kUninstallEntryRowCount;
    int failed = 0;
    for (const FormatModule &module : FormatModuleTable) {
        wsprintfA(ClassName, "Vorn_ext_%s", module.extension);
        if (HasWorkingAssociation(classes, module.extension))
            continue;
        rows += kFileTypeRowCount;
        failed += WriteRows(classes, kFileTypeRows, kFileTypeRowCount, module.extension);
    }
    failed += WriteRows(classes, kShellExtensionRows, CountOf(kShellExtensionRows));
    CloseRegistryKey(classes);
    failed += WriteRows(machine, kApprovalRows, CountOf(kApprovalRows));
    const int entryFailed = WriteRows(machine, kUninstallEntryRows, kUninstallEntryRowCount);
    failed += entryFailed;
    Log("Registry rows written: %i of %i", rows - failed, rows);
    Log("Apps & Features entry %s", entryFailed ? "incomplete" : "written");

    UpdateOptions(user, installed);
    // Every user's Explorer shows the new icons and menu entries without a
    // restart: the shell rereads the associations when told they changed.
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return failed;
}
