// The registration called directly, below scratch keys that stand in for the
// machine and the user (HKCU\Software\VornRowsTest\Machine and ...\User): each
// row with its value, each count of failures with the log's lines, the check
// for another program's association, the old class and the options value. No
// installer runs; the counts come from the registration's own row tables.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/heap.h"
#include "base/log.h"
#include "base/path.h"
#include "integration/shell_registration.h"
#include "registration/entries.h"
#include "support/driver.h"

namespace {

using namespace vorn_test;

const char kScratchKey[] = "Software\\VornRowsTest";  // below HKCU
const std::string kClasses = "Software\\Classes\\";
const Version kNoCopy = {0, 0, 0};

// How many rows a run writes when `associated` extensions get the product's file type.
int RowsWritten(int associated)
{
    return associated * kFileTypeRowCount + kShellExtensionRowCount + kUninstallEntryRowCount;
}

// `entries` where the registration puts them when given these roots: the machine's classes and the machine's own
// keys below `machine`, the user's below `user`.
std::vector<RegistryEntry> Below(HKEY machine, HKEY user, std::vector<RegistryEntry> entries)
{
    for (RegistryEntry &entry : entries) {
        if (entry.root == HKEY_CLASSES_ROOT)
            entry.key = kClasses + entry.key;
        entry.root = entry.root == HKEY_CURRENT_USER ? user : machine;
    }
    return entries;
}

std::vector<RegistryEntry> Join(std::vector<std::vector<RegistryEntry>> parts)
{
    std::vector<RegistryEntry> all;
    for (const std::vector<RegistryEntry> &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Every row a first run writes for the product at `prefix` ("...\"), as the registry keeps them by root.
std::vector<RegistryEntry> EveryRow(const std::string &prefix)
{
    return Join({ExtensionEntries("vn", prefix), ExtensionEntries("pak", prefix), FixedEntries(prefix),
                 UninstallEntries(prefix)});
}

DWORD ValueCount(HKEY root, const std::string &key)
{
    HKEY handle;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return 0;
    DWORD values = 0;
    RegQueryInfoKeyA(handle, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(handle);
    return values;
}

// The log's line for a row that failed: its key as it lies below its root (the machine's classes for a class's
// key) and its value name.
std::string FailureLine(const RegistryEntry &entry)
{
    return "Registry value not written: " + entry.key + " [" + entry.name + "]";
}

std::string CountLine(int written, int rows)
{
    return "Registry rows written: " + std::to_string(written) + " of " + std::to_string(rows);
}

std::string EntryLine(bool whole)
{
    return std::string("Apps & Features entry ") + (whole ? "written" : "incomplete");
}

class RegistrationRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareHeap();  // as the installer does first: the registration allocates from it
        ResetInstallerState();
        ASSERT_TRUE(TestRegDeleteTree(HKEY_CURRENT_USER, kScratchKey));
        machine_ = CreateScratch("Machine");
        user_ = CreateScratch("User");
        ASSERT_TRUE(machine_ && user_);
        ASSERT_NO_FATAL_FAILURE(ResetMachine());
        logFile_ = CreateFileA(logPath_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, logFile_);
        StartLog(logFile_);
    }

    void TearDown() override
    {
        StartLog(nullptr);
        if (logFile_ != INVALID_HANDLE_VALUE)
            CloseHandle(logFile_);
        for (HKEY key : {machine_, user_})
            if (key)
                RegCloseKey(key);
        EXPECT_TRUE(TestRegDeleteTree(HKEY_CURRENT_USER, kScratchKey));
        // Nothing went to the real machine or user.
        EXPECT_FALSE(TestRegKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
        EXPECT_FALSE(TestRegKeyExists(HKEY_CLASSES_ROOT, kShellExtensionKey));
        EXPECT_FALSE(TestRegKeyExists(HKEY_CURRENT_USER, kOptionsKey));
        ResetInstallerState();
    }

    static HKEY CreateScratch(const std::string &name)
    {
        HKEY key = nullptr;
        EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(kScratchKey) + "\\" + name).c_str(),
                                                 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                                                 nullptr));
        return key;
    }

    // Runs the registration below `machine` and `user`; returns how many rows failed, and the lines it logged,
    // without their times, in `log`.
    int Register(HKEY machine, HKEY user, const std::string &directory, const Version &installed,
                 std::vector<std::string> *log)
    {
        const int failed = RegisterShellIntegration(machine, user, directory.c_str(), installed);
        std::vector<unsigned char> bytes;
        EXPECT_TRUE(ReadFileBytes(logPath_, &bytes));
        const std::string text(bytes.begin() + std::min(logRead_, bytes.size()), bytes.end());
        logRead_ = bytes.size();
        *log = InstallerLogLines(text);
        return failed;
    }

    // The same below the scratch roots.
    int Register(const std::string &directory, const Version &installed, std::vector<std::string> *log)
    {
        return Register(machine_, user_, directory, installed, log);
    }

    // The scratch machine as a machine is before the first installation: with its classes and nothing else.
    void ResetMachine()
    {
        ASSERT_TRUE(TestRegDeleteTree(machine_, "Software"));
        HKEY classes;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(machine_, "Software\\Classes", 0, nullptr, REG_OPTION_NON_VOLATILE,
                                                 KEY_ALL_ACCESS, nullptr, &classes, nullptr));
        RegCloseKey(classes);
    }

    // A key below the machine root that refuses ordinary subkeys (its missing parents are made as ordinary keys).
    void MakeVolatile(const std::string &key)
    {
        HKEY handle;
        const size_t cut = key.rfind('\\');
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(machine_, key.substr(0, cut).c_str(), 0, nullptr,
                                                 REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &handle, nullptr));
        RegCloseKey(handle);
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(machine_, key.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                                                 KEY_ALL_ACCESS, nullptr, &handle, nullptr));
        RegCloseKey(handle);
        ASSERT_EQ(static_cast<LONG>(ERROR_CHILD_MUST_BE_VOLATILE),
                  RegCreateKeyExA(machine_, (key + "\\probe").c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, &handle, nullptr))
            << key << " takes ordinary subkeys";
    }

    void Put(HKEY root, const std::string &key, const std::string &name, DWORD type, const std::string &bytes)
    {
        ASSERT_TRUE(TestRegWrite(root, key, name, type, bytes.data(), static_cast<DWORD>(bytes.size())))
            << key << " [" << name << "]";
    }

    ScratchDir scratch_;
    const std::string logPath_ = scratch_.Sub("registration.log");
    HANDLE logFile_ = INVALID_HANDLE_VALUE;
    size_t logRead_ = 0;
    HKEY machine_ = nullptr;
    HKEY user_ = nullptr;
};

// Every row lands below the roots it is given, with the paths formed from the directory as given: one backslash
// before each file name, also at a drive root and at the longest directory the installer accepts.
TEST_F(RegistrationRows, EveryRowIsWrittenBelowTheRootsItIsGiven)
{
    // The lists the tests expect are as long as the product's tables, so that a row added to one is added to both.
    EXPECT_EQ(static_cast<size_t>(kFileTypeRowCount), ExtensionEntries("vn", "C:\\").size());
    EXPECT_EQ(static_cast<size_t>(kShellExtensionRowCount), FixedEntries("C:\\").size());
    EXPECT_EQ(static_cast<size_t>(kUninstallEntryRowCount), UninstallEntries("C:\\").size());

    const std::string longest = "C:\\" + std::string(kLongestDirectory - 3, 'L');
    const struct {
        const char *what;
        std::string directory;  // as GetCurrentDirectoryA names it
        std::string prefix;     // the directory part of every path formed from it
    } cases[] = {
        {"a directory with blanks", "C:\\Program Files\\Vorn", "C:\\Program Files\\Vorn\\"},
        {"a drive root", "D:\\", "D:\\"},
        {"the longest directory", longest, longest + "\\"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(ResetMachine());
        std::vector<std::string> log;
        EXPECT_EQ(0, Register(c.directory, kNoCopy, &log));
        ExpectEntries(Below(machine_, user_, EveryRow(c.prefix)));
        EXPECT_EQ(static_cast<DWORD>(kUninstallEntryRowCount), ValueCount(machine_, kUninstallKey))
            << "the Apps & Features entry holds its rows and nothing else";
        EXPECT_TRUE(HasOptions(kDefaultOptions, user_));
        EXPECT_EQ((std::vector<std::string>{CountLine(RowsWritten(2), RowsWritten(2)), EntryLine(true)}), log);
    }
}

// A row that cannot be written is logged by its key and value name and counted, and every other row is written
// all the same. The failures expected are derived from the rows: those below a key that refuses subkeys, or those
// whose value is formed from a directory that is not known.
TEST_F(RegistrationRows, FailedRowsAreCountedAndLoggedAndTheRestWritten)
{
    const std::string prefix = "C:\\Vorn\\";
    const std::string marker = "C:\\Marker\\";  // stands for the directory in the rows formed from it
    const struct {
        const char *what;
        std::vector<std::string> refusing;  // keys below the machine root that refuse ordinary subkeys
        std::string directory;
        bool formedRowsFail;  // the rows formed from the directory fail
    } cases[] = {
        {"the class of .vn refuses subkeys", {kClasses + "Vorn_ext_vn"}, "C:\\Vorn", false},
        {"the Apps & Features entry's parent refuses subkeys",
         {"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"}, "C:\\Vorn", false},
        {"both classes and the server's parent refuse subkeys",
         {kClasses + "Vorn_ext_vn", kClasses + "Vorn_ext_pak", kClasses + kShellExtensionKey}, "C:\\Vorn", false},
        {"the directory is not known", {}, "", true},
        {"the directory is longer than a path", {}, "C:\\" + std::string(MAX_PATH, 'x'), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(ResetMachine());
        for (const std::string &key : c.refusing)
            ASSERT_NO_FATAL_FAILURE(MakeVolatile(key));

        std::vector<RegistryEntry> failing, written;
        std::vector<std::string> expected;
        const std::vector<RegistryEntry> plain = EveryRow(prefix);
        const std::vector<RegistryEntry> marked = EveryRow(marker);
        const std::vector<RegistryEntry> rows = Below(machine_, user_, plain);
        for (size_t i = 0; i < rows.size(); ++i) {
            const bool refused = std::any_of(c.refusing.begin(), c.refusing.end(), [&](const std::string &key) {
                return rows[i].key.rfind(key + "\\", 0) == 0;
            });
            const bool formed = marked[i].data.find("C:\\Marker") != std::string::npos;
            const bool fails = refused || (formed && c.formedRowsFail);
            (fails ? failing : written).push_back(rows[i]);
            if (fails)
                expected.push_back(FailureLine(plain[i]));
        }
        ASSERT_FALSE(failing.empty());
        const bool entryWhole = std::none_of(failing.begin(), failing.end(),
                                             [](const RegistryEntry &e) { return e.key == kUninstallKey; });

        std::vector<std::string> log;
        EXPECT_EQ(static_cast<int>(failing.size()), Register(c.directory, kNoCopy, &log));

        ExpectEntries(written);
        for (const RegistryEntry &entry : failing)
            EXPECT_FALSE(TestRegRead(entry.root, entry.key, entry.name).found) << FailureLine(entry);
        EXPECT_TRUE(HasOptions(kDefaultOptions, user_));
        const int all = RowsWritten(2);
        expected.push_back(CountLine(all - static_cast<int>(failing.size()), all));
        expected.push_back(EntryLine(entryWhole));
        EXPECT_EQ(expected, log);
    }
}

// A machine root that could not be opened fails every row; the options, below the user's root, are still written.
// The options are no row: a user's options that cannot be written are logged and not counted.
TEST_F(RegistrationRows, RootsThatCannotBeWrittenFailEveryRowTheyHold)
{
    std::vector<std::string> log;
    EXPECT_EQ(RowsWritten(2), Register(nullptr, user_, "C:\\Vorn", kNoCopy, &log));
    EXPECT_TRUE(HasOptions(kDefaultOptions, user_));
    ASSERT_EQ(static_cast<size_t>(RowsWritten(2) + 2), log.size());
    EXPECT_EQ(CountLine(0, RowsWritten(2)), log[log.size() - 2]);
    EXPECT_EQ(EntryLine(false), log.back());

    EXPECT_EQ(0, Register(machine_, nullptr, "C:\\Vorn", kNoCopy, &log));
    EXPECT_EQ((std::vector<std::string>{CountLine(RowsWritten(2), RowsWritten(2)), EntryLine(true),
                                        FailureLine({nullptr, kOptionsKey, "options", ""})}),
              log);
}

// An extension keeps another program's association when it names a class whose key has a default value, however
// long or short that value is; otherwise it gets the product's file type. Only .vn is planted; .pak is free.
TEST_F(RegistrationRows, AnotherProgramsWorkingAssociationIsKept)
{
    const std::string nul(1, '\0');
    const std::string command = "other.exe \"%1\"" + nul;
    const std::string longer(300, 'D');
    const struct {
        const char *what;
        std::string className;    // the bytes of .vn's default value
        bool classExists;         // the class key is there, with an open command
        bool described;           // the class has a default value ...
        std::string description;  // ... of these characters
        bool kept;
    } cases[] = {
        {"a description longer than 260 bytes", "OtherApp.vn" + nul, true, true, longer, true},
        {"an empty description", "OtherApp.vn" + nul, true, true, "", true},
        {"a class name stored without its NUL", "OtherApp.vn", true, true, "Other document", true},
        {"a class without a description", "OtherApp.vn" + nul, true, false, "", false},
        {"a class that does not exist", "OtherApp.vn" + nul, false, false, "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(ResetMachine());
        Put(machine_, kClasses + ".vn", "", REG_SZ, c.className);
        if (c.classExists)
            Put(machine_, kClasses + "OtherApp.vn\\shell\\open\\command", "", REG_SZ, command);
        if (c.described)
            Put(machine_, kClasses + "OtherApp.vn", "", REG_SZ, c.description + nul);
        const TestRegValue before = TestRegRead(machine_, kClasses + ".vn", "");

        std::vector<std::string> log;
        EXPECT_EQ(0, Register("C:\\Vorn", kNoCopy, &log));

        const std::vector<RegistryEntry> vn = Below(machine_, user_, ExtensionEntries("vn", "C:\\Vorn\\"));
        if (c.kept) {
            EXPECT_EQ(before.data, TestRegRead(machine_, kClasses + ".vn", "").data);
            EXPECT_FALSE(TestRegRead(machine_, kClasses + ".vn", "Content Type").found);
            EXPECT_FALSE(TestRegKeyExists(machine_, kClasses + "Vorn_ext_vn"));
        } else {
            ExpectEntries(vn);
        }
        ExpectEntries(Below(machine_, user_, ExtensionEntries("pak", "C:\\Vorn\\")));
        const int rows = RowsWritten(c.kept ? 1 : 2);
        EXPECT_EQ((std::vector<std::string>{CountLine(rows, rows), EntryLine(true)}), log);
    }
}

// 2.x below 2.9 had the class "vnfile": it goes, and .vn, still naming it, gets the product's file type. Any other
// installed version leaves it, and .vn with it.
TEST_F(RegistrationRows, OlderCopiesLoseTheirOldClass)
{
    const struct {
        const char *what;
        Version installed;
        bool removed;
    } cases[] = {
        {"from 2.5", {2, 5, 0}, true},  {"from 2.8", {2, 8, 0}, true},    {"from 2.9", {2, 9, 0}, false},
        {"from 2.130", {2, 130, 0}, false}, {"from 1.5", {1, 5, 0}, false}, {"from 3.0", {3, 0, 0}, false},
        {"no installed copy", kNoCopy, false},
    };
    const std::string nul(1, '\0');
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(ResetMachine());
        Put(machine_, kClasses + ".vn", "", REG_SZ, "vnfile" + nul);
        Put(machine_, kClasses + "vnfile", "", REG_SZ, "Vorn document" + nul);
        Put(machine_, kClasses + "vnfile\\shell\\open\\command", "", REG_SZ, "C:\\Old\\VornGui.exe %1" + nul);

        std::vector<std::string> log;
        EXPECT_EQ(0, Register("C:\\Vorn", c.installed, &log));

        EXPECT_EQ(!c.removed, TestRegKeyExists(machine_, kClasses + "vnfile"));
        if (c.removed)
            ExpectEntries(Below(machine_, user_, ExtensionEntries("vn", "C:\\Vorn\\")));
        else
            EXPECT_TRUE(HasEntry({machine_, kClasses + ".vn", "", "vnfile"}));
    }
}

// The options are two bytes of the product's own. Any other length is replaced by the defaults, and a longer
// value keeps what it holds beyond its second byte (another program's); bit 0x40 of the second byte is set after a
// 2.x below 2.8. Stored back as REG_BINARY whatever the type was.
TEST_F(RegistrationRows, OptionsKeepTwoBytesAndTakeTheDefaultsAtAnyOtherLength)
{
    const Version from25 = {2, 5, 0}, from27 = {2, 7, 0}, from28 = {2, 8, 0}, from15 = {1, 5, 0};
    const std::string longer(300, '\x77');
    std::vector<BYTE> longerAfter(longer.begin(), longer.end());
    longerAfter[0] = 0x4F;
    longerAfter[1] = 0xFD;
    const struct {
        const char *what;
        bool stored;  // the value is there before the run
        DWORD type;
        std::string bytes;
        Version installed;
        std::vector<BYTE> after;
    } cases[] = {
        {"missing", false, REG_NONE, "", kNoCopy, kDefaultOptions},
        {"no bytes", true, REG_BINARY, "", from25, kDefaultOptions},
        {"one byte", true, REG_BINARY, "\x05", kNoCopy, kDefaultOptions},
        {"one byte, from 2.5", true, REG_BINARY, "\x05", from25, kDefaultOptions},
        {"two bytes", true, REG_BINARY, "\x12\x34", kNoCopy, {0x12, 0x34}},
        {"two bytes, from 2.5", true, REG_BINARY, "\x12\x34", from25, {0x12, 0x74}},
        {"two bytes, from 2.7", true, REG_BINARY, "\x12\x34", from27, {0x12, 0x74}},
        {"two bytes, from 2.8", true, REG_BINARY, "\x12\x34", from28, {0x12, 0x34}},
        {"two bytes, from 1.5", true, REG_BINARY, "\x12\x34", from15, {0x12, 0x34}},
        {"a one-character string, from 2.5", true, REG_SZ, std::string("A", 2), from25, {0x41, 0x40}},
        {"three bytes", true, REG_BINARY, "\x01\x02\x03", kNoCopy, {0x4F, 0xFD, 0x03}},
        {"three bytes, from 2.5", true, REG_BINARY, "\x01\x02\x03", from25, {0x4F, 0xFD, 0x03}},
        {"a 32-bit number", true, REG_DWORD, "\x44\x33\x22\x11", kNoCopy, {0x4F, 0xFD, 0x22, 0x11}},
        {"300 bytes: every byte beyond the second kept", true, REG_BINARY, longer, kNoCopy, longerAfter},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(TestRegDeleteTree(user_, "SOFTWARE"));
        if (c.stored)
            Put(user_, kOptionsKey, "options", c.type, c.bytes);

        std::vector<std::string> log;
        EXPECT_EQ(0, Register("C:\\Vorn", c.installed, &log));
        EXPECT_TRUE(HasOptions(c.after, user_));
    }
}

}  // namespace
