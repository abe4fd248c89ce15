// The installer as fleet tools run it: unattended switches, exit codes that
// tell what happened, the log, one installer at a time, and the interactive
// run's own codes. Every case runs the real installer; an unattended run is
// watched for windows from its start to its end.
#include <gtest/gtest.h>

#include "support/driver.h"

#include <string>
#include <vector>

namespace {

using namespace vorn_test;

class Unattended : public ::testing::Test {
protected:
    void SetUp() override { ResetInstallerState(); }
    void TearDown() override { ResetInstallerState(); }

    // Runs the installer with `arguments` to its end; fails the test when a
    // window of it is ever visible. Returns the exit code.
    DWORD RunWithoutWindows(const std::string &arguments, const std::string &exe = SetupExePath())
    {
        Process installer;
        EXPECT_TRUE(installer.Start(exe, arguments, scratch_.Path()));
        std::string seen;
        PollUntil([&] {
            if (seen.empty() && !VisibleWindowsOf(installer.Id()).empty())
                seen = DescribeWindowsOf(installer.Id());
            return !installer.IsRunning();
        }, kExitTimeoutMs);
        EXPECT_EQ("", seen) << "a window of the unattended run " << arguments;
        return installer.WaitForExit();
    }

    std::string Quoted(const std::string &path) const { return "\"" + path + "\""; }

    // The log file's text.
    static std::string Text(const std::string &path)
    {
        std::vector<unsigned char> bytes;
        return ReadFileBytes(path, &bytes) ? std::string(bytes.begin(), bytes.end()) : "";
    }

    ScratchDir scratch_;
};

// What an interactive installation into `directory` with the Start Menu
// group leaves: the files, the registry rows, the links, the entry.
void ExpectInstalled(const std::string &directory, bool startMenu, bool desktop)
{
    EXPECT_TRUE(HasAllProductFiles(directory));
    for (const RegistryEntry &entry : FixedEntries(directory + "\\")) {
        SCOPED_TRACE(entry.key + " " + entry.name);
        EXPECT_EQ(entry.data, TestRegRead(entry.root, entry.key, entry.name).AsString());
    }
    for (const char *extension : {"vn", "pak"})
        for (const RegistryEntry &entry : ExtensionEntries(extension, directory + "\\"))
            EXPECT_EQ(entry.data, TestRegRead(entry.root, entry.key, entry.name).AsString()) << entry.key;
    const std::string group = JoinPath(ProgramsDirectory(), "Vorn");
    for (const char *link : {"Readme.lnk", "Vorn.lnk", "Uninstall Vorn.lnk"})
        EXPECT_EQ(startMenu, FileExists(JoinPath(group, link))) << link;
    EXPECT_EQ(desktop, FileExists(JoinPath(DesktopDirectory(), "Vorn.lnk")));
    EXPECT_EQ("Vorn", TestRegRead(HKEY_LOCAL_MACHINE, kUninstallKey, "DisplayName").AsString());
    EXPECT_EQ(directory, TestRegRead(HKEY_LOCAL_MACHINE, kUninstallKey, "InstallLocation").AsString());
}

// Nothing of an installation: no directory, no registration, no entry.
void ExpectNothingWritten(const std::string &directory)
{
    EXPECT_FALSE(IsDirectory(directory));
    EXPECT_FALSE(TestRegKeyExists(HKEY_CLASSES_ROOT, kShellExtensionKey));
    EXPECT_FALSE(TestRegKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
    EXPECT_FALSE(IsDirectory(JoinPath(ProgramsDirectory(), "Vorn")));
}

TEST_F(Unattended, InstallsWhatAnInteractiveRunDoesWithoutAWindow)
{
    const std::string directory = scratch_.Sub("Vorn");
    EXPECT_EQ(0u, RunWithoutWindows("/S /DIR=" + directory));
    ExpectInstalled(directory, true, false);
}

// The command lines of the common conventions, each with the directory and
// links it asks for.
TEST_F(Unattended, SwitchesOfTheConventions)
{
    struct Case {
        const char *label;
        std::string arguments;
        std::string directory;
        bool startMenu, desktop;
    };
    const std::string spaced = scratch_.Sub("Program Files\\My Vorn 2");
    const std::string located = scratch_.Sub("located here\\Vorn");
    const std::string log = scratch_.Sub("winget log.txt");
    const Case cases[] = {
        {"NSIS: /D= last, unquoted, with blanks", "/S /D=" + spaced, spaced, true, false},
        // winget appends the silent switch, the log, the location, in this order.
        {"winget", "/VERYSILENT /LOG=" + Quoted(log) + " /DIR=" + Quoted(located), located, true, false},
        {"Inno: no group, a desktop link, accepted no-ops",
         "/sp- /SILENT /SUPPRESSMSGBOXES /NORESTART /NOICONS /DESKTOPICON \"/DIR=" + located + "\"", located, false,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ResetInstallerState();
        EXPECT_EQ(0u, RunWithoutWindows(c.arguments));
        ExpectInstalled(c.directory, c.startMenu, c.desktop);
        RemoveTree(c.directory);
    }
    const std::string text = Text(log);
    EXPECT_NE(std::string::npos, text.find("Command line: ")) << text;
    EXPECT_NE(std::string::npos, text.find("Exit code 0: installed")) << text;
}

// A wrong command line ends the run with 87 before anything is written; the
// interactive run says which argument in a box, the unattended run nothing.
TEST_F(Unattended, WrongCommandLineEndsWith87AndWritesNothing)
{
    const std::string directory = scratch_.Sub("Vorn");
    const std::vector<std::string> wrong = {
        "/S /X",
        "/S /DIR=relative\\Vorn",
        "/S /DIR=\\\\server\\share\\Vorn",
        "/S /D=C:Vorn",
        "/S /DIR=",
        "/S /DIR=C:\\" + std::string(247, 'v'),
        "/S /DIR=\"" + directory + " /LOG",
        "/S /LOG= /DIR=" + directory,
    };
    for (const std::string &arguments : wrong) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(87u, RunWithoutWindows(arguments));
        ExpectNothingWritten(directory);
    }

    Process installer;
    ASSERT_TRUE(installer.Start(SetupExePath(), "/DIR=" + directory + " /Quiet", scratch_.Path()));
    const HWND box = WaitForWindow(installer.Id(), kDirectoryCaption);
    ASSERT_NE(nullptr, box);
    const MessageBoxContent content = ReadMessageBox(box);
    EXPECT_NE(std::string::npos, content.text.find("/Quiet")) << content.text;
    ClickButton(box, IDOK);
    EXPECT_EQ(87u, installer.WaitForExit());
    ExpectNothingWritten(directory);
}

TEST_F(Unattended, HelpListsTheSwitchesAndEndsWith0)
{
    Process installer;
    ASSERT_TRUE(installer.Start(SetupExePath(), "/?", scratch_.Path()));
    const HWND box = WaitForWindow(installer.Id(), kDirectoryCaption);
    ASSERT_NE(nullptr, box);
    const std::string text = ReadMessageBox(box).text;
    for (const char *named : {"/S", "/D=", "/DIR=", "/LOG", "/NOICONS", "/DESKTOPICON", "3010", "1602", "1603",
                              "112", "1618", "1638", "87"})
        EXPECT_NE(std::string::npos, text.find(named)) << named << " in " << text;
    ClickButton(box, IDOK);
    EXPECT_EQ(0u, installer.WaitForExit());
    EXPECT_EQ(0u, RunWithoutWindows("/S /HELP"));
    ExpectNothingWritten(kDefaultInstallDir);
}

// Never a silent downgrade: a newer installed copy ends the unattended run
// with 1638 and nothing written; the same version is installed over.
TEST_F(Unattended, NewerInstalledVersionEndsWith1638)
{
    const std::string directory = scratch_.Sub("Installed");
    ASSERT_TRUE(CreateDirectoryA(directory.c_str(), nullptr));
    ASSERT_TRUE(PlaceMainProgram(JoinPath(directory, "VornGui.exe"), 2, 130));
    ASSERT_TRUE(TestRegSetShellExtensionServer(JoinPath(directory, "VornShlx.dll")));

    EXPECT_EQ(1638u, RunWithoutWindows("/S"));
    EXPECT_EQ((std::vector<std::string>{"VornGui.exe"}), DirectoryEntries(directory));
    EXPECT_FALSE(TestRegKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));

    ASSERT_TRUE(PlaceMainProgram(JoinPath(directory, "VornGui.exe"), 2, 9));
    EXPECT_EQ(0u, RunWithoutWindows("/S"));
    EXPECT_TRUE(HasAllProductFiles(directory)) << "installed over the same version, in its directory";
}

// A shell extension that a running shell holds: installed with 3010, and
// the boot puts the new copy in place.
TEST_F(Unattended, LockedShellExtensionEndsWith3010)
{
    const std::string directory = scratch_.Sub("Vorn");
    ASSERT_EQ(0u, RunWithoutWindows("/S /DIR=" + directory));
    const std::string shellExtension = JoinPath(directory, "VornShlx.dll");
    ASSERT_TRUE(WriteFileBytes(shellExtension, "the copy the shell has loaded"));
    {
        HeldFile shell(shellExtension);
        ASSERT_TRUE(shell.IsHeld());
        EXPECT_EQ(3010u, RunWithoutWindows("/S /DIR=" + directory));
        EXPECT_TRUE(SameAsProductFile(JoinPath(directory, "~vorndll.new"), "VornShlx.dll"));
    }
    RebootWine();
    EXPECT_TRUE(SameAsProductFile(shellExtension, "VornShlx.dll"));
    EXPECT_FALSE(FileExists(JoinPath(directory, "~vorndll.new")));
}

// A file that cannot be created is tried again for a few seconds, then
// skipped as Cancel would: the installation finishes incomplete, with 1603,
// and the log tells each step.
TEST_F(Unattended, FailedFileIsRetriedThenCancelledAndLogged)
{
    const std::string directory = scratch_.Sub("Vorn");
    const std::string log = scratch_.Sub("setup.log");
    ASSERT_TRUE(CreateDirectoryA(directory.c_str(), nullptr));
    // A directory in the way of the format module: every creation fails.
    ASSERT_TRUE(CreateDirectoryA(JoinPath(directory, "vorn_vn.dll").c_str(), nullptr));

    EXPECT_EQ(1603u, RunWithoutWindows("/S /LOG=" + Quoted(log) + " /DIR=" + directory));
    for (const char *name : {"VornGui.exe", "vorn_pak.dll", "VornShlx.dll", "VornGui.txt"})
        EXPECT_TRUE(SameAsProductFile(JoinPath(directory, name), name)) << name;
    EXPECT_TRUE(IsDirectory(JoinPath(directory, "vorn_vn.dll")));

    const std::string text = Text(log);
    for (const char *line : {"Vorn 2.9 installer on Windows ", "ANSI code page", "elevated: ", "Installed copy: none",
                             "Written: VornGui.exe", "Failed creating vorn_vn.dll: error 5:",
                             "Unattended box \"File creation error\": Error creating vorn_vn.dll",
                             "-> Retry", "-> Cancel", "Written: VornGui.txt", "Registry rows written: ",
                             "Apps & Features entry written", "Exit code 1603:"})
        EXPECT_NE(std::string::npos, text.find(line)) << line << " in\n" << text;
    EXPECT_EQ(std::string::npos, text.find("Written: vorn_vn.dll")) << text;
    // Each line begins with the local date and time to the millisecond.
    EXPECT_EQ(' ', text.at(23)) << text;
    EXPECT_EQ('.', text.at(19)) << text;
}

// One installer at a time: a second copy ends with 1618 while the first
// waits at its dialog; the first, cancelled there, ends with 1602.
TEST_F(Unattended, SecondCopyEndsWith1618)
{
    InstallerRun first;
    ASSERT_TRUE(first.Start(scratch_.Path()));
    EXPECT_EQ(1618u, RunWithoutWindows("/S /DIR=" + scratch_.Sub("Vorn")));

    Process second;
    ASSERT_TRUE(second.Start(SetupExePath(), "", scratch_.Path()));
    const HWND box = WaitForWindow(second.Id(), kDirectoryCaption, kWindowTimeoutMs, first.DirectoryDialog());
    ASSERT_NE(nullptr, box);
    EXPECT_NE(std::string::npos, ReadMessageBox(box).text.find("already running"));
    ClickButton(box, IDOK);
    EXPECT_EQ(1618u, second.WaitForExit());

    ClickButton(first.DirectoryDialog(), IDCANCEL);
    EXPECT_EQ(1602u, first.WaitForExit());
    ExpectNothingWritten(scratch_.Sub("Vorn"));
}

TEST_F(Unattended, InteractiveCancelEndsWith1602)
{
    InstallerRun run;
    ASSERT_TRUE(run.Start(scratch_.Path()));
    ASSERT_TRUE(run.ChooseDirectory(scratch_.Sub("Vorn")));
    const HWND terms = run.WaitForTerms();
    ASSERT_NE(nullptr, terms);
    ClickButton(terms, IDCANCEL);
    EXPECT_EQ(1602u, run.WaitForExit());
}

// The directory of the command line is proposed in an interactive run's
// dialog, and the finish dialog's boxes follow /NOICONS and /DESKTOPICON.
TEST_F(Unattended, InteractiveRunTakesTheSwitchesAsProposals)
{
    const std::string directory = scratch_.Sub("Proposed Vorn");
    InstallerRun run;
    ASSERT_TRUE(run.Start(scratch_.Path(), "/NOICONS /DESKTOPICON /D=" + directory));
    EXPECT_EQ(directory, ControlText(run.DirectoryDialog(), kIdDirectoryEdit));
    ClickButton(run.DirectoryDialog(), IDOK);
    ASSERT_TRUE(WaitForWindowGone(run.DirectoryDialog()));
    ASSERT_TRUE(run.AcceptTerms());
    const HWND finish = run.WaitForFinish();
    ASSERT_NE(nullptr, finish);
    EXPECT_FALSE(IsChecked(finish, kIdStartMenu));
    EXPECT_TRUE(IsChecked(finish, kIdDesktop));
    ClickButton(finish, IDOK);
    EXPECT_EQ(0u, run.WaitForExit());
    ExpectInstalled(directory, false, true);
}

// The installer's logs in the temporary directory, by name.
std::vector<std::string> TemporaryLogs()
{
    char temporary[MAX_PATH];
    std::vector<std::string> found;
    if (!GetTempPathA(MAX_PATH, temporary))
        return found;
    for (const std::string &name : DirectoryEntries(temporary))
        if (name.rfind("Vorn Setup Log ", 0) == 0)
            found.push_back(JoinPath(temporary, name));
    return found;
}

// Windows 98 has no Global\ namespace and no wide calls: the unattended run
// and its log work there too.
TEST_F(Unattended, WorksInAWindows98Mode)
{
    ASSERT_TRUE(TestRegWriteString(HKEY_CURRENT_USER, kInstallerAppDefaultsKey, "Version", "win98"));
    const std::string directory = scratch_.Sub("Vorn");
    const std::vector<std::string> before = TemporaryLogs();
    EXPECT_EQ(0u, RunWithoutWindows("/S /LOG /DIR=" + directory));
    EXPECT_TRUE(HasAllProductFiles(directory));
    EXPECT_TRUE(TestRegDeleteTree(HKEY_CURRENT_USER, kInstallerAppDefaultsKey));
    // The log, made with the ANSI calls there.
    const std::vector<std::string> after = TemporaryLogs();
    ASSERT_EQ(before.size() + 1, after.size());
    const std::string text = Text(after.back());
    EXPECT_NE(std::string::npos, text.find("(95/98/Me)")) << text;
    EXPECT_NE(std::string::npos, text.find("Exit code 0: installed")) << text;
    for (const std::string &log : after)
        DeleteFileA(log.c_str());
}

// Deployment scripts read the whole code from Wine's cmd after start /wait,
// not just its low byte.
TEST_F(Unattended, BatchFileReadsTheFullCode)
{
    const std::string directory = scratch_.Sub("Installed");
    ASSERT_TRUE(CreateDirectoryA(directory.c_str(), nullptr));
    ASSERT_TRUE(PlaceMainProgram(JoinPath(directory, "VornGui.exe"), 3, 0));
    ASSERT_TRUE(TestRegSetShellExtensionServer(JoinPath(directory, "VornShlx.dll")));

    const std::string batch = scratch_.Sub("deploy.bat");
    const std::string result = scratch_.Sub("code.txt");
    ASSERT_TRUE(WriteFileBytes(batch, "@echo off\r\nstart /wait \"\" \"" + SetupExePath() +
                                          "\" /S\r\necho %ERRORLEVEL%> \"" + result + "\"\r\n"));
    Process cmd;
    ASSERT_TRUE(cmd.Start("C:\\windows\\system32\\cmd.exe", "/c \"" + batch + "\"", scratch_.Path()));
    cmd.WaitForExit();
    EXPECT_EQ("1638\r\n", Text(result));
}

// With the temporary directory's log, each run gets a new file.
TEST_F(Unattended, LogInTheTemporaryDirectoryIsNeverOverwritten)
{
    const std::string directory = scratch_.Sub("Installed");
    ASSERT_TRUE(CreateDirectoryA(directory.c_str(), nullptr));
    ASSERT_TRUE(PlaceMainProgram(JoinPath(directory, "VornGui.exe"), 3, 0));
    ASSERT_TRUE(TestRegSetShellExtensionServer(JoinPath(directory, "VornShlx.dll")));
    const size_t before = TemporaryLogs().size();
    EXPECT_EQ(1638u, RunWithoutWindows("/S /LOG"));
    EXPECT_EQ(1638u, RunWithoutWindows("/S /LOG"));
    const std::vector<std::string> after = TemporaryLogs();
    ASSERT_EQ(before + 2, after.size());
    const std::string newest = Text(after.back());
    EXPECT_NE(std::string::npos, newest.find("Exit code 1638: newer version installed")) << newest;
    for (const std::string &log : after)
        DeleteFileA(log.c_str());
    ResetInstallerState();

    // A log that cannot be made ends the run before anything is written.
    EXPECT_EQ(1603u, RunWithoutWindows("/S /LOG=" + scratch_.Sub("missing\\setup.log") + " /DIR=" +
                                       scratch_.Sub("Vorn")));
    ExpectNothingWritten(scratch_.Sub("Vorn"));
}

}  // namespace
