// An installation over an earlier one that put its links into the running
// account's own Start Menu and Desktop: the new links go where every user
// sees them, and of the account's own links exactly those go that would now
// show Vorn twice (shell links of the same name, each a file of its own,
// whose target lies in this install directory); everything else stays, and
// the old group folder goes only when nothing is left in it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "finish/finish_helpers.h"
#include "support/driver.h"

namespace {

using namespace vorn_test;

// One file in the running account's own folders before the run.
struct Planted {
    bool onDesktop;      // "Vorn.lnk" on the Desktop; else `name` in the Start Menu group "Vorn"
    std::string name;
    std::string target;  // a shell link to this file; "": a text file of the user's, not a link
    bool secondName;     // the link is planted as a second name (hard link) of a link file elsewhere
    bool stays;          // still there after the run
};

class EarlierLinks : public ::testing::Test {
protected:
    void SetUp() override { ResetInstallerState(); }
    void TearDown() override { ResetInstallerState(); }

    std::string OwnPath(const Planted &p) const
    {
        return p.onDesktop ? DesktopLink(LinkOwner::RunningAccount) : GroupLink(p.name, LinkOwner::RunningAccount);
    }

    void Plant(const Planted &p)
    {
        const std::string path = OwnPath(p);
        if (!p.onDesktop && !IsDirectory(GroupFolder(LinkOwner::RunningAccount))) {
            ASSERT_TRUE(CreateDirectoryA(GroupFolder(LinkOwner::RunningAccount).c_str(), nullptr));
        }
        if (p.target.empty()) {
            ASSERT_TRUE(WriteFileBytes(path, "the user's own notes\r\n"));
        } else if (p.secondName) {
            const std::string other = scratch_.Sub("elsewhere " + p.name);
            ASSERT_TRUE(WriteLink(other, p.target));
            ASSERT_TRUE(CreateHardLinkA(path.c_str(), other.c_str(), nullptr)) << path << ": " << GetLastError();
        } else {
            ASSERT_TRUE(WriteLink(path, p.target));
        }
    }

    ScratchDir scratch_;
    const std::string directory_ = scratch_.Sub("Vorn");
    const std::string program_ = JoinPath(directory_, "VornGui.exe");
    const std::string readme_ = JoinPath(directory_, "VornGui.txt");
    const std::string elsewhere_ = JoinPath(scratch_.Sub("Vorn2"), "VornGui.exe");
};

TEST_F(EarlierLinks, OnlyTheEarlierInstallationsOwnLinksGo)
{
    const struct {
        const char *what;
        std::string switches;
        bool desktop, startMenu;  // what the switches ask for
        std::vector<Planted> planted;
        bool groupStays;
    } cases[] = {
        {"an earlier set of this directory's links, all asked for again", "/DESKTOPICON", true, true,
         {{true, "Vorn.lnk", program_, false, false},
          {false, "Readme.lnk", readme_, false, false},
          {false, "Vorn.lnk", program_, false, false},
          {false, "Uninstall Vorn.lnk", program_, false, false}},
         false},
        {"no desktop link asked for: the account's own stays", "", false, true,
         {{true, "Vorn.lnk", program_, false, true},
          {false, "Vorn.lnk", program_, false, false},
          {false, "Uninstall Vorn.lnk", program_, false, false}},
         false},
        {"no Start Menu group asked for: the account's own group stays whole", "/NOICONS /DESKTOPICON", true, false,
         {{true, "Vorn.lnk", program_, false, false},
          {false, "Readme.lnk", readme_, false, true},
          {false, "Vorn.lnk", program_, false, true}},
         true},
        {"links that are not this installation's", "/DESKTOPICON", true, true,
         {{true, "Vorn.lnk", elsewhere_, false, true},
          {false, "Readme.lnk", "", false, true},
          {false, "Vorn.lnk", program_, true, true},
          {false, "Uninstall Vorn.lnk", elsewhere_, false, true}},
         true},
        {"a file of the user's keeps the group folder", "", false, true,
         {{false, "Vorn.lnk", program_, false, false},
          {false, "Readme.lnk", readme_, false, false},
          {false, "notes.txt", "", false, true}},
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ResetInstallerState();
        for (const Planted &p : c.planted)
            Plant(p);
        const std::string log = scratch_.Sub("setup.log");

        Process installer;
        ASSERT_TRUE(installer.Start(SetupExePath(), "/VERYSILENT " + c.switches + " /LOG=\"" + log + "\" /DIR=\"" +
                                                        directory_ + "\"",
                                    scratch_.Path()));
        EXPECT_EQ(0u, installer.WaitForExit());

        EXPECT_EQ(c.desktop, LinkIs(DesktopLink(), program_)) << "every user's desktop link";
        EXPECT_EQ(c.startMenu, LinkIs(GroupLink("Vorn.lnk"), program_)) << "every user's group";
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(ReadFileBytes(log, &bytes));
        const std::string text(bytes.begin(), bytes.end());
        for (const Planted &p : c.planted) {
            const std::string path = OwnPath(p);
            SCOPED_TRACE(path);
            EXPECT_EQ(p.stays, FileExists(path));
            const std::string removed = "Shortcut " + path + " of an earlier installation removed";
            EXPECT_EQ(!p.stays, text.find(removed) != std::string::npos) << text;
            if (p.stays && !p.target.empty()) {
                EXPECT_TRUE(LinkIs(path, p.target)) << "the link kept its target";
            }
        }
        EXPECT_EQ(c.groupStays, IsDirectory(GroupFolder(LinkOwner::RunningAccount)));
    }
}

}  // namespace
