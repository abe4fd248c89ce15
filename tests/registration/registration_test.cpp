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

#include "registration/entries.h"
#include "support/driver.h"

namespace {

using namespace vorn_test;

const std::string kClsid = kShellExtensionClsid;
const std::string kServerKey = kInProcServerKey;

// ------------------------------------------------------------ putting values in place

std::string Bytes(const char *text, size_t size) { return std::string(text, size); }

void PutValue(HKEY root, const std::string &key, const std::string &name, DWORD type, const std::string &bytes)
{
    ASSERT_TRUE(TestRegWrite(root, key, name, type, bytes.data(), static_cast<DWORD>(bytes.size())))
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
    const DWORD expected = outcome->warned ? 1603u : 0u;  // a row not written leaves it incomplete
    EXPECT_EQ(expected, code) << "exit code of the installer";
    return code == expected;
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
    ASSERT_TRUE(TestRegSetShellExtensionServer(JoinPath(directory, "VornShlx.dll")));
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
    ~VolatileKey() { EXPECT_TRUE(TestRegDeleteTree(HKEY_CLASSES_ROOT, key_)) << key_; }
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
            EXPECT_TRUE(TestRegDeleteTree(HKEY_CLASSES_ROOT, cls));
        for (const auto &outside : kOutsideKeys)
            EXPECT_TRUE(TestRegDeleteTree(outside.root, outside.key)) << outside.key;
    }

    ScratchDir scratch_;
};

// Every path is built from the install directory as the system names it once it is current: one backslash before
// the file name, whatever was typed.
TEST_F(Registration, FirstInstallationWritesEveryEntryAndTheDefaultOptions)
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
        ExpectEntries(UninstallEntries(c.prefix));
        EXPECT_TRUE(HasOptions(kDefaultOptions));
        EXPECT_FALSE(TestRegKeyExists(HKEY_CLASSES_ROOT, "vnfile"));
    }
    ResetInstallerState();
}

// An extension keeps a working association of another product (its class has a default value); without one it
// gets the product's class. The two extensions are judged one by one.
TEST_F(Registration, ExtensionWithAWorkingAssociationIsLeftAlone)
{
    // A value another product left below HKEY_CLASSES_ROOT, as stored (REG_SZ, NUL included or not).
    struct Planted {
        std::string key;
        std::string name;
        std::string bytes;
    };
    // What one extension holds before the run, and whether that association works (its class has a default
    // value), so that the installer leaves it alone; a broken one gets the product's entries, and only the
    // values on the extension's own key may change.
    struct ExtensionBefore {
        std::string extension;
        std::vector<Planted> planted;
        bool working;
    };
    const std::string nul(1, '\0');
    const std::string command = "other.exe \"%1\"" + nul;
    const struct {
        const char *what;
        std::vector<ExtensionBefore> extensions;
    } cases[] = {
        {"both taken by another product",
         {{"vn",
           {{".vn", "", "OtherApp.vn" + nul},
            {"OtherApp.vn", "", "Other document" + nul},
            {"OtherApp.vn\\shell\\open\\command", "", command}},
           true},
          {"pak",
           {{".pak", "", "OtherApp.pak" + nul},
            {"OtherApp.pak", "", "Other document" + nul},
            {"OtherApp.pak\\shell\\open\\command", "", command}},
           true}}},
        {".vn taken, .pak names a missing class",
         {{"vn",
           {{".vn", "", "OtherApp.vn" + nul},
            {"OtherApp.vn", "", "Other document" + nul},
            {"OtherApp.vn\\shell\\open\\command", "", command}},
           true},
          {"pak", {{".pak", "", "OtherApp.pak" + nul}}, false}}},
        {".vn names a class without default, .pak taken",
         {{"vn", {{".vn", "", "OtherApp.vn" + nul}, {"OtherApp.vn", "FriendlyTypeName", "Other document" + nul}}, false},
          {"pak",
           {{".pak", "", "OtherApp.pak" + nul},
            {"OtherApp.pak", "", "Other document" + nul},
            {"OtherApp.pak\\shell\\open\\command", "", command}},
           true}}},
        {".vn taken by a name without NUL, .pak without default",
         {{"vn",
           {{".vn", "", "OtherApp.vn"},
            {"OtherApp.vn", "", "Other document" + nul},
            {"OtherApp.vn\\shell\\open\\command", "", command}},
           true},
          {"pak", {{".pak", "Content Type", "text/plain" + nul}}, false}}},
    };
    const std::string directory = scratch_.Sub("Vorn");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ResetInstallerState();
        ASSERT_TRUE(RemoveTree(directory));
        // As the registry keeps them, to compare with afterwards.
        std::vector<TestRegValue> before;
        for (const ExtensionBefore &ext : c.extensions) {
            for (const Planted &value : ext.planted) {
                PutValue(HKEY_CLASSES_ROOT, value.key, value.name, REG_SZ, value.bytes);
                before.push_back(TestRegRead(HKEY_CLASSES_ROOT, value.key, value.name));
            }
        }

        ASSERT_TRUE(InstallQuietly(directory, scratch_.Path()));

        const std::string prefix = directory + "\\";
        size_t index = 0;
        for (const ExtensionBefore &ext : c.extensions) {
            SCOPED_TRACE("." + ext.extension);
            const std::string key = "." + ext.extension;
            if (ext.working) {
                EXPECT_FALSE(TestRegRead(HKEY_CLASSES_ROOT, key, "Content Type").found);
                EXPECT_FALSE(TestRegKeyExists(HKEY_CLASSES_ROOT, "Vorn_ext_" + ext.extension));
            } else {
                ExpectEntries(ExtensionEntries(ext.extension, prefix));
            }
            for (const Planted &value : ext.planted) {
                const TestRegValue &was = before[index++];
                if (!ext.working && value.key == key)
                    continue;  // the installer's to replace
                const TestRegValue after = TestRegRead(HKEY_CLASSES_ROOT, value.key, value.name);
                EXPECT_TRUE(after.found && after.data == was.data && after.type == was.type)
                    << value.key << " [" << value.name << "] now holds " << after.AsString()
                    << ": the other product's entries are not the installer's to change";
            }
        }
        ExpectEntries(FixedEntries(prefix));
        for (const char *cls : kOtherClasses)
            EXPECT_TRUE(TestRegDeleteTree(HKEY_CLASSES_ROOT, cls));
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
            EXPECT_FALSE(TestRegKeyExists(HKEY_CLASSES_ROOT, key)) << key;
        // What could be written was written, and the options come after the warning.
        EXPECT_TRUE(HasEntry({HKEY_CLASSES_ROOT, ".vn", "", "Vorn_ext_vn"}));
        EXPECT_TRUE(HasEntry({HKEY_CLASSES_ROOT, "Vorn_ext_vn", "", "Vorn file"}));
        EXPECT_TRUE(HasEntry({HKEY_CLASSES_ROOT, ".pak", "Content Type", "application/x-vorn"}));
        EXPECT_TRUE(HasEntry({HKEY_CLASSES_ROOT, "Folder\\shellex\\DragDropHandlers\\Vorn", "", kClsid}));
        EXPECT_TRUE(HasEntry({HKEY_LOCAL_MACHINE, kApprovedKey, kClsid, "Vorn Shell Extension"}));
        ExpectEntries(UninstallEntries(directory + "\\"));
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
    const std::vector<RegistryEntry> oldClass = {
        {HKEY_CLASSES_ROOT, "vnfile", "", "Vorn document"},
        {HKEY_CLASSES_ROOT, "vnfile\\DefaultIcon", "", oldPrefix + "VornGui.exe,1"},
        {HKEY_CLASSES_ROOT, "vnfile\\shell\\open\\command", "", oldPrefix + "VornGui.exe %1"},
        {HKEY_CLASSES_ROOT, "vnfile\\shellex\\DropHandler", "", kClsid},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ResetInstallerState();
        ASSERT_TRUE(RemoveTree(directory));
        for (const RegistryEntry &entry : oldClass)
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
            EXPECT_FALSE(TestRegKeyExists(HKEY_CLASSES_ROOT, "vnfile"));
            ExpectEntries(ExtensionEntries("vn", prefix));
        } else {
            ExpectEntries(oldClass);
            EXPECT_TRUE(HasEntry({HKEY_CLASSES_ROOT, ".vn", "", "vnfile"}));
            EXPECT_FALSE(TestRegKeyExists(HKEY_CLASSES_ROOT, "Vorn_ext_vn"));
        }
        ExpectEntries(ExtensionEntries("pak", prefix));
        ExpectEntries(FixedEntries(prefix));
        EXPECT_TRUE(HasOptions(c.options));
    }
    ResetInstallerState();
}

// "options" is kept when it is two bytes long, whatever its type; any other length takes the defaults in its
// first two bytes and keeps what a longer value holds beyond them. It is always stored back as REG_BINARY.
TEST_F(Registration, OptionsValueIsKeptOrDefaultedByItsLength)
{
    const struct {
        const char *what;
        bool from25;  // over an installed 2.5, else a first installation
        DWORD type;
        std::string stored;
        std::vector<BYTE> after;
    } cases[] = {
        {"a 32-bit number", false, REG_DWORD, Bytes("\x44\x33\x22\x11", 4), {0x4F, 0xFD, 0x22, 0x11}},
        {"a 32-bit number, from 2.5", true, REG_DWORD, Bytes("\x44\x33\x22\x11", 4), {0x4F, 0xFD, 0x22, 0x11}},
        {"three bytes", false, REG_BINARY, Bytes("\x01\x02\x03", 3), {0x4F, 0xFD, 0x03}},
        {"one byte", false, REG_BINARY, Bytes("\x05", 1), kDefaultOptions},
        {"one byte, from 2.5", true, REG_BINARY, Bytes("\x05", 1), kDefaultOptions},
        {"no bytes, from 2.5", true, REG_BINARY, "", kDefaultOptions},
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

// A second run over a complete one, which writes the fixed entries, the Apps & Features entry and the
// product's own file types again, is the second half of finish/install_journey_test.cpp.

// ------------------------------------------------------------ untrusted keys

const char *const kSentinelKey = kOutsideKeys[0].key;  // HKLM: a tree outside the classes

// The old class "vnfile" of a 2.5 installation holds symbolic links: one back to itself (a loop) and one to a
// tree elsewhere in the machine. The removal deletes the links as links: the installation reaches its finish
// dialog and ends with exit code 0, the class is gone, and the tree the link pointed to is whole.
TEST_F(Registration, OldClassHoldingLinksGoesWithoutTouchingAnythingElse)
{
    const std::string directory = scratch_.Sub("Vorn");
    const std::string classes = "Software\\Classes\\";
    const std::vector<RegistryEntry> sentinel = {
        {HKEY_LOCAL_MACHINE, kSentinelKey, "", "keep"},
        {HKEY_LOCAL_MACHINE, std::string(kSentinelKey) + "\\shell\\open\\command", "", "keep too"},
        {HKEY_LOCAL_MACHINE, std::string(kSentinelKey) + "\\DefaultIcon", "icon", "and this"},
    };
    ASSERT_TRUE(TestRegDeleteTree(HKEY_LOCAL_MACHINE, kSentinelKey));
    for (const RegistryEntry &entry : sentinel)
        PutValue(entry.root, entry.key, entry.name, REG_SZ, entry.data + std::string(1, '\0'));
    PutString("vnfile", "", "Vorn document");
    PutString("vnfile\\shell\\open\\command", "", "C:\\Old Vorn\\VornGui.exe %1");
    PutString(".vn", "", "vnfile");
    ASSERT_TRUE(TestRegCreateLink(classes + "vnfile\\loop", classes + "vnfile"));
    ASSERT_TRUE(TestRegCreateLink(classes + "vnfile\\shell\\elsewhere", kSentinelKey));
    ASSERT_TRUE(TestRegKeyExists(HKEY_CLASSES_ROOT, "vnfile\\loop\\loop\\loop\\shell\\elsewhere\\DefaultIcon"))
        << "the links are followed when opened by name";
    ASSERT_NO_FATAL_FAILURE(PlantInstalledCopy(directory, 2, 5));

    Outcome outcome;
    ASSERT_TRUE(Install(directory, scratch_.Path(), &outcome));  // the finish dialog, and exit code 0
    EXPECT_FALSE(outcome.warned) << outcome.warning.text;

    EXPECT_FALSE(TestRegKeyExists(HKEY_CLASSES_ROOT, "vnfile"));
    ExpectEntries(sentinel);
    EXPECT_TRUE(TestRegKeyExists(HKEY_LOCAL_MACHINE, std::string(kSentinelKey) + "\\shell\\open"));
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
    const std::vector<RegistryEntry> perUser = {
        {HKEY_CURRENT_USER, userClasses + kServerKey, "", JoinPath(elsewhere, "VornShlx.dll")},
        {HKEY_CURRENT_USER, userClasses + "CLSID\\" + kClsid, "", "per-user"},
        {HKEY_CURRENT_USER, userClasses + ".vn", "", "PerUser.vn"},
        {HKEY_CURRENT_USER, userClasses + "Vorn_ext_pak", "", "per-user class"},
    };
    for (const RegistryEntry &entry : perUser)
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
        EXPECT_FALSE(TestRegKeyExists(HKEY_CURRENT_USER, userClasses + key)) << key;
    EXPECT_FALSE(TestRegKeyExists(HKEY_CURRENT_USER, userClasses + "Vorn_ext_pak\\DefaultIcon"));
    EXPECT_FALSE(TestRegRead(HKEY_CURRENT_USER, userClasses + kServerKey, "ThreadingModel").found);
}

// On Windows 9x, which has no registry links and no option to open one, the old class goes through
// RegDeleteKeyA, every level of it, and a class beside it with a longer name stays.
TEST_F(Registration, OldClassGoesOnWindows9x)
{
    const std::string versionKey = kInstallerAppDefaultsKey;
    const std::string directory = scratch_.Sub("Vorn");
    PutString("vnfile", "", "Vorn document");
    PutString("vnfile\\shell\\open\\command", "", "C:\\Old Vorn\\VornGui.exe %1");
    PutString("vnfile\\shellex\\DropHandler", "", kClsid);
    PutString(".vn", "", "vnfile");
    PutString("vnfile2\\shell", "", "not ours");
    ASSERT_NO_FATAL_FAILURE(PlantInstalledCopy(directory, 2, 5));
    ASSERT_TRUE(TestRegWriteString(HKEY_CURRENT_USER, versionKey, "Version", "win98"));

    const bool installed = InstallQuietly(directory, scratch_.Path());
    EXPECT_TRUE(TestRegDeleteTree(HKEY_CURRENT_USER, versionKey));
    ASSERT_TRUE(installed);

    EXPECT_FALSE(TestRegKeyExists(HKEY_CLASSES_ROOT, "vnfile"));
    EXPECT_TRUE(HasEntry({HKEY_CLASSES_ROOT, "vnfile2\\shell", "", "not ours"}));
    ExpectEntries(ExtensionEntries("vn", directory + "\\"));
}

}  // namespace
