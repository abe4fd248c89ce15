// Before its first dialog the installer follows the shell extension's
// registration to an installed copy, reads the version of the main program
// beside it, warns when that copy is newer than 2.9, and proposes a
// directory: the installed copy's, else "Vorn" under ProgramFilesDir, else
// C:\Program Files\Vorn.
#include <gtest/gtest.h>

#include "install_dir/helpers.h"
#include "support/driver.h"

namespace {

using namespace vorn_test;

class InstalledCopy : public ::testing::Test {
protected:
    void SetUp() override { ResetInstallerState(); }
    void TearDown() override { ResetInstallerState(); }

    // Starts the installer, which must show the directory dialog straight away (no warning);
    // returns the proposed directory and cancels.
    std::string ProposalWithoutWarning()
    {
        Process installer;
        if (!installer.Start(SetupExePath(), "", scratch_.Path())) {
            ADD_FAILURE() << "cannot start the installer";
            return "<not started>";
        }
        const HWND window = WaitForAnyWindow(installer.Id(), {kNewerVersionCaption, kDirectoryCaption});
        std::string proposal = "<no dialog>";
        if (window && WindowText(window) == kDirectoryCaption) {
            proposal = ControlText(window, kIdDirectoryEdit);
            ClickButton(window, IDCANCEL);
        } else if (window) {
            ADD_FAILURE() << "unexpected warning: " << ReadMessageBox(window).text;
            ClickButton(window, IDNO);
        }
        EXPECT_EQ(1602u, installer.WaitForExit());
        return proposal;
    }

    ScratchDir scratch_;
    ProgramFilesDirKeeper programFilesDir_;
};

// Stores `data` as the value, byte for byte. The registry adds a NUL to string data that lacks one
// when the byte after it is a NUL, so a byte other than NUL follows the data here.
::testing::AssertionResult WriteExactly(HKEY root, const std::string &key, const std::string &name, DWORD type,
                                        const std::string &data)
{
    const std::string guarded = data + '#';
    if (!TestRegWrite(root, key, name, type, guarded.data(), static_cast<DWORD>(data.size())))
        return ::testing::AssertionFailure() << "cannot write " << key << " " << name;
    const TestRegValue stored = TestRegRead(root, key, name);
    if (std::string(stored.data.begin(), stored.data.end()) != data)
        return ::testing::AssertionFailure() << key << " " << name << " holds " << stored.data.size()
                                             << " bytes instead of the " << data.size() << " written";
    return ::testing::AssertionSuccess();
}

void SetProgramFilesDir(DWORD type, const std::string &data)
{
    if (type == REG_NONE) {
        ASSERT_TRUE(TestRegDeleteValue(HKEY_LOCAL_MACHINE, kCurrentVersionKey, "ProgramFilesDir"));
    } else {
        ASSERT_TRUE(WriteExactly(HKEY_LOCAL_MACHINE, kCurrentVersionKey, "ProgramFilesDir", type, data));
    }
}

// Text and its terminating NUL, as registry data.
std::string Sz(const std::string &text) { return text + '\0'; }

TEST_F(InstalledCopy, VersionOfTheMainProgramDecidesTheWarning)
{
    const struct {
        WORD major, minor, build, revision;
        const char *named;  // the version the warning names; nullptr: no warning
    } cases[] = {
        {2, 9, 0, 0, nullptr},
        {2, 9, 1, 0, "2.91"},
        {2, 10, 0, 0, "2.10"},
        {3, 0, 0, 0, "3.0"},
        {3, 1, 2, 0, "3.12"},
        {2, 8, 5, 0, nullptr},
        {1, 9, 5, 0, nullptr},
        {1, 12, 0, 0, nullptr},
        {2, 10, 5, 0, "2.105"},
        // The fourth field does not count.
        {2, 9, 0, 7, nullptr},
        // Each field counts with its full 16 bits, as an unsigned number,
        // on both sides of the 8-bit limits.
        {2, 127, 0, 0, "2.127"},
        {2, 128, 0, 0, "2.128"},
        {2, 255, 0, 0, "2.255"},
        {2, 256, 0, 0, "2.256"},
        {2, 265, 0, 0, "2.265"},
        {2, 9, 127, 0, "2.217"},
        {2, 9, 128, 0, "2.218"},
        {2, 9, 256, 0, "2.346"},
        {258, 9, 1, 0, "258.91"},
        {2, 8, 255, 0, nullptr},
        {1, 256, 0, 0, nullptr},
        {65535, 65535, 0, 0, "65535.65535"},
    };
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "installed " << c.major << "." << c.minor << "." << c.build << "."
                                          << c.revision);
        const std::string directory = scratch_.Sub("copy" + std::to_string(index++));
        ASSERT_TRUE(CreateDirectoryA(directory.c_str(), nullptr));
        ASSERT_TRUE(PlaceMainProgram(JoinPath(directory, "VornGui.exe"), c.major, c.minor, c.build, c.revision));
        ASSERT_TRUE(TestRegSetShellExtensionServer(JoinPath(directory, "VornShlx.dll")));

        Process installer;
        ASSERT_TRUE(installer.Start(SetupExePath(), "", scratch_.Path()));
        HWND window = WaitForAnyWindow(installer.Id(), {kNewerVersionCaption, kDirectoryCaption});
        ASSERT_NE(nullptr, window);
        if (c.named) {
            ASSERT_EQ(kNewerVersionCaption, WindowText(window)) << "no warning before the directory dialog";
            ExpectBox(window, kNewerVersionCaption, NewerVersionText(c.named), {IDYES, IDNO}, BoxIcon::Question);
            EXPECT_EQ(nullptr, OwnerOf(window));
            ClickButton(window, IDYES);
            ASSERT_TRUE(WaitForWindowGone(window));
            window = WaitForWindow(installer.Id(), kDirectoryCaption);
            ASSERT_NE(nullptr, window);
        } else {
            ASSERT_EQ(kDirectoryCaption, WindowText(window))
                << "unexpected warning: " << ReadMessageBox(window).text;
        }
        EXPECT_EQ(directory, ControlText(window, kIdDirectoryEdit)) << "the installed copy's directory is proposed";
        ClickButton(window, IDCANCEL);
        EXPECT_EQ(1602u, installer.WaitForExit());
    }
}

TEST_F(InstalledCopy, DecliningTheWarningEndsBeforeTheDialogWithNothingChanged)
{
    const std::string directory = scratch_.Sub("Newer");
    ASSERT_TRUE(CreateDirectoryA(directory.c_str(), nullptr));
    ASSERT_TRUE(PlaceMainProgram(JoinPath(directory, "VornGui.exe"), 3, 1, 2));
    ASSERT_TRUE(TestRegSetShellExtensionServer(JoinPath(directory, "VornShlx.dll")));
    const std::string before = MachineSnapshot({scratch_.Path()});

    Process installer;
    ASSERT_TRUE(installer.Start(SetupExePath(), "", scratch_.Path()));
    const HWND warning = WaitForWindow(installer.Id(), kNewerVersionCaption);
    ASSERT_NE(nullptr, warning);
    EXPECT_EQ(std::vector<HWND>{warning}, VisibleWindowsOf(installer.Id())) << DescribeWindowsOf(installer.Id());
    ClickButton(warning, IDNO);
    // A directory dialog after No would keep the process from ending.
    EXPECT_EQ(1602u, installer.WaitForExit());
    EXPECT_EQ(before, MachineSnapshot({scratch_.Path()}));
}

TEST_F(InstalledCopy, RegisteredPathAndProgramFilesDirDecideTheProposal)
{
    // A registered file in a directory 246 or 247 characters long (a short name, so that the value fits).
    const std::string dir246 = PathOfLength("Q:\\Tools", 246);
    const std::string dir247 = PathOfLength("Q:\\Tools", 247);
    // 260 bytes without a NUL, more than any file in the longest directory needs.
    const std::string full260 = "Q:\\Tools\\" + std::string(251, 'x');
    // ProgramFilesDir and "\Vorn" just within and just beyond the longest directory.
    const std::string pf241 = PathOfLength("E:\\Apps", 241);
    const std::string pf242 = PathOfLength("E:\\Apps", 242);
    const std::string pf260 = PathOfLength("E:\\Apps", 260);

    const struct {
        const char *what;
        DWORD serverType;  // REG_NONE: no registration
        std::string server;
        DWORD programFilesType;  // REG_NONE: no value "ProgramFilesDir"
        std::string programFiles;
        std::string expected;
    } cases[] = {
        {"nothing registered", REG_NONE, "", REG_SZ, Sz("E:\\Apps"), "E:\\Apps\\Vorn"},
        {"ProgramFilesDir with a trailing backslash", REG_NONE, "", REG_SZ, Sz("E:\\Apps\\"), "E:\\Apps\\\\Vorn"},
        {"no ProgramFilesDir", REG_NONE, "", REG_NONE, "", "C:\\Program Files\\Vorn"},
        {"ProgramFilesDir stored without its NUL", REG_NONE, "", REG_SZ, "E:\\Apps", "E:\\Apps\\Vorn"},
        {"ProgramFilesDir expandable, used as stored", REG_NONE, "", REG_EXPAND_SZ, Sz("%SystemDrive%\\Apps"),
         "%SystemDrive%\\Apps\\Vorn"},
        {"ProgramFilesDir of 241 characters", REG_NONE, "", REG_SZ, Sz(pf241), pf241 + "\\Vorn"},
        {"ProgramFilesDir of 242 characters", REG_NONE, "", REG_SZ, Sz(pf242), "C:\\Program Files\\Vorn"},
        {"ProgramFilesDir of 260 bytes without a NUL", REG_NONE, "", REG_SZ, pf260, "C:\\Program Files\\Vorn"},
        {"registered directory without a main program", REG_SZ, Sz("Q:\\Tools\\Vorn\\VornShlx.dll"), REG_SZ,
         Sz("E:\\Apps"), "Q:\\Tools\\Vorn"},
        {"registered path without a backslash", REG_SZ, Sz("VornShlx.dll"), REG_SZ, Sz("E:\\Apps"), "E:\\Apps\\Vorn"},
        {"registered path with a backslash only first", REG_SZ, Sz("\\VornShlx.dll"), REG_SZ, Sz("E:\\Apps"),
         "E:\\Apps\\Vorn"},
        {"registered path empty", REG_SZ, Sz(""), REG_SZ, Sz("E:\\Apps"), "E:\\Apps\\Vorn"},
        {"registered in a drive's root: the root keeps its backslash", REG_SZ, Sz("Q:\\VornShlx.dll"), REG_SZ,
         Sz("E:\\Apps"), "Q:\\"},
        {"registered relative path", REG_SZ, Sz("Tools\\Vorn\\VornShlx.dll"), REG_SZ, Sz("E:\\Apps"),
         "E:\\Apps\\Vorn"},
        {"registered drive-relative path", REG_SZ, Sz("Q:Tools\\VornShlx.dll"), REG_SZ, Sz("E:\\Apps"),
         "E:\\Apps\\Vorn"},
        {"registered UNC path", REG_SZ, Sz("\\\\server\\share\\Vorn\\VornShlx.dll"), REG_SZ, Sz("E:\\Apps"),
         "E:\\Apps\\Vorn"},
        {"registered long-path prefix", REG_SZ, Sz("\\\\?\\Q:\\Vorn\\VornShlx.dll"), REG_SZ, Sz("E:\\Apps"),
         "E:\\Apps\\Vorn"},
        {"registered device path", REG_SZ, Sz("\\\\.\\Q:\\Vorn\\VornShlx.dll"), REG_SZ, Sz("E:\\Apps"),
         "E:\\Apps\\Vorn"},
        {"registered path expandable: not taken", REG_EXPAND_SZ, Sz("%SystemDrive%\\Vorn\\VornShlx.dll"), REG_SZ,
         Sz("E:\\Apps"), "E:\\Apps\\Vorn"},
        {"registered full path expandable: not taken", REG_EXPAND_SZ, Sz("Q:\\Vorn\\VornShlx.dll"), REG_SZ,
         Sz("E:\\Apps"), "E:\\Apps\\Vorn"},
        {"registered path as binary data: not taken", REG_BINARY, Sz("Q:\\Vorn\\VornShlx.dll"), REG_SZ,
         Sz("E:\\Apps"), "E:\\Apps\\Vorn"},
        {"registered path stored without its NUL", REG_SZ, "Q:\\Tools\\Vorn\\VornShlx.dll", REG_SZ, Sz("E:\\Apps"),
         "Q:\\Tools\\Vorn"},
        {"registered path of 260 bytes without a NUL", REG_SZ, full260, REG_SZ, Sz("E:\\Apps"), "E:\\Apps\\Vorn"},
        {"registered path longer than 260 bytes", REG_SZ, Sz("Q:\\Vorn\\" + std::string(300, 'x')), REG_SZ,
         Sz("E:\\Apps"), "E:\\Apps\\Vorn"},
        {"registered directory of 246 characters", REG_SZ, Sz(dir246 + "\\x.dll"), REG_SZ, Sz("E:\\Apps"), dir246},
        {"registered directory of 247 characters", REG_SZ, Sz(dir247 + "\\x.dll"), REG_SZ, Sz("E:\\Apps"),
         "E:\\Apps\\Vorn"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(TestRegDeleteTree(HKEY_CLASSES_ROOT, std::string("CLSID\\") + kShellExtensionClsid));
        if (c.serverType != REG_NONE) {
            ASSERT_TRUE(WriteExactly(HKEY_CLASSES_ROOT, kInProcServerKey, "", c.serverType, c.server));
        }
        ASSERT_NO_FATAL_FAILURE(SetProgramFilesDir(c.programFilesType, c.programFiles));
        EXPECT_EQ(c.expected, ProposalWithoutWarning());
    }
}

// The registered directory is followed even when the main program is not a
// program with a version, and up to the longest directory the dialog takes.
TEST_F(InstalledCopy, RegisteredDirectoryIsFollowedToItsMainProgram)
{
    const std::string unversioned = scratch_.Sub("Unversioned");
    ASSERT_TRUE(CreateDirectoryA(unversioned.c_str(), nullptr));
    ASSERT_TRUE(WriteFileBytes(JoinPath(unversioned, "VornGui.exe"), "not a program"));
    ASSERT_TRUE(TestRegSetShellExtensionServer(JoinPath(unversioned, "VornShlx.dll")));
    EXPECT_EQ(unversioned, ProposalWithoutWarning()) << "main program without version information";

    // A newer copy in the longest directory, registered without a NUL: all 259 bytes of the value are
    // taken, and the main program's name fills InstallDir to its last character.
    const std::string longest = PathOfLength(scratch_.Path(), 246);
    ASSERT_TRUE(MakeDirectories(longest));
    ASSERT_TRUE(PlaceMainProgram(JoinPath(longest, "VornGui.exe"), 3, 0, 0));
    const std::string server = JoinPath(longest, "VornShlx.dll");
    ASSERT_EQ(259u, server.size());
    ASSERT_TRUE(WriteExactly(HKEY_CLASSES_ROOT, kInProcServerKey, "", REG_SZ, server));
    Process installer;
    ASSERT_TRUE(installer.Start(SetupExePath(), "", scratch_.Path()));
    const HWND warning = WaitForWindow(installer.Id(), kNewerVersionCaption);
    ASSERT_NE(nullptr, warning);
    EXPECT_EQ(NewerVersionText("3.0"), ReadMessageBox(warning).text);
    ClickButton(warning, IDYES);
    const HWND dialog = WaitForWindow(installer.Id(), kDirectoryCaption);
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ(longest, ControlText(dialog, kIdDirectoryEdit));
    ClickButton(dialog, IDCANCEL);
    EXPECT_EQ(1602u, installer.WaitForExit());
}

// What one installation registers, the next run finds: it proposes that
// directory without a warning and takes it without the exists question.
TEST_F(InstalledCopy, AnInstallationIsFoundByTheNextRun)
{
    // A drive whose root is an empty directory.
    const std::string driveHome = scratch_.Sub("drive");
    ASSERT_TRUE(CreateDirectoryA(driveHome.c_str(), nullptr));
    MappedDrive drive(driveHome);
    ASSERT_TRUE(drive.IsMapped());
    const std::string driveRoot = drive.Root();
    const struct {
        const char *what;
        std::string directory;
        bool exists;
    } cases[] = {
        {"nested directory", scratch_.Sub("Apps\\Vorn"), false},
        {"245 characters", PathOfLength(scratch_.Sub("L245"), 245), false},
        {"246 characters, the longest the dialog takes", PathOfLength(scratch_.Sub("L246"), 246), false},
        {"a drive's root", driveRoot, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ResetInstallerState();
        InstallerRun first;
        ASSERT_TRUE(first.Start(scratch_.Path()));
        if (c.exists) {
            ASSERT_TRUE(first.ChooseExistingDirectory(c.directory));
            ASSERT_TRUE(first.AcceptTerms());
            ASSERT_TRUE(first.Finish(false, false, false));
            ASSERT_EQ(0u, first.WaitForExit());
        } else {
            ASSERT_TRUE(first.InstallTo(c.directory));
        }
        ASSERT_TRUE(HasAllProductFiles(c.directory));

        EXPECT_EQ(c.directory, ProposalWithoutWarning());

        InstallerRun second;
        ASSERT_TRUE(second.Start(scratch_.Path()));
        ASSERT_TRUE(second.ChooseDirectory(c.directory));
        const HWND next = WaitForAnyWindow(second.Pid(), {kTermsCaption, kDirectoryExistsCaption});
        ASSERT_NE(nullptr, next);
        const bool asked = WindowText(next) == kDirectoryExistsCaption;
        EXPECT_FALSE(asked) << "the exists question, so no installed copy was found";
        ClickButton(next, asked ? IDNO : IDCANCEL);
        if (asked) {
            ASSERT_TRUE(WaitForWindowGone(next));
            ClickButton(second.DirectoryDialog(), IDCANCEL);
        }
        EXPECT_EQ(1602u, second.WaitForExit());
    }
}

// A registered value that is not a full path on a drive is no installed
// copy, even where it leads to one: nothing is read through it (so a UNC
// path cannot make the installer wait for the network). Every value here
// leads to a newer copy, found through its plain path in the first row.
TEST_F(InstalledCopy, OnlyFullDrivePathsAreFollowed)
{
    const std::string directory = scratch_.Sub("Real");
    ASSERT_TRUE(CreateDirectoryA(directory.c_str(), nullptr));
    ASSERT_TRUE(PlaceMainProgram(JoinPath(directory, "VornGui.exe"), 3, 0, 0));
    const std::string server = JoinPath(directory, "VornShlx.dll");
    const std::string belowRoot = server.substr(2);  // "\vorn-scratch\...\VornShlx.dll"
    const std::string share = INSTALL_DIR_SHARE_OF_C;
    ASSERT_TRUE(FileExists(share + JoinPath(directory, "VornGui.exe").substr(2)))
        << share << " does not lead to drive C: (ctest's fixture maps it)";
    ASSERT_NO_FATAL_FAILURE(SetProgramFilesDir(REG_SZ, Sz("E:\\Apps")));

    const struct {
        const char *what;
        DWORD type;
        std::string server;
        bool followed;
    } cases[] = {
        {"full drive path", REG_SZ, server, true},
        {"UNC path of a share", REG_SZ, share + belowRoot, false},
        {"long-path prefix", REG_SZ, "\\\\?\\" + server, false},
        {"device path", REG_SZ, "\\\\.\\" + server, false},
        {"relative to the current directory", REG_SZ, "Real\\VornShlx.dll", false},
        {"relative to drive C:'s current directory", REG_SZ, "C:Real\\VornShlx.dll", false},
        {"rooted on the current drive", REG_SZ, belowRoot, false},
        {"expandable", REG_EXPAND_SZ, server, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteExactly(HKEY_CLASSES_ROOT, kInProcServerKey, "", c.type, Sz(c.server)));
        Process installer;
        ASSERT_TRUE(installer.Start(SetupExePath(), "", scratch_.Path()));
        HWND window = WaitForAnyWindow(installer.Id(), {kNewerVersionCaption, kDirectoryCaption});
        ASSERT_NE(nullptr, window);
        if (c.followed) {
            ASSERT_EQ(kNewerVersionCaption, WindowText(window));
            EXPECT_EQ(NewerVersionText("3.0"), ReadMessageBox(window).text);
            ClickButton(window, IDYES);
            window = WaitForWindow(installer.Id(), kDirectoryCaption);
            ASSERT_NE(nullptr, window);
        } else {
            ASSERT_EQ(kDirectoryCaption, WindowText(window)) << "the copy behind the value was read";
        }
        EXPECT_EQ(c.followed ? directory : std::string("E:\\Apps\\Vorn"), ControlText(window, kIdDirectoryEdit));
        ClickButton(window, IDCANCEL);
        EXPECT_EQ(1602u, installer.WaitForExit());
    }
}

}  // namespace
