// The installer runs elevated and may install into a folder that a user
// without administrator rights prepared. A name there that is a second link
// to a file elsewhere (a system file, say) must never be written through: the
// installer gives the name a file of its own, and the file elsewhere keeps
// every byte. Files of the folder's own are still written over in place.
// Wine makes real hard links (CreateHardLinkA); it shows no reparse points,
// whose cases the native opened_name test covers.
#include <gtest/gtest.h>

#include "support/driver.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vorn_test;

constexpr const char *kFiveNames[] = {"VornGui.exe", "vorn_vn.dll", "vorn_pak.dll", "VornShlx.dll", "VornGui.txt"};
constexpr const char *kOldShellExtension = "the shell extension of an earlier release, loaded by the shell\r\n";

// The product file whose bytes an installed name must hold.
const char *ProductFileOf(const std::string &name)
{
    return name == kShellExtensionTemporary ? "VornShlx.dll" : name.c_str();
}

// A file that must keep every byte: longer than any product file, so that a
// write through it, emptied or not, shows.
std::string OtherContent(const std::string &name)
{
    std::string text;
    while (text.size() < 300000)
        text += "a file elsewhere, which " + name + " in the install folder must not change\r\n";
    return text;
}

std::string FileText(const std::string &path)
{
    std::vector<unsigned char> bytes;
    if (!ReadFileBytes(path, &bytes))
        return "<unreadable " + path + ">";
    return std::string(bytes.begin(), bytes.end());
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
    EXPECT_EQ(0u, run.WaitForExit());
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
            BY_HANDLE_FILE_INFORMATION facts;
            ASSERT_TRUE(FileFacts(installed, &facts));
            indexesBefore.push_back((ULONGLONG{facts.nFileIndexHigh} << 32) | facts.nFileIndexLow);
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
                    EXPECT_EQ(OtherContent(name), FileText(other)) << "the file elsewhere keeps every byte";
                    EXPECT_EQ(1u, LinkCount(other));
                } else {
                    EXPECT_TRUE(SameAsProductFile(other, ProductFileOf(name))) << "written through";
                }
            } else {
                BY_HANDLE_FILE_INFORMATION facts;
                ASSERT_TRUE(FileFacts(installed, &facts));
                EXPECT_EQ(indexesBefore[i], (ULONGLONG{facts.nFileIndexHigh} << 32) | facts.nFileIndexLow)
                    << "the same file, written over in place";
            }
        }
        if (!c.holdShellExtension)
            continue;

        EXPECT_EQ(kOldShellExtension, FileText(shellExtension));
        RebootWine();
        EXPECT_TRUE(SameAsProductFile(shellExtension, "VornShlx.dll")) << "replaced at the boot by the new copy";
        EXPECT_FALSE(FileExists(JoinPath(directory, kShellExtensionTemporary)));
        EXPECT_EQ(OtherContent(kShellExtensionTemporary), FileText(JoinPath(elsewhere, kShellExtensionTemporary)));
    }
}

}  // namespace
