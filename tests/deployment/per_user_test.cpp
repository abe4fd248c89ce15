// The two scopes: an installation for the running account alone
// (/CURRENTUSER), started as a standard user starts it (a limited token),
// changes nothing of the machine's; and a machine-wide run from a limited
// token restarts itself for administrator rights once and hands back the
// restarted run's code. Wine refuses a limited process nothing and "runas"
// does not elevate there, so a scope is judged by where it writes (the
// machine's part of a snapshot before and after) and the restart by its
// single hop and its exit code.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "finish/finish_helpers.h"
#include "support/driver.h"

namespace {

using namespace vorn_test;

class Scopes : public ::testing::Test {
protected:
    void SetUp() override { ResetInstallerState(); }
    void TearDown() override { ResetInstallerState(); }

    // Runs the installer from a limited token with `arguments` and a log; returns the exit code.
    DWORD RunLimited(const std::string &arguments)
    {
        DeleteFileA(log_.c_str());
        Process installer;
        EXPECT_TRUE(installer.StartLimited(SetupExePath(), "/VERYSILENT /LOG=\"" + log_ + "\" " + arguments,
                                           scratch_.Path()));
        return installer.WaitForExit();
    }

    std::string Log() const
    {
        std::vector<unsigned char> bytes;
        return ReadFileBytes(log_, &bytes) ? std::string(bytes.begin(), bytes.end()) : "";
    }

    static std::string UserClasses(const std::string &key) { return std::string(kUserClassesKey) + "\\" + key; }

    ScratchDir scratch_;
    const std::string log_ = scratch_.Sub("setup.log");
};

TEST_F(Scopes, PerUserInstallationLeavesTheMachineAlone)
{
    const std::string before = MachineWideSnapshot({});
    EXPECT_EQ(0u, RunLimited("/CURRENTUSER /DESKTOPICON")) << Log();
    EXPECT_EQ(before, MachineWideSnapshot({})) << "a write of the machine's";

    const std::string directory = PerUserInstallDir();
    EXPECT_TRUE(HasAllProductFiles(directory));
    const std::string program = JoinPath(directory, "VornGui.exe");
    EXPECT_EQ(JoinPath(directory, "VornShlx.dll"),
              TestRegRead(HKEY_CURRENT_USER, UserClasses(kInProcServerKey), "").AsString());
    EXPECT_EQ("\"" + program + "\" \"%1\"",
              TestRegRead(HKEY_CURRENT_USER, UserClasses("Vorn_ext_vn\\shell\\open\\command"), "").AsString());
    EXPECT_EQ("Vorn Shell Extension",
              TestRegRead(HKEY_CURRENT_USER, kApprovedKey, kShellExtensionClsid).AsString());
    EXPECT_EQ(directory, TestRegRead(HKEY_CURRENT_USER, kUninstallKey, "InstallLocation").AsString());
    EXPECT_EQ("\"" + program + "\" /u", TestRegRead(HKEY_CURRENT_USER, kUninstallKey, "UninstallString").AsString());
    ExpectShortcuts(directory, true, true, LinkOwner::RunningAccount);
    EXPECT_NE(std::string::npos, Log().find("Scope: the current user (/CURRENTUSER)")) << Log();
}

// Without administrator rights nothing can be replaced at the next boot: the
// held shell extension (held as a loaded DLL is: no writing, renaming
// allowed) is set aside, the new one takes its name, and a later run removes
// the one set aside once nothing holds it.
TEST_F(Scopes, PerUserHeldShellExtensionIsSetAside)
{
    ASSERT_EQ(0u, RunLimited("/CURRENTUSER"));
    const std::string directory = PerUserInstallDir();
    const std::string extension = JoinPath(directory, "VornShlx.dll");
    const std::string aside = JoinPath(directory, "~vornshx.old");
    ASSERT_TRUE(WriteFileBytes(extension, "the shell extension a running shell loaded"));
    const std::string before = MachineWideSnapshot({});
    {
        const HANDLE loaded = CreateFileA(extension.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, loaded);
        EXPECT_EQ(0u, RunLimited("/CURRENTUSER")) << Log();
        CloseHandle(loaded);
    }
    EXPECT_EQ(before, MachineWideSnapshot({})) << "no replacement at boot, nothing of the machine's";
    EXPECT_TRUE(SameAsProductFile(extension, "VornShlx.dll"));
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(ReadFileBytes(aside, &bytes));
    EXPECT_EQ("the shell extension a running shell loaded", std::string(bytes.begin(), bytes.end()));

    EXPECT_EQ(0u, RunLimited("/CURRENTUSER"));
    EXPECT_FALSE(FileExists(aside)) << "the next run removes what nothing holds any more";
    EXPECT_TRUE(SameAsProductFile(extension, "VornShlx.dll"));
}

// A machine-wide copy stays as it is and keeps working for every user; the
// per-user installation goes into the user's own directory, and the log says
// which copy it left.
TEST_F(Scopes, CopyInTheOtherScopeIsKept)
{
    const std::string machineCopy = scratch_.Sub("Machine Vorn");
    ASSERT_EQ(0u, RunLimited("/DIR=\"" + machineCopy + "\""));
    const std::string before = MachineWideSnapshot({machineCopy});
    EXPECT_EQ(0u, RunLimited("/CURRENTUSER"));
    EXPECT_EQ(before, MachineWideSnapshot({machineCopy}));
    EXPECT_TRUE(HasAllProductFiles(PerUserInstallDir()));
    EXPECT_NE(std::string::npos, Log().find("Installed copy in the other scope (every user): " +
                                            JoinPath(machineCopy, "VornShlx.dll") + ", kept"))
        << Log();
}

// A machine-wide run from a limited token: one restart, which carries the
// marker once, installs, and the first run ends with its code; a restarted
// run that ends otherwise (another copy running: 1618) hands that code back.
TEST_F(Scopes, MachineWideRunFromALimitedTokenRestartsOnce)
{
    const std::string directory = scratch_.Sub("Vorn");
    EXPECT_EQ(0u, RunLimited("/DIR=\"" + directory + "\""));
    EXPECT_TRUE(HasAllProductFiles(directory));
    const std::string log = Log();
    const std::string restarted = "/ELEVATEDRESTART /VERYSILENT";
    EXPECT_NE(std::string::npos, log.find(restarted)) << log;
    EXPECT_EQ(log.find("/ELEVATEDRESTART"), log.rfind("/ELEVATEDRESTART")) << "one hop only: " << log;

    const HANDLE running = CreateMutexA(nullptr, TRUE, "Global\\Vorn 2.9 Setup");
    ASSERT_NE(nullptr, running);
    EXPECT_EQ(1618u, RunLimited("/DIR=\"" + directory + "\""));
    ReleaseMutex(running);
    CloseHandle(running);
}

// A profile folder whose name the ANSI code page lacks: the per-user
// directory is reached through its short name, which every path, command
// and link then names, and which exists.
TEST_F(Scopes, PerUserDirectoryOutsideTheCodePageByItsShortName)
{
    const std::wstring local = Wide(scratch_.Path()) + L"\\\u738B\u82B3 Local";  // 王芳 Local
    ASSERT_TRUE(CreateDirectoryW(local.c_str(), nullptr));
    std::string directory;
    {
        const RedirectedShellFolders redirected(ShellFolder(CSIDL_DESKTOPDIRECTORY), ShellFolder(CSIDL_PROGRAMS),
                                                LinkOwner::RunningAccount, local);
        ASSERT_TRUE(redirected.IsWritten());
        EXPECT_EQ(0u, RunLimited("/CURRENTUSER")) << Log();
        const std::string server = TestRegRead(HKEY_CURRENT_USER, UserClasses(kInProcServerKey), "").AsString();
        ASSERT_GT(server.size(), 13u);
        directory = server.substr(0, server.size() - 13);  // without "\VornShlx.dll"
    }
    EXPECT_TRUE(HasAllProductFiles(directory)) << directory;
    EXPECT_EQ(std::string::npos, directory.find('?')) << "a look-alike name: " << directory;
    EXPECT_NE(INVALID_FILE_ATTRIBUTES,
              GetFileAttributesW((local + L"\\Programs\\Vorn\\VornShlx.dll").c_str()))
        << "the files are in the folder of the long name";
    EXPECT_TRUE(LinkIs(GroupLink("Vorn.lnk", LinkOwner::RunningAccount), JoinPath(directory, "VornGui.exe")));
    RemoveTree(local);
}

// Windows 9x has no per-user classes and one set of folders: /CURRENTUSER
// installs the one installation every user shares. NT 4 has profiles but no
// per-user classes: it is refused before anything is written.
TEST_F(Scopes, SystemsWithoutPerUserClasses)
{
    const struct {
        const char *mode;
        DWORD code;
        bool installed;
        const char *logged;  // nullptr: no log, the command line is wrong before it is made
    } rows[] = {
        {"win98", 0, true, "Scope: every user: Windows 9x has one installation that every user shares"},
        {"nt40", 87, false, nullptr},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.mode);
        ResetInstallerState();
        ASSERT_TRUE(TestRegWriteString(HKEY_CURRENT_USER, kInstallerAppDefaultsKey, "Version", row.mode));
        const std::string directory = scratch_.Sub(std::string("Vorn ") + row.mode);
        DeleteFileA(log_.c_str());
        Process installer;
        ASSERT_TRUE(installer.Start(SetupExePath(), "/VERYSILENT /CURRENTUSER /LOG=\"" + log_ + "\" /DIR=\"" +
                                                        directory + "\"",
                                    scratch_.Path()));
        EXPECT_EQ(row.code, installer.WaitForExit());
        EXPECT_TRUE(TestRegDeleteTree(HKEY_CURRENT_USER, kInstallerAppDefaultsKey));
        EXPECT_EQ(row.installed, HasAllProductFiles(directory));
        EXPECT_EQ(row.installed, TestRegKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey)) << "the machine's entry";
        EXPECT_FALSE(TestRegKeyExists(HKEY_CURRENT_USER, kUninstallKey)) << "no entry of the user's";
        if (row.logged)
            EXPECT_NE(std::string::npos, Log().find(row.logged)) << Log();
        else
            EXPECT_FALSE(FileExists(log_)) << Log();
    }
}

// The UAC prompt declined, as the probe beside a copy of the installer
// declines it: an unattended run ends with 1602 and writes nothing; a person
// is offered the installation for their account alone.
class DeclinedPrompt : public Scopes {
protected:
    void SetUp() override
    {
        Scopes::SetUp();
        ForgetProbe();
        installer_ = PlaceProbedInstaller(downloads_, record_);
        SetEnvironmentVariableA("VORN_PROBE_DECLINE_ELEVATION", "yes");
    }
    void TearDown() override
    {
        ForgetProbe();
        Scopes::TearDown();
    }

    // The restarts the installer asked for, as the probe recorded them.
    std::vector<std::string> Asked() const
    {
        std::vector<std::string> asked;
        for (const std::string &line : TextLines(FileText(record_)))
            if (line.rfind("ShellExecuteExW|", 0) == 0)
                asked.push_back(line);
        return asked;
    }

    const std::string downloads_ = scratch_.Sub("Downloads");
    const std::string record_ = scratch_.Sub("probe record.txt");
    std::string installer_;
};

TEST_F(DeclinedPrompt, UnattendedRunEndsWith1602AndWritesNothing)
{
    const std::string before = MachineSnapshot({});
    Process installer;
    ASSERT_TRUE(installer.StartLimited(installer_, "/VERYSILENT /LOG=\"" + log_ + "\" /NOICONS", downloads_));
    EXPECT_EQ(1602u, installer.WaitForExit());
    EXPECT_EQ((std::vector<std::string>{"ShellExecuteExW|runas|0x540|/ELEVATEDRESTART /VERYSILENT /LOG=\"" + log_ +
                                        "\" /NOICONS|declined"}),
              Asked())
        << "once, SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC, the marker first";
    EXPECT_NE(std::string::npos, Log().find("Administrator rights declined at the prompt")) << Log();
    EXPECT_EQ(before, MachineSnapshot({})) << "nothing written";
    EXPECT_FALSE(IsDirectory(PerUserInstallDir()));
}

TEST_F(DeclinedPrompt, PersonIsOfferedTheInstallationForTheirAccount)
{
    for (const int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        Process installer;
        ASSERT_TRUE(installer.StartLimited(installer_, "", downloads_));
        const HWND box = WaitForWindow(installer.Id(), kDirectoryCaption);
        ASSERT_NE(nullptr, box);
        ExpectBox(box, kDirectoryCaption, kDeclinedElevationText, {IDYES, IDNO}, BoxIcon::Question);
        ASSERT_TRUE(Answer(box, answer));
        if (answer == IDNO) {
            EXPECT_EQ(1602u, installer.WaitForExit());
            continue;
        }
        // The per-user installation's directory dialog, which the user may still leave.
        const HWND dialog = WaitForWindow(installer.Id(), kDirectoryCaption);
        ASSERT_NE(nullptr, dialog);
        EXPECT_EQ(PerUserInstallDir(), ControlText(dialog, kIdDirectoryEdit));
        PressEscape(dialog);
        EXPECT_EQ(1602u, installer.WaitForExit());
    }
}

// The offer that cannot be shown was answered by no one: the run fails
// (1603), it is not a person's cancel, and nothing is written.
TEST_F(DeclinedPrompt, OfferThatCannotBeShownFails)
{
    SetEnvironmentVariableA("VORN_PROBE_FAIL_BOX", kDirectoryCaption);
    const std::string before = MachineSnapshot({});
    Process installer;
    ASSERT_TRUE(installer.StartLimited(installer_, "/LOG=\"" + log_ + "\"", downloads_));
    EXPECT_EQ(1603u, installer.WaitForExit());
    EXPECT_NE(std::string::npos, Log().find("Box \"Vorn v2.9\" not shown")) << Log();
    EXPECT_EQ(before, MachineSnapshot({})) << "nothing written";
}

}  // namespace
