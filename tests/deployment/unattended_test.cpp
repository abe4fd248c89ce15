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

// The log of an unattended run: every box in it was answered alone (none
// shown), and it ends with the exit code.
::testing::AssertionResult AnsweredAlone(const std::string &text, DWORD code)
{
    const std::vector<std::string> lines = InstallerLogLines(text);
    if (lines.empty())
        return ::testing::AssertionFailure() << "no log: " << text;
    for (const std::string &line : lines)
        if (line.find(" box \"") != std::string::npos && line.rfind("Unattended box \"", 0) != 0)
            return ::testing::AssertionFailure() << "a box of the unattended run was shown: " << line;
    const std::string last = "Exit code " + std::to_string(code) + ": ";
    if (lines.back().rfind(last, 0) != 0)
        return ::testing::AssertionFailure() << "the log ends with \"" << lines.back() << "\", not " << last;
    return ::testing::AssertionSuccess();
}

class Unattended : public ::testing::Test {
protected:
    void SetUp() override { ResetInstallerState(); }
    void TearDown() override
    {
        EXPECT_TRUE(TestRegDeleteTree(HKEY_CURRENT_USER, kInstallerAppDefaultsKey));
        ResetInstallerState();
    }

    // Runs the installer with `arguments` to its end; fails the test when a
    // window of it is ever visible, or when its log has a box that was
    // shown: the windows are looked for every 50 ms, and a box shown for
    // less would be missed, while the log has a line for every box. A run
    // that names no log of its own gets one for this (a run that ends before
    // its log is made, with 87, the help or 1618, must leave none). Returns
    // the exit code.
    DWORD RunWithoutWindows(const std::string &arguments, const std::string &exe = SetupExePath())
    {
        std::string log;
        std::string line = arguments;
        if (!NamesALog(arguments)) {
            log = scratch_.Sub("unattended run " + std::to_string(++runs_) + ".log");
            line = "/LOG=" + Quoted(log) + " " + arguments;  // before /D=, which runs to the end
        }
        Process installer;
        EXPECT_TRUE(installer.Start(exe, line, scratch_.Path()));
        const DWORD code = WaitForExitWithoutWindows(installer, arguments);
        if (!log.empty()) {
            // A wrong command line, the help and a second copy end before the log is made.
            if (code == 87 || code == 1618 || arguments.find("/HELP") != std::string::npos)
                EXPECT_FALSE(FileExists(log)) << "a log of a run that ended before it: " << arguments;
            else
                EXPECT_TRUE(AnsweredAlone(FileText(log), code)) << arguments;
            DeleteFileA(log.c_str());
        }
        return code;
    }

    static bool NamesALog(const std::string &arguments)
    {
        std::string upper = arguments;
        for (char &c : upper)
            c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        return upper.find("/LOG") != std::string::npos;
    }

    std::string Quoted(const std::string &path) const { return "\"" + path + "\""; }

    ScratchDir scratch_;
    int runs_ = 0;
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
    // A machine-wide installation's links are every user's, none the running account's own.
    const std::string group = JoinPath(CommonProgramsDirectory(), "Vorn");
    for (const char *link : {"Readme.lnk", "Vorn.lnk", "Uninstall Vorn.lnk"})
        EXPECT_EQ(startMenu, FileExists(JoinPath(group, link))) << link;
    EXPECT_EQ(desktop, FileExists(JoinPath(CommonDesktopDirectory(), "Vorn.lnk")));
    EXPECT_FALSE(IsDirectory(JoinPath(ProgramsDirectory(), "Vorn")));
    EXPECT_FALSE(FileExists(JoinPath(DesktopDirectory(), "Vorn.lnk")));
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
    EXPECT_FALSE(IsDirectory(JoinPath(CommonProgramsDirectory(), "Vorn")));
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
    const std::string text = FileText(log);
    EXPECT_TRUE(AnsweredAlone(text, 0));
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

// The longest directory the README promises, 246 characters, installs,
// given with /DIR= or /D=; one more is a wrong command line. The lengths are
// written out here: a different limit in the installer must fail this test.
TEST_F(Unattended, DirectoryOf246CharactersInstallsAnd247IsRefused)
{
    const std::string longest = scratch_.Sub(std::string(246 - scratch_.Path().size() - 1, 'v'));
    ASSERT_EQ(246u, longest.size());
    const std::string tooLong = longest + "w";
    const struct {
        std::string arguments;
        std::string directory;
        DWORD code;
    } cases[] = {
        {"/S /DIR=" + longest, longest, 0},
        {"/S /D=" + longest, longest, 0},
        {"/S /DIR=\"" + tooLong + "\"", tooLong, 87},
        {"/S /D=" + tooLong, tooLong, 87},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments);
        ResetInstallerState();
        EXPECT_EQ(c.code, RunWithoutWindows(c.arguments));
        if (c.code == 0) {
            EXPECT_TRUE(HasAllProductFiles(c.directory));
            EXPECT_EQ(c.directory, TestRegRead(HKEY_LOCAL_MACHINE, kUninstallKey, "InstallLocation").AsString());
        } else {
            ExpectNothingWritten(c.directory);
        }
        EXPECT_TRUE(RemoveTree(c.directory));
    }
}

// An unattended run whose directory cannot be created (a file stands where
// a parent folder would be) ends with 1603, writes nothing, and says why.
TEST_F(Unattended, DirectoryNotCreatedEndsWith1603)
{
    const std::string blocker = scratch_.Sub("in-the-way");
    ASSERT_TRUE(WriteFileBytes(blocker, "a file where the parent folder would be\r\n"));
    const std::string directory = JoinPath(blocker, "Vorn");
    const std::string log = scratch_.Sub("setup.log");
    EXPECT_EQ(1603u, RunWithoutWindows("/S /LOG=" + Quoted(log) + " /DIR=" + directory));
    ExpectNothingWritten(directory);
    const std::string text = FileText(log);
    EXPECT_TRUE(AnsweredAlone(text, 1603));
    EXPECT_NE(std::string::npos, text.find("Failed creating " + directory + ": error ")) << text;
}

// A link that is not made leaves the installation incomplete: 1603, in an
// unattended run and from the finish dialog alike. A file of the user's
// stands where the Start Menu group's folder (every user's) would be.
TEST_F(Unattended, LinkNotMadeEndsWith1603)
{
    const std::string group = JoinPath(CommonProgramsDirectory(), "Vorn");
    for (const bool unattended : {true, false}) {
        SCOPED_TRACE(unattended ? "unattended" : "from the finish dialog");
        ResetInstallerState();
        ASSERT_TRUE(WriteFileBytes(group, "a file of the user's, where the group folder would go\r\n"));
        const std::string directory = scratch_.Sub(unattended ? "Unattended" : "Interactive");
        if (unattended) {
            const std::string log = scratch_.Sub("setup.log");
            EXPECT_EQ(1603u, RunWithoutWindows("/S /LOG=" + Quoted(log) + " /DIR=" + directory));
            const std::string text = FileText(log);
            EXPECT_TRUE(AnsweredAlone(text, 1603));
            EXPECT_NE(std::string::npos, text.find("Vorn.lnk not made: the directory check failed")) << text;
        } else {
            InstallerRun run;
            ASSERT_TRUE(run.Start(scratch_.Path()));
            ASSERT_TRUE(run.ChooseDirectory(directory));
            ASSERT_TRUE(run.AcceptTerms());
            ASSERT_TRUE(run.Finish(true, false, false));
            EXPECT_EQ(1603u, run.WaitForExit());
        }
        EXPECT_TRUE(HasAllProductFiles(directory)) << "everything else is installed";
        EXPECT_TRUE(FileExists(group)) << "the user's file stays";
    }
}

// A full disk in an unattended run: the write is tried again for a few
// seconds, then given up as Cancel would give it up, and the run ends with
// 112, whether that abandons the installation (the main program) or leaves
// it incomplete (the readme, the last file). The install directory lies on
// the small disk.
TEST_F(Unattended, FullDiskEndsWith112)
{
    SmallDisk disk;
    ASSERT_TRUE(disk.IsMounted());
    const struct {
        const char *name;  // the file whose write fails
        ULONGLONG room;    // bytes free when the run begins
        bool finished;     // the installation goes on to its entry
    } cases[] = {
        {"VornGui.exe", 8 * SmallDisk::kPage, false},
        {"VornGui.txt", SmallDisk::SpaceBefore("VornGui.txt") + SmallDisk::kPage, true},
    };
    const std::string directory = JoinPath(disk.Path(), "Vorn");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ResetInstallerState();
        disk.Empty();
        ASSERT_TRUE(disk.LeaveFree(c.room));
        const std::string log = scratch_.Sub("setup.log");
        EXPECT_EQ(112u, RunWithoutWindows("/S /LOG=" + Quoted(log) + " /DIR=" + directory));
        const std::string text = FileText(log);
        EXPECT_TRUE(AnsweredAlone(text, 112));
        EXPECT_NE(std::string::npos, text.find("Exit code 112: disk full")) << text;
        EXPECT_EQ(c.finished, text.find("Apps & Features entry written") != std::string::npos) << text;
    }
    disk.Empty();
}

TEST_F(Unattended, HelpListsTheSwitchesAndEndsWith0)
{
    Process installer;
    ASSERT_TRUE(installer.Start(SetupExePath(), "/?", scratch_.Path()));
    const HWND box = WaitForWindow(installer.Id(), kDirectoryCaption);
    ASSERT_NE(nullptr, box);
    const std::string text = ReadMessageBox(box).text;
    for (const char *named : {"/S", "/D=", "/DIR=", "/LOG", "/NOICONS", "/DESKTOPICON", "/ALLUSERS", "/CURRENTUSER",
                              "3010", "1602", "1603", "112", "1618", "1638", "87"})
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

    const std::string text = FileText(log);
    for (const char *line : {"Vorn 2.9 installer on Windows ", "ANSI code page", "elevated: ", "Installed copy: none",
                             "Written: VornGui.exe", "Failed creating vorn_vn.dll: error 5:",
                             "Unattended box \"File creation error\": Error creating vorn_vn.dll",
                             "-> Retry", "-> Cancel", "Written: VornGui.txt", "Registry rows written: ",
                             "Apps & Features entry written", "Exit code 1603:"})
        EXPECT_NE(std::string::npos, text.find(line)) << line << " in\n" << text;
    EXPECT_EQ(std::string::npos, text.find("Written: vorn_vn.dll")) << text;
    // Each line begins with the local date and time to the millisecond.
    EXPECT_TRUE(AnsweredAlone(text, 1603));
}

// One installer at a time: a second copy ends with 1618 while the first
// waits at its dialog; the first, cancelled there, ends with 1602. The
// modes tell the installer a system with the Global\ namespace (Wine's
// default, Windows 2000 and later) and systems without it (Windows 98,
// NT 4), where the mutex has its plain name.
TEST_F(Unattended, SecondCopyEndsWith1618)
{
    for (const char *mode : {"", "win98", "nt40"}) {
        SCOPED_TRACE(*mode ? mode : "Wine's default mode");
        ResetInstallerState();
        ASSERT_TRUE(TestRegDeleteTree(HKEY_CURRENT_USER, kInstallerAppDefaultsKey));
        if (*mode) {
            ASSERT_TRUE(TestRegWriteString(HKEY_CURRENT_USER, kInstallerAppDefaultsKey, "Version", mode));
        }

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
    const std::string text = FileText(after.back());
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
    EXPECT_EQ("1638\r\n", FileText(result));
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
    const std::string newest = FileText(after.back());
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
