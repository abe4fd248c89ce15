// The installer runs elevated and may install into a folder that a user
// without administrator rights prepared. A name there that is a second link
// to a file elsewhere (a system file, say) must never be written through: the
// installer gives the name a file of its own, and the file elsewhere keeps
// every byte. Files of the folder's own are still written over in place.
// Wine makes real hard links (CreateHardLinkA). It shows no reparse points,
// whose cases the native opened_name test covers; but it follows a symbolic
// link of the host (made by the fixture vorn_host_links) without showing
// one, so that only the final path tells that such a name leads elsewhere.
#include <gtest/gtest.h>

#include "support/driver.h"

#include <memory>
#include <string>
#include <vector>

#ifndef VORN_HOST_LINKS
#error "VORN_HOST_LINKS (Windows path of the directory host_links.sh prepares) must be defined by the build"
#endif

namespace {

using namespace vorn_test;


// The product file whose bytes an installed name must hold.
const char *ProductFileOf(const std::string &name)
{
    return name == kShellExtensionTemporary ? "VornShlx.dll" : name.c_str();
}

// A file that must keep every byte: longer than any product file, so that a
// write through it shows whether it was emptied first or not.
std::string OtherContent(const std::string &name)
{
    std::string text;
    while (text.size() < 100000)
        text += "a file elsewhere, which " + name + " in the install folder must not change\r\n";
    return text;
}

// The file at `path` holds exactly `expected`; the failure says where it
// first differs rather than showing both.
::testing::AssertionResult HoldsExactly(const std::string &path, const std::string &expected)
{
    std::vector<unsigned char> bytes;
    if (!ReadFileBytes(path, &bytes))
        return ::testing::AssertionFailure() << path << " cannot be read (is it gone?)";
    const std::string actual(bytes.begin(), bytes.end());
    if (actual == expected)
        return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    return ::testing::AssertionFailure() << path << " holds " << actual.size() << " bytes, " << expected.size()
                                         << " expected; they differ from byte " << at
                                         << " on: " << actual.substr(at, 40);
}

ULONGLONG FileIndex(const std::string &path)
{
    BY_HANDLE_FILE_INFORMATION facts;
    if (!FileFacts(path, &facts))
        return 0;
    return (ULONGLONG{facts.nFileIndexHigh} << 32) | facts.nFileIndexLow;
}

// What stands under the installer's names in the existing folder before the run.
enum class Planted { HardLinks, OwnLongerFiles };

struct PlantedCase {
    const char *what;
    const char *windowsVersion;     // Wine's version for the installer; nullptr: its default (the NT family)
    std::vector<std::string> names;  // the names prepared in the install folder
    Planted planted;
    bool holdShellExtension;        // the old VornShlx.dll held open, so that the new one goes to the temporary name
    // After the run:
    bool othersKept;                // the files elsewhere kept every byte
    DWORD installedLinks;           // the number of names of each installed file
};

const PlantedCase kCases[] = {
    {"the five names are hard links to files elsewhere", nullptr,
     {"VornGui.exe", "vorn_vn.dll", "vorn_pak.dll", "VornShlx.dll", "VornGui.txt"}, Planted::HardLinks, false, true,
     1},
    {"the temporary name and the other four are hard links, the shell extension is held", nullptr,
     {"VornGui.exe", "vorn_vn.dll", "vorn_pak.dll", kShellExtensionTemporary, "VornGui.txt"}, Planted::HardLinks,
     true, true, 1},
    {"the five names are files of the folder's own, longer than the new ones: written over in place", nullptr,
     {"VornGui.exe", "vorn_vn.dll", "vorn_pak.dll", "VornShlx.dll", "VornGui.txt"}, Planted::OwnLongerFiles, false,
     true, 1},
    // Windows 9x has no hard links, and the installer does not look for
    // them there; Wine's Windows 98 mode has them all the same, which shows
    // that this test sees a write through a link.
    {"the control: Windows 98, the five names are hard links and are written through", "win98",
     {"VornGui.exe", "vorn_vn.dll", "vorn_pak.dll", "VornShlx.dll", "VornGui.txt"}, Planted::HardLinks, false,
     false, 2},
};

class PlantedLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestRegDeleteTree(HKEY_CURRENT_USER, kInstallerAppDefaultsKey);
        ResetInstallerState();
    }
    void TearDown() override
    {
        EXPECT_TRUE(TestRegDeleteTree(HKEY_CURRENT_USER, kInstallerAppDefaultsKey));
        ResetInstallerState();
    }

    ScratchDir scratch_;
};

// Walks an installation into the existing `directory`; with `held`, through
// the "Dll in use" box of a replacement at the next boot.
void Install(const std::string &directory, bool held)
{
    InstallerRun run;
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(run.ChooseExistingDirectory(directory));
    ASSERT_TRUE(run.AcceptTerms());
    if (held) {
        const HWND box = WaitForWindow(run.Pid(), kInUseCaption);
        ASSERT_NE(nullptr, box);
        ExpectBox(box, kInUseCaption, kArrangedText, {IDOK}, BoxIcon::Warning);
        ClickButton(box, IDOK);
        ASSERT_TRUE(WaitForWindowGone(box));
    }
    ASSERT_TRUE(run.Finish(false, false, false));
    EXPECT_EQ(held ? 3010u : 0u, run.WaitForExit());
}

TEST_F(PlantedLinkTest, NoNameWritesThroughToAFileElsewhere)
{
    int index = 0;
    for (const PlantedCase &c : kCases) {
        SCOPED_TRACE(c.what);
        ResetInstallerState();
        TestRegDeleteTree(HKEY_CURRENT_USER, kInstallerAppDefaultsKey);
        if (c.windowsVersion) {
            ASSERT_TRUE(TestRegWriteString(HKEY_CURRENT_USER, kInstallerAppDefaultsKey, "Version", c.windowsVersion));
        }
        ++index;
        const std::string directory = scratch_.Sub("Vorn" + std::to_string(index));
        const std::string elsewhere = scratch_.Sub("elsewhere" + std::to_string(index));
        ASSERT_TRUE(CreateDirectoryA(directory.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryA(elsewhere.c_str(), nullptr));

        std::vector<ULONGLONG> indexesBefore;
        for (const std::string &name : c.names) {
            const std::string installed = JoinPath(directory, name);
            const std::string other = JoinPath(elsewhere, name);
            if (c.planted == Planted::HardLinks) {
                ASSERT_TRUE(WriteFileBytes(other, OtherContent(name)));
                ASSERT_TRUE(CreateHardLinkA(installed.c_str(), other.c_str(), nullptr)) << GetLastError();
                ASSERT_EQ(2u, LinkCount(installed));
            } else {
                ASSERT_TRUE(WriteFileBytes(installed, OtherContent(name)));
            }
            indexesBefore.push_back(FileIndex(installed));
        }

        const std::string shellExtension = JoinPath(directory, "VornShlx.dll");
        std::unique_ptr<HeldFile> held;
        if (c.holdShellExtension) {
            ASSERT_TRUE(WriteFileBytes(shellExtension, kOldShellExtension));
            held.reset(new HeldFile(shellExtension));
            ASSERT_TRUE(held->IsHeld());
        }
        Install(directory, c.holdShellExtension);
        if (HasFatalFailure())
            return;
        held.reset();

        for (size_t i = 0; i < c.names.size(); ++i) {
            const std::string &name = c.names[i];
            SCOPED_TRACE(name);
            const std::string installed = JoinPath(directory, name);
            EXPECT_TRUE(SameAsProductFile(installed, ProductFileOf(name)));
            EXPECT_TRUE(HasStoredStamp(installed, ProductFileOf(name)));
            EXPECT_EQ(c.installedLinks, LinkCount(installed));
            if (c.planted == Planted::HardLinks) {
                const std::string other = JoinPath(elsewhere, name);
                if (c.othersKept) {
                    EXPECT_TRUE(HoldsExactly(other, OtherContent(name))) << "the file elsewhere keeps every byte";
                    EXPECT_EQ(1u, LinkCount(other));
                } else {
                    EXPECT_TRUE(SameAsProductFile(other, ProductFileOf(name))) << "written through";
                }
            } else {
                EXPECT_EQ(indexesBefore[i], FileIndex(installed)) << "the same file, written over in place";
            }
        }
        if (!c.holdShellExtension)
            continue;

        EXPECT_EQ(kOldShellExtension, FileText(shellExtension));
        RebootWine();
        EXPECT_TRUE(SameAsProductFile(shellExtension, "VornShlx.dll")) << "replaced at the boot by the new copy";
        EXPECT_FALSE(FileExists(JoinPath(directory, kShellExtensionTemporary)));
        EXPECT_TRUE(
            HoldsExactly(JoinPath(elsewhere, kShellExtensionTemporary), OtherContent(kShellExtensionTemporary)));
    }
}

// The folder host_links.sh prepared, with its two names that lead to files
// in "elsewhere" beside it. Such a name is neither written through nor
// deleted: deleting it would delete the file it leads to (as Wine does here
// with a link it follows, and as Windows does with a link behind a junction).
// Its creation fails with its box, and Cancel gives the file its way.
TEST_F(PlantedLinkTest, NameLeadingOutOfItsFolderIsNeitherWrittenThroughNorDeleted)
{
    const std::string directory = JoinPath(VORN_HOST_LINKS, "Vorn");
    const std::string elsewhere = JoinPath(VORN_HOST_LINKS, "elsewhere");
    const char *const linked[] = {"vorn_vn.dll", "VornGui.txt"};  // in the order the installer writes them
    for (const char *name : linked) {
        ASSERT_TRUE(WriteFileBytes(JoinPath(elsewhere, name), OtherContent(name)));
        ASSERT_EQ(OtherContent(name), FileText(JoinPath(directory, name)))
            << JoinPath(directory, name) << " is no link of the host to " << JoinPath(elsewhere, name)
            << " (ctest makes it through the fixture vorn_host_links_up)";
    }

    InstallerRun run;
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(run.ChooseExistingDirectory(directory));
    ASSERT_TRUE(run.AcceptTerms());
    for (const char *name : linked) {
        SCOPED_TRACE(name);
        const HWND box = WaitForWindow(run.Pid(), kCreateErrorCaption);
        ASSERT_NE(nullptr, box);
        ExpectBox(box, kCreateErrorCaption,
                  std::string("Error creating ") + name + "\n" + SystemText(ERROR_CANT_RESOLVE_FILENAME),
                  {IDCANCEL, IDRETRY}, BoxIcon::Error);
        EXPECT_TRUE(HoldsExactly(JoinPath(elsewhere, name), OtherContent(name))) << "while the box is up";
        ClickButton(box, IDCANCEL);
        ASSERT_TRUE(WaitForWindowGone(box));
    }
    ASSERT_TRUE(run.Finish(false, false, false));
    EXPECT_EQ(1603u, run.WaitForExit()) << "finished without the files it refused";

    for (const char *name : linked) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(HoldsExactly(JoinPath(elsewhere, name), OtherContent(name)))
            << "the file elsewhere keeps every byte";
        EXPECT_TRUE(HoldsExactly(JoinPath(directory, name), OtherContent(name)))
            << "the link is still there: its name was not deleted";
    }
    for (const char *name : {"VornGui.exe", "vorn_pak.dll", "VornShlx.dll"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(SameAsProductFile(JoinPath(directory, name), name));
        EXPECT_EQ(1u, LinkCount(JoinPath(directory, name)));
    }
}

// A folder that is itself a link (as a junction, a mapped or a substituted
// drive is on Windows): its files' final paths and its own are resolved the
// same way, so the installation goes ahead as anywhere else.
TEST_F(PlantedLinkTest, FolderThatIsItselfALinkIsInstalledInto)
{
    const std::string linked = JoinPath(VORN_HOST_LINKS, "linked-folder");
    ASSERT_TRUE(IsDirectory(linked)) << linked << " is missing (ctest makes it through the fixture vorn_host_links_up)";
    InstallerRun run;
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(run.ChooseExistingDirectory(linked));
    ASSERT_TRUE(run.AcceptTerms());
    ASSERT_TRUE(run.Finish(false, false, false));
    EXPECT_EQ(0u, run.WaitForExit());
    EXPECT_TRUE(HasAllProductFiles(linked));
    EXPECT_TRUE(HasAllProductFiles(JoinPath(VORN_HOST_LINKS, "real"))) << "the files are where the link leads";
}

}  // namespace
