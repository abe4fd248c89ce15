// Where the links go, end to end: folders every user sees whose names the
// ANSI code page cannot write, and link names planted beforehand as second
// names (hard links) of other files.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "finish/finish_helpers.h"
#include "support/driver.h"

namespace {

using namespace vorn_test;

class ShortcutFolders : public ::testing::Test {
protected:
    void SetUp() override { ResetInstallerState(); }
    void TearDown() override { ResetInstallerState(); }

    ScratchDir scratch_;
};

// True when the ANSI code page has every character of `text`.
bool AnsiCanWrite(const std::wstring &text)
{
    char ansi[MAX_PATH * 2];
    BOOL defaulted = FALSE;
    return WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), -1, ansi, sizeof ansi, nullptr,
                               &defaulted) > 0 &&
           !defaulted;
}

// A profile folder `profile` with its Desktop and Start Menu folders, which the shell names as the folders
// every user sees (a machine-wide installation's) for the lifetime of the object; then the shell's values are
// put back and the folders removed.
class Profile {
public:
    explicit Profile(const std::wstring &profile)
        : profile_(profile), made_(MakeFolders(profile)), redirected_(Desktop(), Programs(), LinkOwner::EveryUser)
    {
    }
    Profile(const Profile &) = delete;
    Profile &operator=(const Profile &) = delete;

    // The folders are there, and the shell names them.
    ::testing::AssertionResult IsInUse() const
    {
        if (!made_)
            return ::testing::AssertionFailure() << "cannot make the folders of " << Utf8(profile_);
        if (!redirected_.IsWritten())
            return ::testing::AssertionFailure() << "cannot name the folders of " << Utf8(profile_) << " the user's";
        for (const auto &folder : {std::make_pair(CSIDL_COMMON_DESKTOPDIRECTORY, Desktop()),
                                   std::make_pair(CSIDL_COMMON_PROGRAMS, Programs())}) {
            if (ShellFolder(folder.first) != folder.second)
                return ::testing::AssertionFailure() << "the shell names " << Utf8(ShellFolder(folder.first))
                                                     << ", not " << Utf8(folder.second);
        }
        return ::testing::AssertionSuccess();
    }
    std::wstring Desktop() const { return profile_ + L"\\Desktop"; }
    std::wstring Programs() const { return profile_ + L"\\Start Menu\\Programs"; }

private:
    // Removes the folders when the object goes, whatever happened.
    struct Remover {
        std::wstring path;
        ~Remover() { EXPECT_TRUE(RemoveTree(path)) << "cannot remove " << Utf8(path); }
    };

    static bool MakeFolders(const std::wstring &profile)
    {
        bool made = true;
        for (const std::wstring &folder : {profile, profile + L"\\Desktop", profile + L"\\Start Menu",
                                           profile + L"\\Start Menu\\Programs"})
            made = made && CreateDirectoryW(folder.c_str(), nullptr);
        return made;
    }

    // Destroyed in the reverse order: the shell's values are put back before the folders go.
    std::wstring profile_;
    Remover remover_{profile_};
    bool made_;
    RedirectedShellFolders redirected_;
};

// The four links are made in the folders every user sees, whatever their
// names, and nothing goes to the folders the test started with.
TEST_F(ShortcutFolders, ProfileNamesOutsideTheCodePageGetAllLinks)
{
    const struct {
        const char *name;
        const wchar_t *profile;  // the profile folder's name; nullptr: the prefix's own profile
        bool ansiCanWrite;       // in the test's ANSI code page (1252)
    } cases[] = {
        // First, so that the desktop's shell (Wine's explorer.exe) starts
        // watching the prefix's own Desktop folder with the first window it
        // sees; a Desktop folder it watches cannot be removed.
        {"prefix's own profile", nullptr, true},
        {"ASCII", L"Lukasz", true},
        {"Polish", L"\u0141ukasz", false},    // Łukasz
        {"Chinese", L"\u738B\u82B3", false},  // 王芳
        {"Polish and Chinese", L"\u0141ukasz \u738B\u82B3", false},
    };
    const std::string defaultDesktop = CommonDesktopDirectory();
    const std::string defaultPrograms = CommonProgramsDirectory();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ResetInstallerState();
        std::unique_ptr<Profile> profile;
        std::wstring desktop = Wide(defaultDesktop);
        std::wstring programs = Wide(defaultPrograms);
        if (c.profile) {
            ASSERT_EQ(c.ansiCanWrite, AnsiCanWrite(c.profile)) << "ANSI code page " << GetACP();
            profile = std::make_unique<Profile>(Wide(scratch_.Path()) + L"\\" + c.profile);
            ASSERT_TRUE(profile->IsInUse());
            desktop = profile->Desktop();
            programs = profile->Programs();
        }
        const std::string directory = scratch_.Sub(std::string("Vorn ") + c.name);

        InstallerRun run;
        ASSERT_TRUE(run.Start(scratch_.Path()));
        ASSERT_TRUE(run.ChooseDirectory(directory));
        ASSERT_TRUE(run.AcceptTerms());
        ASSERT_TRUE(run.Finish(true, true, false));
        EXPECT_EQ(0u, run.WaitForExit());

        const std::string program = JoinPath(directory, "VornGui.exe");
        const std::wstring group = programs + L"\\Vorn\\";
        EXPECT_TRUE(LinkIs(desktop + L"\\Vorn.lnk", program));
        EXPECT_TRUE(LinkIs(group + L"Readme.lnk", JoinPath(directory, "VornGui.txt")));
        EXPECT_TRUE(LinkIs(group + L"Vorn.lnk", program));
        EXPECT_TRUE(LinkIs(group + L"Uninstall Vorn.lnk", program, "/u", program, 1));

        profile.reset();
        EXPECT_EQ(defaultDesktop, CommonDesktopDirectory()) << "the shell's folders are back";
        EXPECT_EQ(defaultPrograms, CommonProgramsDirectory()) << "the shell's folders are back";
        if (c.profile) {
            EXPECT_FALSE(FileExists(DesktopLink())) << "a link went to the folders the test started with";
            EXPECT_FALSE(IsDirectory(GroupFolder())) << "a link went to the folders the test started with";
        }
        EXPECT_FALSE(FileExists(DesktopLink(LinkOwner::RunningAccount))) << "a link in the running account's own";
        EXPECT_FALSE(IsDirectory(GroupFolder(LinkOwner::RunningAccount))) << "a link in the running account's own";
    }
}

// Names of the links that exist beforehand as second names of other files
// (another user could have planted them in folders they can write, for an
// installer with administrator rights to write through): each is replaced
// by a link file of its own, and the other files keep every byte.
TEST_F(ShortcutFolders, PlantedSecondNamesAreReplacedNotWrittenThrough)
{
    ASSERT_TRUE(CreateDirectoryA(GroupFolder().c_str(), nullptr));
    const struct {
        std::string link;
        std::string other;  // the file the link's name is a second name of
    } planted[] = {
        {DesktopLink(), scratch_.Sub("system-a.dll")},
        {GroupLink("Readme.lnk"), scratch_.Sub("system-b.dll")},
        {GroupLink("Vorn.lnk"), scratch_.Sub("system-c.dll")},
        {GroupLink("Uninstall Vorn.lnk"), scratch_.Sub("system-d.dll")},
    };
    std::vector<std::string> contents;
    for (const auto &p : planted) {
        std::string content;
        while (content.size() < 20000)
            content += "the bytes of " + p.other + ", which no installation may change\r\n";
        contents.push_back(content);
        ASSERT_TRUE(WriteFileBytes(p.other, content));
        ASSERT_TRUE(CreateHardLinkA(p.link.c_str(), p.other.c_str(), nullptr))
            << p.link << ": error " << GetLastError();
        ASSERT_EQ(2u, LinkCount(Wide(p.other))) << p.link;
    }

    const std::string directory = scratch_.Sub("Vorn");
    InstallerRun run;
    ASSERT_TRUE(run.Start(scratch_.Path()));
    ASSERT_TRUE(run.ChooseDirectory(directory));
    ASSERT_TRUE(run.AcceptTerms());
    ASSERT_TRUE(run.Finish(true, true, false));
    EXPECT_EQ(0u, run.WaitForExit());

    for (size_t i = 0; i < std::size(planted); ++i) {
        SCOPED_TRACE(planted[i].link);
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(ReadFileBytes(planted[i].other, &bytes));
        EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == contents[i])
            << "the other file was written through its second name: " << bytes.size() << " bytes, "
            << contents[i].size() << " before";
        EXPECT_EQ(1u, LinkCount(Wide(planted[i].other))) << "the other file keeps only its own name";
        EXPECT_EQ(1u, LinkCount(Wide(planted[i].link))) << "the link is a file of its own";
    }
    ExpectShortcuts(directory, true, true);
}

}  // namespace
