// The installer's registry helpers (base/registry.cpp and the tree deletion
// in integration/registry.cpp), called directly against a scratch key of the
// test's own, HKCU\Software\VornTest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/registry.h"
#include "integration/registry.h"
#include "support/driver.h"

namespace {

using namespace vorn_test;

const char kScratchKey[] = "Software\\VornTest";

std::string Under(const std::string &path) { return std::string(kScratchKey) + "\\" + path; }

class RegistryHelpers : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(TestRegDeleteTree(HKEY_CURRENT_USER, kScratchKey)); }
    void TearDown() override { EXPECT_TRUE(TestRegDeleteTree(HKEY_CURRENT_USER, kScratchKey)); }

    static void Put(const std::string &key, const std::string &name, DWORD type, const std::string &bytes)
    {
        ASSERT_TRUE(TestRegWrite(HKEY_CURRENT_USER, Under(key), name, type, bytes.data(),
                                                  static_cast<DWORD>(bytes.size())))
            << key << " " << name;
    }
};

TEST_F(RegistryHelpers, ReadAnswersWhetherTheValueExistsAndFits)
{
    Put("k", "text", REG_SZ, std::string("abc", 4));                   // 4 bytes with the NUL
    Put("k", "number", REG_DWORD, std::string("\x01\x02\x03\x04", 4));
    Put("k", "empty", REG_BINARY, "");
    Put("k", "", REG_SZ, std::string("dflt", 5));
    Put("k\\deeper", "text", REG_SZ, std::string("xy", 3));
    Put("nodefault", "named", REG_SZ, std::string("v", 2));

    const struct {
        const char *what;
        std::string key;
        const char *name;
        DWORD size;
        bool result;
        std::string data;  // the bytes read, when the result is true
        DWORD type;        // the type read, when the result is true
        bool untouched;    // the buffer stays as it was
    } cases[] = {
        {"key missing", "missing", "text", 260, false, "", REG_NONE, true},
        {"key below a missing level", "missing\\k", "", 260, false, "", REG_NONE, true},
        {"value missing", "k", "other", 260, false, "", REG_NONE, false},
        {"string fills the buffer exactly", "k", "text", 4, true, std::string("abc", 4), REG_SZ, false},
        {"string one byte larger than the buffer", "k", "text", 3, false, "", REG_NONE, false},
        {"string in a larger buffer", "k", "text", 260, true, std::string("abc", 4), REG_SZ, false},
        {"REG_DWORD that fits", "k", "number", 4, true, std::string("\x01\x02\x03\x04", 4), REG_DWORD, false},
        {"REG_DWORD one byte too big", "k", "number", 3, false, "", REG_NONE, false},
        {"empty REG_BINARY", "k", "empty", 0, true, "", REG_BINARY, false},
        {"default value by the name \"\"", "k", "", 260, true, std::string("dflt", 5), REG_SZ, false},
        {"key without a default value", "nodefault", "", 260, false, "", REG_NONE, false},
        {"two levels down", "k\\deeper", "text", 260, true, std::string("xy", 3), REG_SZ, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<char> buffer(300, '\x5A');
        DWORD size = c.size;
        DWORD type = REG_NONE;
        const bool result =
            ::ReadRegistryValue(HKEY_CURRENT_USER, Under(c.key).c_str(), c.name, &type, buffer.data(), &size);
        EXPECT_EQ(c.result, result);
        if (result) {
            EXPECT_EQ(c.data, std::string(buffer.data(), c.data.size()));
            EXPECT_EQ(c.data.size(), size) << "the length read";
            EXPECT_EQ(c.type, type);
        }
        // Nothing is written beyond the capacity the caller gave, nothing at all when the key is missing.
        const size_t kept = c.untouched ? 0 : c.size;
        EXPECT_EQ(std::string(buffer.size() - kept, '\x5A'), std::string(buffer.data() + kept, buffer.size() - kept));
    }
}

TEST_F(RegistryHelpers, WriteStoresANulTerminatedStringAndCreatesTheKeyPath)
{
    // An existing value of another type and a longer text, both replaced.
    Put("old", "v", REG_DWORD, std::string("\x01\x00\x00\x00", 4));
    Put("old", "", REG_SZ, std::string("a much longer previous text", 28));

    const struct {
        const char *what;
        std::string key;
        const char *name;
        const char *text;
    } cases[] = {
        {"no level of the path exists", "a\\b\\c", "v", "text"},
        {"empty text", "e", "v", ""},
        {"default value", "d", "", "the default"},
        {"replaces a REG_DWORD", "old", "v", "now text"},
        {"replaces a longer text", "old", "", "short"},
        {"text with blanks and a backslash", "p", "Path", "C:\\Program Files\\Vorn\\VornShlx.dll"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(::WriteRegistryString(HKEY_CURRENT_USER, Under(c.key).c_str(), c.name, c.text));
        const TestRegValue value = TestRegRead(HKEY_CURRENT_USER, Under(c.key), c.name);
        ASSERT_TRUE(value.found);
        EXPECT_EQ(static_cast<DWORD>(REG_SZ), value.type);
        const std::string text = c.text;
        EXPECT_EQ(std::vector<BYTE>(text.c_str(), text.c_str() + text.size() + 1), value.data);
    }
    EXPECT_TRUE(TestRegKeyExists(HKEY_CURRENT_USER, Under("a")));
    EXPECT_TRUE(TestRegKeyExists(HKEY_CURRENT_USER, Under("a\\b")));
}

// The system refuses a non-volatile key below a volatile one: a real refusal
// that the writer must report.
TEST_F(RegistryHelpers, WriteThatTheSystemRefusesFails)
{
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, Under("volatile").c_str(), 0, nullptr,
                                             REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    RegCloseKey(key);

    EXPECT_FALSE(::WriteRegistryString(HKEY_CURRENT_USER, Under("volatile\\child").c_str(), "v", "text"));
    EXPECT_FALSE(TestRegKeyExists(HKEY_CURRENT_USER, Under("volatile\\child")));
    // A value on the volatile key itself is allowed.
    EXPECT_TRUE(::WriteRegistryString(HKEY_CURRENT_USER, Under("volatile").c_str(), "v", "text"));
    EXPECT_EQ("text", TestRegRead(HKEY_CURRENT_USER, Under("volatile"), "v").AsString());
}

TEST_F(RegistryHelpers, TreeDeletionRemovesEveryLevelAndNothingBeside)
{
    for (const char *key : {"tree\\a\\b\\c", "tree\\a\\b2", "tree\\a2", "tree\\shell\\open\\command", "tree2\\x"})
        Put(key, "", REG_SZ, std::string("v", 2));
    Put("tree", "", REG_SZ, std::string("top", 4));

    ::DeleteRegistryTree(HKEY_CURRENT_USER, Under("tree").c_str());

    EXPECT_FALSE(TestRegKeyExists(HKEY_CURRENT_USER, Under("tree")));
    EXPECT_TRUE(TestRegKeyExists(HKEY_CURRENT_USER, Under("tree2\\x"))) << "a sibling with a longer name";
    // A missing key is no error.
    ::DeleteRegistryTree(HKEY_CURRENT_USER, Under("tree").c_str());
    EXPECT_TRUE(TestRegKeyExists(HKEY_CURRENT_USER, kScratchKey));
}


// ------------------------------------------------------------ symbolic links
// Tree deletion against symbolic links, in HKLM\Software\VornLinkTest (links
// name their target by its kernel path, \REGISTRY\MACHINE\...): a link inside
// the tree, or the tree's own key being one, is removed as a link; what it
// points to stays whole.
namespace links {

const std::string kBase = "Software\\VornLinkTest";
const std::string kTree = kBase + "\\tree";          // what gets deleted
const std::string kSentinel = kBase + "\\sentinel";  // must stay whole

std::string At(const std::string &path) { return kBase + "\\" + path; }

// The sentinel's keys and their default values.
const char *const kSentinelKeys[] = {"sentinel", "sentinel\\a", "sentinel\\a\\b", "sentinel\\c"};

class RegistryLinks : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestRegDeleteTree(HKEY_LOCAL_MACHINE, kBase));
        for (const char *key : kSentinelKeys)
            ASSERT_TRUE(TestRegWriteString(HKEY_LOCAL_MACHINE, At(key), "", key));
    }
    void TearDown() override { EXPECT_TRUE(TestRegDeleteTree(HKEY_LOCAL_MACHINE, kBase)); }

    static void ExpectSentinelWhole()
    {
        for (const char *key : kSentinelKeys)
            EXPECT_EQ(key, TestRegRead(HKEY_LOCAL_MACHINE, At(key), "").AsString()) << key;
    }
};

// Wine and the test's own helpers make links that are followed when opened by
// name: without that, the tests below would prove nothing.
TEST_F(RegistryLinks, AreFollowedWhenOpenedByName)
{
    ASSERT_TRUE(TestRegCreateLink(At("probe"), kSentinel));
    EXPECT_TRUE(TestRegIsLink(HKEY_LOCAL_MACHINE, At("probe")));
    EXPECT_EQ("sentinel\\a\\b", TestRegRead(HKEY_LOCAL_MACHINE, At("probe\\a\\b"), "").AsString());
    EXPECT_TRUE(TestRegDeleteTree(HKEY_LOCAL_MACHINE, At("probe")));
    ExpectSentinelWhole();
}

TEST_F(RegistryLinks, AreDeletedAsLinksNeverFollowed)
{
    const struct {
        const char *what;
        std::vector<std::string> keys;                                 // ordinary keys below kBase
        std::vector<std::pair<std::string, std::string>> links;       // link below kBase -> target below HKLM
        std::string deleted;                                           // the key handed to DeleteRegistryTree
    } cases[] = {
        {"a link back to the tree's top (a loop)", {"tree\\x\\y"}, {{"tree\\loop", kTree}}, "tree"},
        {"a loop deep down", {"tree\\x\\y"}, {{"tree\\x\\y\\up", kTree + "\\x"}}, "tree"},
        {"a link to another tree", {"tree\\x"}, {{"tree\\x\\away", kSentinel}}, "tree"},
        {"a link to a key that does not exist", {"tree"}, {{"tree\\nowhere", kBase + "\\missing"}}, "tree"},
        {"the tree's own key is a link", {}, {{"tree", kSentinel}}, "tree"},
        {"all at once", {"tree\\x\\y\\z"},
         {{"tree\\loop", kTree}, {"tree\\x\\away", kSentinel}, {"tree\\x\\y\\z\\a", kSentinel + "\\a"}}, "tree"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string &key : c.keys)
            ASSERT_TRUE(TestRegWriteString(HKEY_LOCAL_MACHINE, At(key), "", "v"));
        for (const auto &link : c.links)
            ASSERT_TRUE(TestRegCreateLink(At(link.first), link.second)) << link.first;

        ::DeleteRegistryTree(HKEY_LOCAL_MACHINE, At(c.deleted).c_str());

        EXPECT_FALSE(TestRegKeyExists(HKEY_LOCAL_MACHINE, At(c.deleted)));
        EXPECT_FALSE(TestRegIsLink(HKEY_LOCAL_MACHINE, At(c.deleted)));
        ExpectSentinelWhole();
        ASSERT_TRUE(TestRegDeleteTree(HKEY_LOCAL_MACHINE, At(c.deleted)));
    }
}

// The descent stops at 32 levels, the tree's own key counting as the first:
// a chain that deep goes whole, one level more stays whole (only a key
// without subkeys can go), and nothing beside the chain is touched.
TEST_F(RegistryLinks, DescentStopsAtThirtyTwoLevels)
{
    const struct {
        int levels;
        bool deleted;
    } cases[] = {{32, true}, {33, false}, {40, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.levels) + " levels");
        std::string deepest = "tree";
        for (int level = 2; level <= c.levels; ++level)
            deepest += "\\k";
        ASSERT_TRUE(TestRegWriteString(HKEY_LOCAL_MACHINE, At(deepest), "", "v"));

        ::DeleteRegistryTree(HKEY_LOCAL_MACHINE, kTree.c_str());

        EXPECT_EQ(!c.deleted, TestRegKeyExists(HKEY_LOCAL_MACHINE, kTree));
        EXPECT_EQ(!c.deleted, TestRegKeyExists(HKEY_LOCAL_MACHINE, At(deepest)));
        ExpectSentinelWhole();
        ASSERT_TRUE(TestRegDeleteTree(HKEY_LOCAL_MACHINE, kTree));
    }
}

}  // namespace links

}  // namespace
