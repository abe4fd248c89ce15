// The install directory's owner and DACL, read back from the bytes the
// installer hands to the system, natively with the sanitizers: Wine keeps no
// security descriptor, so what Windows would enforce is checked here field
// by field, against the well-known SIDs and access masks of the Windows
// documentation.
#include "base/install_dir_acl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr InstallDirAcl::Bytes kBytes = InstallDirAcl::Build();

unsigned Word(const unsigned char *at)
{
    return at[0] | at[1] << 8;
}

unsigned long Long(const unsigned char *at)
{
    return Word(at) | static_cast<unsigned long>(Word(at + 2)) << 16;
}

// A SID in its string form, "S-1-5-32-544"; `*size` gets its length in bytes.
std::string SidText(const unsigned char *sid, size_t *size)
{
    unsigned long long authority = 0;
    for (int i = 2; i < 8; ++i)
        authority = authority << 8 | sid[i];
    std::string text = "S-" + std::to_string(sid[0]) + "-" + std::to_string(authority);
    for (int i = 0; i < sid[1]; ++i)
        text += "-" + std::to_string(Long(sid + 8 + 4 * i));
    *size = 8 + 4 * sid[1];
    return text;
}

struct Entry {
    unsigned type, flags;
    unsigned long mask;
    std::string sid;
};

// The entries of an ACL, checked against its header on the way.
std::vector<Entry> Entries(const unsigned char *acl, size_t capacity)
{
    EXPECT_EQ(2u, acl[0]) << "ACL_REVISION";
    EXPECT_EQ(capacity, Word(acl + 2)) << "the ACL's size";
    std::vector<Entry> entries;
    size_t at = 8;
    for (unsigned i = 0; i < Word(acl + 4); ++i) {
        const unsigned char *ace = acl + at;
        size_t sidSize = 0;
        entries.push_back({ace[0], ace[1], Long(ace + 4), SidText(ace + 8, &sidSize)});
        EXPECT_EQ(8 + sidSize, Word(ace + 2)) << "entry " << i << "'s size";
        EXPECT_EQ(0u, Word(ace + 2) % 4) << "entries are DWORD-aligned";
        at += Word(ace + 2);
    }
    EXPECT_EQ(capacity, at) << "the entries fill the ACL";
    return entries;
}

TEST(InstallDirAcl, OwnerIsAdministrators)
{
    size_t size = 0;
    EXPECT_EQ("S-1-5-32-544", SidText(kBytes.owner, &size));
    EXPECT_EQ(sizeof kBytes.owner, size);
}

// Administrators and SYSTEM full control, Users read and execute, each
// passed on to files and folders below; nothing for anyone else.
TEST(InstallDirAcl, DaclOfTheKindProgramFilesHas)
{
    constexpr unsigned kAllowed = 0;         // ACCESS_ALLOWED_ACE_TYPE
    constexpr unsigned kBelow = 0x1 | 0x2;   // OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE
    constexpr unsigned long kFull = 0x1F01FF;
    constexpr unsigned long kReadExecute = 0x120089 | 0x1200A0;  // FILE_GENERIC_READ | FILE_GENERIC_EXECUTE
    const std::vector<Entry> entries = Entries(kBytes.dacl, sizeof kBytes.dacl);
    ASSERT_EQ(3u, entries.size());
    const struct {
        const char *sid;
        unsigned long mask;
    } expected[] = {{"S-1-5-32-544", kFull}, {"S-1-5-18", kFull}, {"S-1-5-32-545", kReadExecute}};
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(expected[i].sid);
        EXPECT_EQ(kAllowed, entries[i].type);
        EXPECT_EQ(kBelow, entries[i].flags);
        EXPECT_EQ(expected[i].sid, entries[i].sid);
        EXPECT_EQ(expected[i].mask, entries[i].mask);
    }
}

// No right to change anything for users, Authenticated Users or Everyone.
TEST(InstallDirAcl, NoWriteForOrdinaryUsers)
{
    // FILE_WRITE_DATA, FILE_APPEND_DATA, FILE_WRITE_EA, FILE_DELETE_CHILD,
    // FILE_WRITE_ATTRIBUTES, DELETE, WRITE_DAC, WRITE_OWNER.
    constexpr unsigned long kChanges = 0x2 | 0x4 | 0x10 | 0x40 | 0x100 | 0x10000 | 0x40000 | 0x80000;
    for (const Entry &entry : Entries(kBytes.dacl, sizeof kBytes.dacl)) {
        SCOPED_TRACE(entry.sid);
        EXPECT_NE("S-1-5-11", entry.sid) << "Authenticated Users";
        EXPECT_NE("S-1-1-0", entry.sid) << "Everyone";
        if (entry.sid == "S-1-5-32-545") {
            EXPECT_EQ(0u, entry.mask & kChanges);
        }
    }
}

// The files' ACL has no entries: with the DACL unprotected, a file keeps
// only what its directory passes on.
TEST(InstallDirAcl, FilesGetOnlyWhatTheDirectoryPassesOn)
{
    EXPECT_TRUE(Entries(kBytes.inheritedOnly, sizeof kBytes.inheritedOnly).empty());
}

}  // namespace
