// The file types, the shell extension's registration and the per-user
// options value, as the real installer leaves them in the registry after a
// run driven through its windows.
#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/driver.h"

namespace {

using namespace vorn_test;

const std::string kClsid = kShellExtensionClsid;
const std::string kServerKey = "CLSID\\" + kClsid + "\\InProcServer32";
const char kApprovedKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";
const char kOptionsKey[] = "SOFTWARE\\Gorbel\\Vorn";
const std::vector<BYTE> kDefaultOptions = {0x4F, 0xFD};

// ------------------------------------------------------------ expectations

struct Entry {
    HKEY root;
    std::string key;
    std::string name;  // "" = default value
    std::string data;
};

std::string RootName(HKEY root)
{
    return root == HKEY_CLASSES_ROOT ? "HKCR" : root == HKEY_LOCAL_MACHINE ? "HKLM" : "HKCU";
}

// The six entries of an extension ("vn", "pak") associated with the product installed at `prefix` ("...\").
std::vector<Entry> ExtensionEntries(const std::string &extension, const std::string &prefix)
{
    const std::string cls = "Vorn_ext_" + extension;
    return {
        {HKEY_CLASSES_ROOT, "." + extension, "", cls},
        {HKEY_CLASSES_ROOT, "." + extension, "Content Type", "application/x-vorn"},
        {HKEY_CLASSES_ROOT, cls, "", "Vorn file"},
        {HKEY_CLASSES_ROOT, cls + "\\DefaultIcon", "", prefix + "VornGui.exe,0"},
        {HKEY_CLASSES_ROOT, cls + "\\shell\\open\\command", "", "\"" + prefix + "VornGui.exe\" \"%1\""},
        {HKEY_CLASSES_ROOT, cls + "\\shellex\\DropHandler", "", kClsid},
    };
}

// The eight entries written on every run.
std::vector<Entry> FixedEntries(const std::string &prefix)
{
    return {
        {HKEY_CLASSES_ROOT, "*\\shellex\\ContextMenuHandlers\\Vorn", "", kClsid},
        {HKEY_CLASSES_ROOT, "CLSID\\" + kClsid, "", "Vorn Shell Extension"},
        {HKEY_CLASSES_ROOT, kServerKey, "", prefix + "VornShlx.dll"},
        {HKEY_CLASSES_ROOT, kServerKey, "ThreadingModel", "Apartment"},
        {HKEY_CLASSES_ROOT, "Drive\\shellex\\DragDropHandlers\\Vorn", "", kClsid},
        {HKEY_CLASSES_ROOT, "Folder\\shellex\\ContextMenuHandlers\\Vorn", "", kClsid},
        {HKEY_CLASSES_ROOT, "Folder\\shellex\\DragDropHandlers\\Vorn", "", kClsid},
        {HKEY_LOCAL_MACHINE, kApprovedKey, kClsid, "Vorn Shell Extension"},
    };
}

// The entry is there as a REG_SZ holding exactly its text and the terminating NUL.
::testing::AssertionResult HasEntry(const Entry &entry)
{
    const RegistryValue value = ReadRegistryValue(entry.root, entry.key, entry.name);
    const std::string where = RootName(entry.root) + "\\" + entry.key + " [" + entry.name + "]";
    if (!value.found)
        return ::testing::AssertionFailure() << where << " is missing";
    const std::string stored(value.data.begin(), value.data.end());
    if (value.type != REG_SZ || stored != entry.data + std::string(1, '\0'))
        return ::testing::AssertionFailure() << where << " holds \"" << value.AsString() << "\" (type " << value.type
                                             << ", " << value.data.size() << " bytes), expected REG_SZ \""
                                             << entry.data << "\"";
    return ::testing::AssertionSuccess();
}

void ExpectEntries(const std::vector<Entry> &entries)
{
    for (const Entry &entry : entries)
        EXPECT_TRUE(HasEntry(entry));
}

// The per-user options value holds exactly `bytes` as REG_BINARY.
::testing::AssertionResult HasOptions(const std::vector<BYTE> &bytes)
{
    const RegistryValue value = ReadRegistryValue(HKEY_CURRENT_USER, kOptionsKey, "options");
    if (!value.found)
        return ::testing::AssertionFailure() << "\"options\" is missing";
    if (value.type != REG_BINARY || value.data != bytes) {
        ::testing::AssertionResult failure = ::testing::AssertionFailure();
        failure << "\"options\" is of type " << value.type << " with bytes";
        for (BYTE b : value.data)
            failure << " " << std::hex << static_cast<int>(b);
        return failure;
    }
    return ::testing::AssertionSuccess();
}

std::string Bytes(const char *text, size_t size) { return std::string(text, size); }

void PutValue(HKEY root, const std::string &key, const std::string &name, DWORD type, const std::string &bytes)
{
    ASSERT_TRUE(WriteRegistryValue(root, key, name, type, bytes.data(), static_cast<DWORD>(bytes.size())))
        << RootName(root) << "\\" << key << " [" << name << "]";
}

void PutString(const std::string &key, const std::string &name, const std::string &text)
{
    PutValue(HKEY_CLASSES_ROOT, key, name, REG_SZ, text + std::string(1, '\0'));
}

// ------------------------------------------------------------ running it

struct Outcome {
    std::string proposed;  // the directory the dialog proposed
    bool askedDirectoryExists = false;
    bool warned = false;  // the registry warning was shown (and answered with OK)
    MessageBoxContent warning;
    BoxIcon warningIcon = BoxIcon::None;
    HWND warningOwner = nullptr;
};

// Runs the installer from `workingDirectory`, types `typed` into the directory dialog, answers "Directory exists"
// with Yes, accepts the terms, records and confirms the registry warning if one comes, finishes without shortcuts
// and waits for the exit. False after failing the test.
bool Install(const std::string &typed, const std::string &workingDirectory, Outcome *outcome)
{
    InstallerRun run;
    if (!run.Start(workingDirectory))
        return false;
    outcome->proposed = ControlText(run.DirectoryDialog(), kIdDirectoryEdit);
    if (!run.ChooseDirectory(typed))
        return false;
    std::string caption;
    HWND window = WaitForAnyWindow(run.Pid(), {kDirectoryExistsCaption, kTermsCaption}, &caption);
    if (!window)
        return false;
    if (caption == kDirectoryExistsCaption) {
        outcome->askedDirectoryExists = true;
        ClickButton(window, IDYES);
        if (!WaitForWindowGone(window))
            return false;
    }
    if (!run.AcceptTerms())
        return false;

    window = WaitForAnyWindow(run.Pid(), {kErrorCaption, kFinishCaption}, &caption);
    if (!window)
        return false;
    if (caption == kErrorCaption) {
        outcome->warned = true;
        outcome->warning = ReadMessageBox(window);
        outcome->warningIcon = MessageBoxIcon(window);
        outcome->warningOwner = GetWindow(window, GW_OWNER);
        ClickButton(window, IDOK);
        if (!WaitForWindowGone(window))
            return false;
    }
    if (!run.Finish(false, false, false))
        return false;
    const DWORD code = run.WaitForExit();
    EXPECT_EQ(0u, code) << "exit code of the installer";
    return code == 0;
}

// An installation that must show no warning.
bool InstallQuietly(const std::string &typed, const std::string &workingDirectory)
{
    Outcome outcome;
    if (!Install(typed, workingDirectory, &outcome))
        return false;
    EXPECT_FALSE(outcome.warned) << "unexpected warning: " << outcome.warning.text;
    return !outcome.warned;
}

// ------------------------------------------------------------ an installed copy

// Leaves in `directory` what an installed copy of version major.minor would: its main program (the build's, with
// the fixed version information changed) and the shell extension's registered path.
void PlantInstalledCopy(const std::string &directory, WORD major, WORD minor)
{
    CreateDirectoryA(directory.c_str(), nullptr);
    ASSERT_TRUE(PlaceMainProgram(JoinPath(directory, "VornGui.exe"), major, minor));
    ASSERT_TRUE(RegisterShellExtension(JoinPath(directory, "VornShlx.dll")));
}

// ------------------------------------------------------------ volatile keys

// Creates `key` below HKCR as a volatile key (its missing parents as ordinary keys), so that the system refuses
// every non-volatile key below it; deletes it again when destroyed (a volatile key would otherwise stay until the
// session ends and spoil the tests after this one).
class VolatileKey {
public:
    explicit VolatileKey(const std::string &key) : key_(key)
    {
        const size_t cut = key.rfind('\\');
        HKEY handle;
        if (cut != std::string::npos) {
            EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CLASSES_ROOT, key.substr(0, cut).c_str(), 0, nullptr,
                                                     REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &handle, nullptr));
            RegCloseKey(handle);
        }
        DWORD disposition = 0;
        EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                                                 KEY_ALL_ACCESS, nullptr, &handle, &disposition));
        EXPECT_EQ(static_cast<DWORD>(REG_CREATED_NEW_KEY), disposition) << key << " existed already";
        RegCloseKey(handle);
    }
    ~VolatileKey() { EXPECT_TRUE(DeleteRegistryTree(HKEY_CLASSES_ROOT, key_)) << key_; }
    VolatileKey(const VolatileKey &) = delete;
    VolatileKey &operator=(const VolatileKey &) = delete;

    // The system really refuses an ordinary key below this one.
    ::testing::AssertionResult RefusesOrdinaryChildren() const
    {
        HKEY handle;
        const LONG result = RegCreateKeyExA(HKEY_CLASSES_ROOT, (key_ + "\\probe").c_str(), 0, nullptr,
                                            REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &handle, nullptr);
        if (result == ERROR_SUCCESS) {
            RegCloseKey(handle);
            RegDeleteKeyA(HKEY_CLASSES_ROOT, (key_ + "\\probe").c_str());
            return ::testing::AssertionFailure() << "an ordinary key below the volatile " << key_ << " was made";
        }
        if (result != ERROR_CHILD_MUST_BE_VOLATILE)
            return ::testing::AssertionFailure() << "refused with " << result << ", not ERROR_CHILD_MUST_BE_VOLATILE";
        return ::testing::AssertionSuccess();
    }

private:
    std::string key_;
};

// ------------------------------------------------------------ a spare drive

// Maps a free drive letter to a directory of the host through Wine's mount manager, so that an installation can
// go to the root of a drive; unmaps it when destroyed.
class MappedDrive {
public:
    explicit MappedDrive(const std::string &directory)
    {
        using UnixNameFn = char *(CDECL *)(LPCWSTR);
        const auto unixName = reinterpret_cast<UnixNameFn>(
            reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
        if (!unixName) {
            ADD_FAILURE() << "not running under Wine: wine_get_unix_file_name is missing";
            return;
        }
        const std::wstring wide(directory.begin(), directory.end());
        char *const hostPath = unixName(wide.c_str());
        if (!hostPath) {
            ADD_FAILURE() << "no host path for " << directory;
            return;
        }
        const DWORD used = GetLogicalDrives();
        for (char c = 'R'; c <= 'Y' && !letter_; ++c)
            if (!(used & (1u << (c - 'A'))))
                letter_ = c;
        if (!letter_) {
            ADD_FAILURE() << "no free drive letter from R: to Y:";
        } else if (!Define(hostPath)) {
            ADD_FAILURE() << "the mount manager did not map " << letter_ << ": (error " << GetLastError() << ")";
            letter_ = 0;
        }
        HeapFree(GetProcessHeap(), 0, hostPath);
    }
    ~MappedDrive()
    {
        if (letter_) {
            EXPECT_TRUE(Define(nullptr)) << "cannot unmap " << letter_ << ":";
        }
    }
    MappedDrive(const MappedDrive &) = delete;
    MappedDrive &operator=(const MappedDrive &) = delete;

    bool IsMapped() const { return letter_ != 0; }
    std::string Root() const { return std::string(1, letter_) + ":\\"; }

private:
    // Wine's request to define (hostPath) or remove (nullptr) a drive.
    struct UnixDriveRequest {
        ULONG size;
        ULONG type;
        ULONG fsType;
        DWORD serial;
        ULONGLONG unixDevice;
        WCHAR letter;
        USHORT mountPointOffset;
        USHORT deviceOffset;
        USHORT labelOffset;
    };

    bool Define(const char *hostPath) const
    {
        const HANDLE manager = CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (manager == INVALID_HANDLE_VALUE)
            return false;
        std::vector<char> request(sizeof(UnixDriveRequest) + (hostPath ? strlen(hostPath) + 1 : 0));
        UnixDriveRequest header = {};
        header.size = static_cast<ULONG>(request.size());
        header.type = hostPath ? DRIVE_FIXED : DRIVE_NO_ROOT_DIR;
        header.letter = static_cast<WCHAR>(letter_ - 'A' + 'a');
        if (hostPath) {
            header.mountPointOffset = sizeof(UnixDriveRequest);
            strcpy(request.data() + sizeof(UnixDriveRequest), hostPath);
        }
        memcpy(request.data(), &header, sizeof header);
        const DWORD kDefineUnixDrive = CTL_CODE('m', 32, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);
        DWORD returned = 0;
        const BOOL ok = DeviceIoControl(manager, kDefineUnixDrive, request.data(), static_cast<DWORD>(request.size()),
                                        nullptr, 0, &returned, nullptr);
        CloseHandle(manager);
        return ok && (hostPath ? GetFileAttributesA(Root().c_str()) != INVALID_FILE_ATTRIBUTES
                               : GetFileAttributesA(Root().c_str()) == INVALID_FILE_ATTRIBUTES);
    }

    char letter_ = 0;
};

// ------------------------------------------------------------ the tests

// Classes of another product that tests put in the way.
const char *const kOtherClasses[] = {"OtherApp.vn", "OtherApp.pak"};

// Keys that tests put outside the installer's own.
const struct {
    HKEY root;
    const char *key;
} kOutsideKeys[] = {
    {HKEY_LOCAL_MACHINE, "Software\\VornSentinel"},
    {HKEY_CURRENT_USER, "Software\\Classes\\CLSID\\{7A31C2E4-5B09-4D8F-9E62-A1C3F0B8D754}"},
    {HKEY_CURRENT_USER, "Software\\Classes\\.vn"},
    {HKEY_CURRENT_USER, "Software\\Classes\\Vorn_ext_pak"},
    {HKEY_CLASSES_ROOT, "vnfile2"},
};

class Registration : public ::testing::Test {
protected:
    void SetUp() override { ResetInstallerState(); }
    void TearDown() override
    {
        ResetInstallerState();
        for (const char *cls : kOtherClasses)
            EXPECT_TRUE(DeleteRegistryTree(HKEY_CLASSES_ROOT, cls));
        for (const auto &outside : kOutsideKeys)
            EXPECT_TRUE(DeleteRegistryTree(outside.root, outside.key)) << outside.key;
    }

    ScratchDir scratch_;
};

// Every path is built from the install directory as the system names it once it is current: one backslash before
// the file name, whatever was typed.
TEST_F(Registration, FirstInstallationWritesTheTwentyEntriesAndTheDefaultOptions)
{
    const std::string driveHome = scratch_.Sub("drive");
    ASSERT_TRUE(CreateDirectoryA(driveHome.c_str(), nullptr));
    MappedDrive drive(driveHome);
    ASSERT_TRUE(drive.IsMapped());

    const struct {
        const char *what;
        std::string typed;
        std::string prefix;  // the directory part of every registered path
        bool exists;         // the directory is there before the run
    } cases[] = {
        {"a directory with a blank", scratch_.Sub("Sub Dir\\Vorn"), scratch_.Sub("Sub Dir\\Vorn\\"), false},
        {"a trailing backslash typed", scratch_.Sub("Vorn\\"), scratch_.Sub("Vorn\\"), false},
        {"a relative name typed", "Relative Vorn", scratch_.Sub("Relative Vorn\\"), false},
        {"a drive root", drive.Root(), drive.Root(), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ResetInstallerState();
        Outcome outcome;
        ASSERT_TRUE(Install(c.typed, scratch_.Path(), &outcome));
        EXPECT_FALSE(outcome.warned) << outcome.warning.text;
        EXPECT_EQ(c.exists, outcome.askedDirectoryExists);
        ExpectEntries(ExtensionEntries("vn", c.prefix));
        ExpectEntries(ExtensionEntries("pak", c.prefix));
        ExpectEntries(FixedEntries(c.prefix));
        EXPECT_TRUE(HasOptions(kDefaultOptions));
        EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, "vnfile"));
    }
    ResetInstallerState();
}

// An extension keeps a working association of another product (its class has a default value); without one it
// gets the product's class. The two extensions are judged one by one.
TEST_F(Registration, ExtensionWithAWorkingAssociationIsLeftAlone)
{
    enum class Kind {
        OtherClass,          // names a class key that has a default value
        NameWithoutNul,      // the same, the class name stored without its terminating NUL
        ClassWithoutDefault, // names a class key that has only a named value
        ClassMissing,        // names a class that has no key
        ExtensionNoDefault,  // the extension key has no default value
    };
    const struct {
        const char *what;
        Kind vn;
        Kind pak;
    } cases[] = {
        {"both taken by another product", Kind::OtherClass, Kind::OtherClass},
        {".vn taken, .pak names a missing class", Kind::OtherClass, Kind::ClassMissing},
        {".vn names a class without default, .pak taken", Kind::ClassWithoutDefault, Kind::OtherClass},
        {".vn taken by a name without NUL, .pak without default", Kind::NameWithoutNul, Kind::ExtensionNoDefault},
    };
    const std::string directory = scratch_.Sub("Vorn");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ResetInstallerState();
        ASSERT_TRUE(RemoveTree(directory));
        for (const auto &ext : {std::make_pair(std::string("vn"), c.vn), std::make_pair(std::string("pak"), c.pak)}) {
            const std::string key = "." + ext.first;
            const std::string cls = "OtherApp." + ext.first;
            switch (ext.second) {
            case Kind::OtherClass:
            case Kind::NameWithoutNul:
                PutValue(HKEY_CLASSES_ROOT, key, "", REG_SZ,
                         ext.second == Kind::OtherClass ? cls + std::string(1, '\0') : cls);
                PutString(cls, "", "Other document");
                PutString(cls + "\\shell\\open\\command", "", "other.exe \"%1\"");
                break;
            case Kind::ClassWithoutDefault:
                PutString(key, "", cls);
                PutString(cls, "FriendlyTypeName", "Other document");
                break;
            case Kind::ClassMissing:
                PutString(key, "", cls);
                break;
            case Kind::ExtensionNoDefault:
                PutString(key, "Content Type", "text/plain");
                break;
            }
        }
        const RegistryValue vnBefore = ReadRegistryValue(HKEY_CLASSES_ROOT, ".vn", "");
        const RegistryValue pakBefore = ReadRegistryValue(HKEY_CLASSES_ROOT, ".pak", "");

        ASSERT_TRUE(InstallQuietly(directory, scratch_.Path()));

        const std::string prefix = directory + "\\";
        for (const auto &ext : {std::make_pair(std::string("vn"), c.vn), std::make_pair(std::string("pak"), c.pak)}) {
            SCOPED_TRACE("." + ext.first);
            const std::string key = "." + ext.first;
            const std::string cls = "OtherApp." + ext.first;
            if (ext.second == Kind::OtherClass || ext.second == Kind::NameWithoutNul) {
                const RegistryValue &before = ext.first == "vn" ? vnBefore : pakBefore;
                const RegistryValue after = ReadRegistryValue(HKEY_CLASSES_ROOT, key, "");
                EXPECT_EQ(before.data, after.data) << "now names " << after.AsString();
                EXPECT_EQ(before.type, after.type);
                EXPECT_FALSE(ReadRegistryValue(HKEY_CLASSES_ROOT, key, "Content Type").found);
                EXPECT_TRUE(HasEntry({HKEY_CLASSES_ROOT, cls, "", "Other document"}));
                EXPECT_TRUE(HasEntry({HKEY_CLASSES_ROOT, cls + "\\shell\\open\\command", "", "other.exe \"%1\""}));
                EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, "Vorn_ext_" + ext.first));
            } else {
                ExpectEntries(ExtensionEntries(ext.first, prefix));
                if (ext.second == Kind::ClassWithoutDefault) {
                    EXPECT_TRUE(HasEntry({HKEY_CLASSES_ROOT, cls, "FriendlyTypeName", "Other document"}))
                        << "the other product's class is not the installer's to change";
                }
            }
        }
        ExpectEntries(FixedEntries(prefix));
        for (const char *cls : kOtherClasses)
            EXPECT_TRUE(DeleteRegistryTree(HKEY_CLASSES_ROOT, cls));
    }
    ResetInstallerState();
}

// Keys the system refuses to create make writes fail; the user is told once how many, and the installation goes
// on to the finish dialog with everything else written.
TEST_F(Registration, FailedWritesAreCountedInOneWarning)
{
    const struct {
        const char *what;
        std::vector<std::string> leftovers;      // empty keys of earlier runs, removed first
        std::vector<std::string> volatileKeys;
        int failed;
        std::vector<std::string> missing;        // keys the installer could not make
    } cases[] = {
        {"the class of .vn refuses subkeys", {}, {"Vorn_ext_vn"}, 3,
         {"Vorn_ext_vn\\DefaultIcon", "Vorn_ext_vn\\shell", "Vorn_ext_vn\\shellex"}},
        {"the drive handlers' parent refuses subkeys", {"Drive\\shellex\\DragDropHandlers", "Drive\\shellex"},
         {"Drive\\shellex"}, 1, {"Drive\\shellex\\DragDropHandlers"}},
        {"both classes and the server key refuse subkeys", {},
         {"Vorn_ext_vn", "Vorn_ext_pak", "CLSID\\" + kClsid},
         8,
         {"Vorn_ext_vn\\DefaultIcon", "Vorn_ext_pak\\shell", kServerKey}},
    };
    const std::string directory = scratch_.Sub("Vorn");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ResetInstallerState();
        ASSERT_TRUE(RemoveTree(directory));
        for (const std::string &key : c.leftovers)
            RegDeleteKeyA(HKEY_CLASSES_ROOT, key.c_str());  // only an empty key goes
        std::vector<std::unique_ptr<VolatileKey>> keys;
        for (const std::string &key : c.volatileKeys) {
            keys.push_back(std::make_unique<VolatileKey>(key));
            ASSERT_TRUE(keys.back()->RefusesOrdinaryChildren());
        }

        Outcome outcome;
        ASSERT_TRUE(Install(directory, scratch_.Path(), &outcome));

        ASSERT_TRUE(outcome.warned);
        EXPECT_EQ(kErrorCaption, outcome.warning.caption);
        EXPECT_EQ(std::to_string(c.failed) +
                      " registry writes failed since you probably don't\nhave access to that part of the "
                      "registry.\nNot all of Vorn's shell interaction will function correctly.",
                  outcome.warning.text);
        EXPECT_EQ(std::vector<int>{IDOK}, outcome.warning.ButtonIds());
        EXPECT_STREQ(ToString(BoxIcon::Warning), ToString(outcome.warningIcon));
        EXPECT_TRUE(outcome.warningOwner == nullptr) << "the warning has no owner window";
        for (const std::string &key : c.missing)
            EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, key)) << key;
        // What could be written was written, and the options come after the warning.
        EXPECT_TRUE(HasEntry({HKEY_CLASSES_ROOT, ".vn", "", "Vorn_ext_vn"}));
        EXPECT_TRUE(HasEntry({HKEY_CLASSES_ROOT, "Vorn_ext_vn", "", "Vorn file"}));
        EXPECT_TRUE(HasEntry({HKEY_CLASSES_ROOT, ".pak", "Content Type", "application/x-vorn"}));
        EXPECT_TRUE(HasEntry({HKEY_CLASSES_ROOT, "Folder\\shellex\\DragDropHandlers\\Vorn", "", kClsid}));
        EXPECT_TRUE(HasEntry({HKEY_LOCAL_MACHINE, kApprovedKey, kClsid, "Vorn Shell Extension"}));
        EXPECT_TRUE(HasOptions(kDefaultOptions));
    }
    ResetInstallerState();
}

// Over an installed copy: 2.x below 2.9 had the class "vnfile", which goes with all its subkeys, so that .vn,
// still naming it, gets the new class; below 2.8 bit 0x40 of the options' second byte is set.
TEST_F(Registration, UpgradeRemovesTheOldClassAndAdjustsTheOptions)
{
    const struct {
        const char *what;
        WORD major, minor;  // 0.0: no installed copy
        bool classRemoved;
        std::vector<BYTE> options;  // after the run; 0x12, 0x34 before
    } cases[] = {
        {"from 2.5", 2, 5, true, {0x12, 0x74}},
        {"from 2.8", 2, 8, true, {0x12, 0x34}},
        {"from 2.9", 2, 9, false, {0x12, 0x34}},
        {"from 1.5", 1, 5, false, {0x12, 0x34}},
        {"no installed copy", 0, 0, false, {0x12, 0x34}},
    };
    const std::string directory = scratch_.Sub("Vorn");
    const std::string oldPrefix = "C:\\Old Vorn\\";
    const std::vector<Entry> oldClass = {
        {HKEY_CLASSES_ROOT, "vnfile", "", "Vorn document"},
        {HKEY_CLASSES_ROOT, "vnfile\\DefaultIcon", "", oldPrefix + "VornGui.exe,1"},
        {HKEY_CLASSES_ROOT, "vnfile\\shell\\open\\command", "", oldPrefix + "VornGui.exe %1"},
        {HKEY_CLASSES_ROOT, "vnfile\\shellex\\DropHandler", "", kClsid},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ResetInstallerState();
        ASSERT_TRUE(RemoveTree(directory));
        for (const Entry &entry : oldClass)
            PutString(entry.key, entry.name, entry.data);
        PutString(".vn", "", "vnfile");
        PutValue(HKEY_CURRENT_USER, kOptionsKey, "options", REG_BINARY, Bytes("\x12\x34", 2));
        if (c.major) {
            ASSERT_NO_FATAL_FAILURE(PlantInstalledCopy(directory, c.major, c.minor));
        }

        Outcome outcome;
        ASSERT_TRUE(Install(directory, scratch_.Path(), &outcome));
        EXPECT_FALSE(outcome.warned) << outcome.warning.text;
        EXPECT_FALSE(outcome.askedDirectoryExists) << "an installed copy's directory is taken without asking";

        const std::string prefix = directory + "\\";
        if (c.classRemoved) {
            EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, "vnfile"));
            ExpectEntries(ExtensionEntries("vn", prefix));
        } else {
            ExpectEntries(oldClass);
            EXPECT_TRUE(HasEntry({HKEY_CLASSES_ROOT, ".vn", "", "vnfile"}));
            EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, "Vorn_ext_vn"));
        }
        ExpectEntries(ExtensionEntries("pak", prefix));
        ExpectEntries(FixedEntries(prefix));
        EXPECT_TRUE(HasOptions(c.options));
    }
    ResetInstallerState();
}

// "options" is kept when it is at most two bytes long, whatever its type, and always stored back as REG_BINARY.
TEST_F(Registration, OptionsValueIsKeptOrDefaultedByItsLength)
{
    const struct {
        const char *what;
        bool from25;  // over an installed 2.5, else a first installation
        DWORD type;
        std::string stored;
        std::vector<BYTE> after;
    } cases[] = {
        {"a 32-bit number", false, REG_DWORD, Bytes("\x44\x33\x22\x11", 4), kDefaultOptions},
        {"a 32-bit number, from 2.5", true, REG_DWORD, Bytes("\x44\x33\x22\x11", 4), kDefaultOptions},
        {"three bytes", false, REG_BINARY, Bytes("\x01\x02\x03", 3), kDefaultOptions},
        {"one byte", false, REG_BINARY, Bytes("\x05", 1), {0x05}},
        {"one byte, from 2.5", true, REG_BINARY, Bytes("\x05", 1), {0x05}},
        {"no bytes, from 2.5", true, REG_BINARY, "", {}},
        {"a one-character string", false, REG_SZ, Bytes("A", 2), {0x41, 0x00}},
        {"a one-character string, from 2.5", true, REG_SZ, Bytes("A", 2), {0x41, 0x40}},
    };
    const std::string directory = scratch_.Sub("Vorn");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ResetInstallerState();
        ASSERT_TRUE(RemoveTree(directory));
        PutValue(HKEY_CURRENT_USER, kOptionsKey, "options", c.type, c.stored);
        if (c.from25) {
            ASSERT_NO_FATAL_FAILURE(PlantInstalledCopy(directory, 2, 5));
        }

        ASSERT_TRUE(InstallQuietly(directory, scratch_.Path()));
        EXPECT_TRUE(HasOptions(c.after));
    }
    ResetInstallerState();
}

// After a complete run the associations pass the check: a second run writes only the eight fixed entries, so a
// change the user made to an association stays, and a changed fixed entry is put right.
TEST_F(Registration, SecondRunRewritesOnlyTheFixedEntries)
{
    const std::string directory = scratch_.Sub("Vorn");
    const std::string prefix = directory + "\\";
    ASSERT_TRUE(InstallQuietly(directory, scratch_.Path()));

    const std::vector<Entry> userChanges = {
        {HKEY_CLASSES_ROOT, "Vorn_ext_vn\\shell\\open\\command", "", "C:\\Tools\\view.exe \"%1\""},
        {HKEY_CLASSES_ROOT, ".pak", "Content Type", "application/x-other"},
        {HKEY_CLASSES_ROOT, "Vorn_ext_pak\\DefaultIcon", "", "C:\\Tools\\view.exe,3"},
    };
    for (const Entry &entry : userChanges)
        PutString(entry.key, entry.name, entry.data);
    EXPECT_TRUE(DeleteRegistryValue(HKEY_CLASSES_ROOT, "Vorn_ext_vn\\shellex\\DropHandler", ""));
    PutString("Folder\\shellex\\ContextMenuHandlers\\Vorn", "", "{00000000-0000-0000-0000-000000000000}");
    PutString(kServerKey, "ThreadingModel", "Both");
    EXPECT_TRUE(DeleteRegistryValue(HKEY_LOCAL_MACHINE, kApprovedKey, kClsid));
    EXPECT_TRUE(DeleteRegistryTree(HKEY_CLASSES_ROOT, "Drive\\shellex\\DragDropHandlers\\Vorn"));

    Outcome outcome;
    ASSERT_TRUE(Install(directory, scratch_.Path(), &outcome));
    EXPECT_EQ(directory, outcome.proposed) << "the installed copy's directory is proposed";
    EXPECT_FALSE(outcome.askedDirectoryExists);
    EXPECT_FALSE(outcome.warned) << outcome.warning.text;

    ExpectEntries(userChanges);
    EXPECT_FALSE(ReadRegistryValue(HKEY_CLASSES_ROOT, "Vorn_ext_vn\\shellex\\DropHandler", "").found);
    ExpectEntries(FixedEntries(prefix));
}

// ------------------------------------------------------------ untrusted keys

const char *const kSentinelKey = kOutsideKeys[0].key;  // HKLM: a tree outside the classes

// The old class "vnfile" of a 2.5 installation holds symbolic links: one back to itself (a loop) and one to a
// tree elsewhere in the machine. The removal deletes the links as links: the installation reaches its finish
// dialog and ends with exit code 0, the class is gone, and the tree the link pointed to is whole.
TEST_F(Registration, OldClassHoldingLinksGoesWithoutTouchingAnythingElse)
{
    const std::string directory = scratch_.Sub("Vorn");
    const std::string classes = "Software\\Classes\\";
    const std::vector<Entry> sentinel = {
        {HKEY_LOCAL_MACHINE, kSentinelKey, "", "keep"},
        {HKEY_LOCAL_MACHINE, std::string(kSentinelKey) + "\\shell\\open\\command", "", "keep too"},
        {HKEY_LOCAL_MACHINE, std::string(kSentinelKey) + "\\DefaultIcon", "icon", "and this"},
    };
    ASSERT_TRUE(DeleteRegistryTree(HKEY_LOCAL_MACHINE, kSentinelKey));
    for (const Entry &entry : sentinel)
        PutValue(entry.root, entry.key, entry.name, REG_SZ, entry.data + std::string(1, '\0'));
    PutString("vnfile", "", "Vorn document");
    PutString("vnfile\\shell\\open\\command", "", "C:\\Old Vorn\\VornGui.exe %1");
    PutString(".vn", "", "vnfile");
    ASSERT_TRUE(CreateRegistryLink(classes + "vnfile\\loop", classes + "vnfile"));
    ASSERT_TRUE(CreateRegistryLink(classes + "vnfile\\shell\\elsewhere", kSentinelKey));
    ASSERT_TRUE(RegistryKeyExists(HKEY_CLASSES_ROOT, "vnfile\\loop\\loop\\loop\\shell\\elsewhere\\DefaultIcon"))
        << "the links are followed when opened by name";
    ASSERT_NO_FATAL_FAILURE(PlantInstalledCopy(directory, 2, 5));

    Outcome outcome;
    ASSERT_TRUE(Install(directory, scratch_.Path(), &outcome));  // the finish dialog, and exit code 0
    EXPECT_FALSE(outcome.warned) << outcome.warning.text;

    EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, "vnfile"));
    ExpectEntries(sentinel);
    EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, std::string(kSentinelKey) + "\\shell\\open"));
    ExpectEntries(ExtensionEntries("vn", directory + "\\"));
}

// A per-user class registration (HKCU\Software\Classes, which NT's merged HKEY_CLASSES_ROOT would put first)
// names another directory holding a newer copy, and per-user keys of the product's own names exist: detection
// finds the machine-wide registration, and every write goes to the machine-wide classes, leaving the per-user
// keys as they were. (Wine's HKEY_CLASSES_ROOT shows the machine-wide keys only, so here this checks where the
// installer reads and writes, not the merge itself.)
TEST_F(Registration, PerUserClassesAreNeitherReadNorWritten)
{
    const std::string directory = scratch_.Sub("Vorn");
    const std::string elsewhere = scratch_.Sub("Elsewhere");
    const std::string userClasses = "Software\\Classes\\";
    const std::vector<Entry> perUser = {
        {HKEY_CURRENT_USER, userClasses + kServerKey, "", JoinPath(elsewhere, "VornShlx.dll")},
        {HKEY_CURRENT_USER, userClasses + "CLSID\\" + kClsid, "", "per-user"},
        {HKEY_CURRENT_USER, userClasses + ".vn", "", "PerUser.vn"},
        {HKEY_CURRENT_USER, userClasses + "Vorn_ext_pak", "", "per-user class"},
    };
    for (const Entry &entry : perUser)
        PutValue(entry.root, entry.key, entry.name, REG_SZ, entry.data + std::string(1, '\0'));
    ASSERT_TRUE(CreateDirectoryA(elsewhere.c_str(), nullptr));
    ASSERT_TRUE(PlaceMainProgram(JoinPath(elsewhere, "VornGui.exe"), 3, 0));  // would ask about a newer copy
    ASSERT_NO_FATAL_FAILURE(PlantInstalledCopy(directory, 2, 5));

    Outcome outcome;
    ASSERT_TRUE(Install(directory, scratch_.Path(), &outcome));
    EXPECT_EQ(directory, outcome.proposed) << "the machine-wide registration names the installed copy";
    EXPECT_FALSE(outcome.askedDirectoryExists);
    EXPECT_FALSE(outcome.warned) << outcome.warning.text;

    const std::string prefix = directory + "\\";
    ExpectEntries(ExtensionEntries("vn", prefix));
    ExpectEntries(ExtensionEntries("pak", prefix));
    ExpectEntries(FixedEntries(prefix));
    ExpectEntries(perUser);
    for (const char *key : {"Vorn_ext_vn", ".pak", "*\\shellex\\ContextMenuHandlers\\Vorn", "Folder\\shellex"})
        EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, userClasses + key)) << key;
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, userClasses + "Vorn_ext_pak\\DefaultIcon"));
    EXPECT_FALSE(ReadRegistryValue(HKEY_CURRENT_USER, userClasses + kServerKey, "ThreadingModel").found);
}

// On Windows 9x, which has no registry links and no option to open one, the old class goes through
// RegDeleteKeyA, every level of it, and a class beside it with a longer name stays.
TEST_F(Registration, OldClassGoesOnWindows9x)
{
    const std::string versionKey = "Software\\Wine\\AppDefaults\\vorn-2.9-setup.exe";
    const std::string directory = scratch_.Sub("Vorn");
    PutString("vnfile", "", "Vorn document");
    PutString("vnfile\\shell\\open\\command", "", "C:\\Old Vorn\\VornGui.exe %1");
    PutString("vnfile\\shellex\\DropHandler", "", kClsid);
    PutString(".vn", "", "vnfile");
    PutString("vnfile2\\shell", "", "not ours");
    ASSERT_NO_FATAL_FAILURE(PlantInstalledCopy(directory, 2, 5));
    ASSERT_TRUE(WriteRegistryString(HKEY_CURRENT_USER, versionKey, "Version", "win98"));

    const bool installed = InstallQuietly(directory, scratch_.Path());
    EXPECT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, versionKey));
    ASSERT_TRUE(installed);

    EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, "vnfile"));
    EXPECT_TRUE(HasEntry({HKEY_CLASSES_ROOT, "vnfile2\\shell", "", "not ours"}));
    ExpectEntries(ExtensionEntries("vn", directory + "\\"));
}

}  // namespace
