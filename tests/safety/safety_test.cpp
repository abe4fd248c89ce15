// The installer kept safe with whatever it is given: command lines judged
// whole before anything is written, names the ANSI code page cannot hold,
// the program's own name written in any way, one copy at a time also with
// the same log, a log in the temporary directory no one can take in
// advance, file types that follow a reinstall, boxes that fail closed, a
// replacement left pending by an earlier run, and the install directory's
// security (names compared in a Turkish locale: turkish_locale_test.cpp). Where Wine cannot
// show a behaviour (it keeps no security descriptors, a box always shows, a
// session may always create global objects), a probe in the installer's
// process records what the installer asks of the system, or makes the call
// fail (support/installer_probe.cpp).
#include <gtest/gtest.h>

#include "support/driver.h"

#include <string>
#include <vector>

namespace {

using namespace vorn_test;

constexpr const char *kSecuredDirectory = "O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)";

std::string Text(const std::string &path)
{
    std::vector<unsigned char> bytes;
    return ReadFileBytes(path, &bytes) ? std::string(bytes.begin(), bytes.end()) : "";
}

bool Contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

size_t Count(const std::string &text, const std::string &part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

std::wstring Wide(const std::string &text)
{
    return std::wstring(text.begin(), text.end());  // ASCII paths of the tests
}

bool WideExists(const std::wstring &path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string WideText(const std::wstring &path)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "";
    std::string text(GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    ReadFile(file, &text[0], static_cast<DWORD>(text.size()), &read, nullptr);
    CloseHandle(file);
    return text;
}

// Runs `application` with the command line exactly as given (the program's
// name included, as a launcher writes it) to its end; the exit code.
DWORD RunExactly(const std::wstring &application, const std::wstring &commandLine, const std::string &directory)
{
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(L'\0');
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        Wide(directory).c_str(), &startup, &info)) {
        ADD_FAILURE() << "cannot start: error " << GetLastError();
        return ~0u;
    }
    CloseHandle(info.hThread);
    DWORD code = ~0u;
    if (WaitForSingleObject(info.hProcess, kExitTimeoutMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(info.hProcess, &code);
    else
        TerminateProcess(info.hProcess, 1);
    CloseHandle(info.hProcess);
    return code;
}

class Safety : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetInstallerState();
        ForgetProbe();
    }

    void TearDown() override
    {
        ForgetProbe();
        ResetInstallerState();
    }

    // A download folder with a copy of the installer and the probe beside
    // it; the probe records into record_. Returns the installer's path.
    std::string ProbedInstaller() { return PlaceProbedInstaller(scratch_.Sub("downloads"), record_); }

    // What the probe recorded; fails the test when the probe was not loaded.
    std::string Recorded() const
    {
        const std::string text = Text(record_);
        EXPECT_TRUE(Contains(text, "patched|GetProcAddress")) << "the probe did not run:\n" << text;
        return text;
    }

    // Runs `exe` with `arguments` to its end, failing the test when a window
    // of it is ever visible; the exit code.
    DWORD RunUnattended(const std::string &arguments, const std::string &exe = SetupExePath())
    {
        Process installer;
        EXPECT_TRUE(installer.Start(exe, arguments, scratch_.Path()));
        return WaitForExitWithoutWindows(installer, arguments);
    }

    ScratchDir scratch_;
    const std::string record_ = scratch_.Sub("probe record.txt");
};

// Each command line is judged whole before anything is written: a wrong one
// (or a help request) leaves every file as it was, the log it names too.
TEST_F(Safety, CommandLineIsJudgedWholeBeforeAnythingIsWritten)
{
    const std::string cut = scratch_.Sub("cut");
    ASSERT_TRUE(WriteFileBytes(cut, "a file of the user's"));
    const std::string log = scratch_.Sub("new.log");
    const std::string directory = scratch_.Sub("Vorn");
    const struct {
        const char *what;
        std::string arguments;
        DWORD code;
    } rows[] = {
        {"an unquoted log path with a blank: its first part names a file that exists",
         "/S /LOG=" + cut + " off.log /DIR=" + directory, 87},
        {"a wrong switch after the log", "/S /LOG=" + log + " /X", 87},
        {"a relative directory after the log", "/S /LOG=" + log + " /DIR=relative\\Vorn", 87},
        {"a directory too long after the log", "/S /LOG=" + log + " /DIR=C:\\" + std::string(247, 'v'), 87},
        {"help with a log", "/S /LOG=" + log + " /HELP", 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.code, RunUnattended(row.arguments));
        EXPECT_EQ("a file of the user's", Text(cut));
        EXPECT_FALSE(FileExists(log));
        EXPECT_FALSE(FileExists(cut + " off.log"));
        EXPECT_FALSE(IsDirectory(directory));
    }
}

// On the NT family the paths of the command line come from its UTF-16 text:
// a log path keeps every character; a directory that the ANSI code page
// cannot hold is refused, never bent into a look-alike.
TEST_F(Safety, PathsOutsideTheCodePage)
{
    ASSERT_EQ(1252u, GetACP()) << "the rows assume the Western code page";
    const std::wstring scratch = Wide(scratch_.Path());
    const std::wstring exe = Wide(SetupExePath());
    const struct {
        const char *what;
        std::wstring name;        // the directory's last name
        std::wstring lookAlike;   // what the ANSI code page would make of it
    } directories[] = {
        {"a letter with a best-fit look-alike (A with macron)", L"Vorn\x0100", L"VornA"},
        {"a character without one (a CJK ideograph)", L"Vorn\x4E00", L"Vorn?"},
    };
    for (const auto &row : directories) {
        SCOPED_TRACE(row.what);
        const std::wstring directory = scratch + L"\\" + row.name;
        EXPECT_EQ(87u, RunExactly(exe, L"\"" + exe + L"\" /S /DIR=\"" + directory + L"\"", scratch_.Path()));
        EXPECT_FALSE(WideExists(directory));
        EXPECT_FALSE(WideExists(scratch + L"\\" + row.lookAlike));
        EXPECT_FALSE(TestRegKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
    }

    // winget's log in a profile whose name the code page lacks.
    const std::wstring log = scratch + L"\\\x043B\x043E\x0433 \x0100\x4E00.txt";
    const std::string directory = scratch_.Sub("Vorn");
    EXPECT_EQ(0u, RunExactly(exe, L"\"" + exe + L"\" /VERYSILENT /LOG=\"" + log + L"\" /DIR=\"" + Wide(directory) +
                                      L"\"",
                             scratch_.Path()));
    EXPECT_TRUE(HasAllProductFiles(directory));
    const std::string text = WideText(log);
    EXPECT_TRUE(Contains(text, "Exit code 0: installed")) << text;
    EXPECT_TRUE(DeleteFileW(log.c_str()));
}

// The program's name as launchers write it: behind blanks, and unquoted with
// blanks of its own, which CreateProcess accepts.
TEST_F(Safety, ProgramNameWithBlanks)
{
    const std::string folder = scratch_.Sub("Setup Files");
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    const std::string exe = JoinPath(folder, "vorn setup.exe");
    ASSERT_TRUE(CopyFileA(SetupExePath().c_str(), exe.c_str(), FALSE));
    const struct {
        const char *what;
        std::wstring line;
        std::string directory;
    } rows[] = {
        {"unquoted, with blanks", Wide(exe + " /S /DIR=" + scratch_.Sub("A")), scratch_.Sub("A")},
        {"unquoted, without .exe", Wide(folder + "\\vorn setup /S /DIR=" + scratch_.Sub("B")), scratch_.Sub("B")},
        {"quoted, behind blanks", Wide("   \"" + exe + "\" /S /DIR=" + scratch_.Sub("C")), scratch_.Sub("C")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        ResetInstallerState();
        EXPECT_EQ(0u, RunExactly(Wide(exe), row.line, scratch_.Path()));
        EXPECT_TRUE(HasAllProductFiles(row.directory));
    }
}

// Fleet tools give every run the same log name: a second copy started while
// the first runs ends with 1618, which they retry, and leaves the first
// one's log alone.
TEST_F(Safety, SameLogWhileACopyRuns)
{
    const std::string log = scratch_.Sub("vorn-2.9-setup.log");
    InstallerRun first;
    ASSERT_TRUE(first.Start(scratch_.Path(), "/LOG=\"" + log + "\""));
    EXPECT_EQ(1618u, RunUnattended("/VERYSILENT /LOG=\"" + log + "\" /DIR=" + scratch_.Sub("Vorn")));
    ClickButton(first.DirectoryDialog(), IDCANCEL);
    EXPECT_EQ(1602u, first.WaitForExit());
    const std::string text = Text(log);
    EXPECT_EQ(1u, Count(text, "Vorn 2.9 installer on Windows")) << text;
    EXPECT_TRUE(Contains(text, "Exit code 1602: cancelled")) << text;
    EXPECT_FALSE(Contains(text, "1618")) << text;
}

// The local date as the temporary log's name has it.
std::string Today()
{
    SYSTEMTIME today;
    GetLocalTime(&today);
    char text[16];
    wsprintfA(text, "%04u-%02u-%02u", today.wYear, today.wMonth, today.wDay);
    return text;
}

std::string TemporaryDirectory()
{
    char path[MAX_PATH];
    const DWORD length = GetTempPathA(MAX_PATH, path);
    return length && length < MAX_PATH ? std::string(path, length - 1) : "";
}

// The log in the temporary directory, which every user may write to under
// LocalSystem: its name holds the process id and a tick count, and a name
// that is taken all the same is passed over, the file left as it was.
TEST_F(Safety, TemporaryLogNames)
{
    Process installer;
    ASSERT_TRUE(installer.Start(SetupExePath(), "/S /LOG /DIR=" + scratch_.Sub("Vorn"), scratch_.Path()));
    const DWORD id = installer.Id();
    EXPECT_EQ(0u, installer.WaitForExit());
    const std::string prefix = "Vorn Setup Log " + Today() + " " + std::to_string(id) + "-";
    std::string made;
    for (const std::string &name : DirectoryEntries(TemporaryDirectory()))
        if (name.rfind(prefix, 0) == 0)
            made = JoinPath(TemporaryDirectory(), name);
    ASSERT_NE("", made) << prefix;
    EXPECT_TRUE(Contains(Text(made), "Exit code 0: installed"));
    DeleteFileA(made.c_str());

    // With the probe the id is 4242 and the tick count 1000: the name is
    // known, and someone made it first.
    const std::string exe = ProbedInstaller();
    SetEnvironmentVariableA("VORN_PROBE_FIXED_NAME", "yes");
    const std::string taken = JoinPath(TemporaryDirectory(), "Vorn Setup Log " + Today() + " 4242-1000.txt");
    const std::string next = JoinPath(TemporaryDirectory(), "Vorn Setup Log " + Today() + " 4242-1001.txt");
    ASSERT_TRUE(WriteFileBytes(taken, "made by someone else"));
    ResetInstallerState();
    EXPECT_EQ(0u, RunUnattended("/S /LOG /DIR=" + scratch_.Sub("Vorn2"), exe));
    EXPECT_EQ("made by someone else", Text(taken));
    EXPECT_TRUE(Contains(Text(next), "Exit code 0: installed")) << Text(next);
    EXPECT_TRUE(Contains(Recorded(), "patched|GetTickCount"));
    DeleteFileA(taken.c_str());
    DeleteFileA(next.c_str());
}

// Installed again into another directory, the product's own file types open
// the new copy; another product's working association stays.
TEST_F(Safety, FileTypesFollowAReinstall)
{
    ASSERT_TRUE(TestRegWriteString(HKEY_CLASSES_ROOT, ".pak", "", "OtherApp.pak"));
    ASSERT_TRUE(TestRegWriteString(HKEY_CLASSES_ROOT, "OtherApp.pak", "", "Another program's file"));
    const std::string first = scratch_.Sub("First");
    const std::string second = scratch_.Sub("Second");
    EXPECT_EQ(0u, RunUnattended("/S /DIR=" + first));
    EXPECT_EQ(0u, RunUnattended("/S /DIR=" + second));
    for (const RegistryEntry &entry : ExtensionEntries("vn", second + "\\")) {
        SCOPED_TRACE(entry.key + " [" + entry.name + "]");
        EXPECT_EQ(entry.data, TestRegRead(entry.root, entry.key, entry.name).AsString());
    }
    EXPECT_EQ("OtherApp.pak", TestRegRead(HKEY_CLASSES_ROOT, ".pak", "").AsString());
    EXPECT_FALSE(TestRegKeyExists(HKEY_CLASSES_ROOT, "Vorn_ext_pak"));
    EXPECT_TRUE(TestRegDeleteTree(HKEY_CLASSES_ROOT, "OtherApp.pak"));
}

// A box the system cannot show is answered Cancel or No, never OK, Yes or
// Retry, and the run that it ends ends as failed (1603), with a log line.
TEST_F(Safety, BoxesThatCannotBeShownFailClosed)
{
    const std::string exe = ProbedInstaller();
    const std::string log = scratch_.Sub("setup.log");

    SCOPED_TRACE("the terms prompt");
    SetEnvironmentVariableA("VORN_PROBE_FAIL_BOX", "License agreement?");
    {
        InstallerRun run(exe);
        ASSERT_TRUE(run.Start(scratch_.Path(), "/LOG=\"" + log + "\""));
        ASSERT_TRUE(run.ChooseDirectory(scratch_.Sub("Vorn")));
        EXPECT_EQ(1603u, run.WaitForExit());
    }
    EXPECT_FALSE(FileExists(JoinPath(scratch_.Sub("Vorn"), "VornGui.exe")));
    EXPECT_TRUE(Contains(Text(log), "Box \"License agreement?\" not shown: error 8")) << Text(log);

    SCOPED_TRACE("the newer-version question");
    const std::string installed = scratch_.Sub("Installed");
    ASSERT_TRUE(CreateDirectoryA(installed.c_str(), nullptr));
    ASSERT_TRUE(PlaceMainProgram(JoinPath(installed, "VornGui.exe"), 3, 0));
    ASSERT_TRUE(TestRegSetShellExtensionServer(JoinPath(installed, "VornShlx.dll")));
    SetEnvironmentVariableA("VORN_PROBE_FAIL_BOX", "Newer Vorn installed");
    {
        Process run;
        ASSERT_TRUE(run.Start(exe, "", scratch_.Path()));
        EXPECT_EQ(1603u, run.WaitForExit());
    }
    EXPECT_EQ((std::vector<std::string>{"VornGui.exe"}), DirectoryEntries(installed));
    EXPECT_FALSE(TestRegKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
    ResetInstallerState();

    SCOPED_TRACE("a retry box: asked once, never again");
    const std::string directory = scratch_.Sub("Blocked");
    ASSERT_TRUE(CreateDirectoryA(directory.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(JoinPath(directory, "vorn_vn.dll").c_str(), nullptr));
    SetEnvironmentVariableA("VORN_PROBE_FAIL_BOX", "File creation error");
    {
        InstallerRun run(exe);
        ASSERT_TRUE(run.Start(scratch_.Path()));
        ASSERT_TRUE(run.ChooseExistingDirectory(directory));
        ASSERT_TRUE(run.AcceptTerms());
        ASSERT_TRUE(run.Finish(false, false, false));
        EXPECT_EQ(1603u, run.WaitForExit());
    }
    EXPECT_EQ(1u, Count(Recorded(), "MessageBoxA|File creation error|failed")) << Recorded();
    EXPECT_TRUE(SameAsProductFile(JoinPath(directory, "VornGui.txt"), "VornGui.txt"));
}

// The records of the security calls, one per line.
std::vector<std::string> SecurityCalls(const std::string &record)
{
    std::vector<std::string> calls;
    size_t at = 0;
    for (size_t end; (end = record.find("\r\n", at)) != std::string::npos; at = end + 2) {
        const std::string line = record.substr(at, end - at);
        if (line.rfind("SetNamedSecurityInfoA|", 0) == 0 || line.rfind("SetSecurityInfo|", 0) == 0)
            calls.push_back(line);
    }
    return calls;
}

// A machine-wide installation outside the system's protected folders: the
// directory, new or found, gets Administrators as owner and a protected DACL
// of the kind Program Files has, before a file is written; each file written
// gets that owner and only what the directory passes on. In Program Files,
// and on Windows 98 and NT 4, nothing is set.
TEST_F(Safety, InstallDirectorySecurity)
{
    const std::string exe = ProbedInstaller();
    // OWNER, DACL and PROTECTED_DACL; OWNER, DACL and UNPROTECTED_DACL.
    const std::string directoryInformation = "|1|0x80000005|";
    const std::string fileInformation = "|1|0x20000005|";

    const std::string made = scratch_.Sub("Vorn");
    EXPECT_EQ(0u, RunUnattended("/S /DIR=" + made, exe));
    std::vector<std::string> calls = SecurityCalls(Recorded());
    ASSERT_EQ(6u, calls.size()) << Recorded();
    EXPECT_EQ("SetNamedSecurityInfoA|" + made + directoryInformation + kSecuredDirectory, calls[0]);
    for (const std::string &call : std::vector<std::string>(calls.begin() + 1, calls.end())) {
        EXPECT_EQ(0u, call.find("SetSecurityInfo|")) << call;
        EXPECT_TRUE(Contains(call, made + "\\")) << call;
        EXPECT_TRUE(Contains(call, fileInformation + "O:BAD:")) << call;
    }
    for (const char *name : {"VornGui.exe", "vorn_vn.dll", "vorn_pak.dll", "VornShlx.dll", "VornGui.txt"})
        EXPECT_EQ(1u, Count(Recorded(), "SetSecurityInfo|" + JoinPath(made, name) + "|")) << name;

    // A directory that exists, with a file a user made in it first.
    const std::string found = scratch_.Sub("Found");
    ASSERT_TRUE(CreateDirectoryA(found.c_str(), nullptr));
    ASSERT_TRUE(WriteFileBytes(JoinPath(found, "VornShlx.dll"), "a user's DLL"));
    DeleteFileA(record_.c_str());
    ResetInstallerState();
    EXPECT_EQ(0u, RunUnattended("/S /DIR=" + found, exe));
    calls = SecurityCalls(Recorded());
    ASSERT_EQ(6u, calls.size()) << Recorded();
    EXPECT_EQ("SetNamedSecurityInfoA|" + found + directoryInformation + kSecuredDirectory, calls[0]);
    EXPECT_EQ(1u, Count(Recorded(), "SetSecurityInfo|" + JoinPath(found, "VornShlx.dll") + fileInformation))
        << Recorded();
    EXPECT_TRUE(SameAsProductFile(JoinPath(found, "VornShlx.dll"), "VornShlx.dll"));

    // The controls: places and systems where nothing is to be set.
    const struct {
        const char *what;
        const char *version;  // Wine's Windows version for the installer; nullptr for the prefix's own
        std::string directory;
    } untouched[] = {
        {"in Program Files", nullptr, "C:\\Program Files\\Vorn Safety"},
        {"on Windows 98", "win98", scratch_.Sub("Vorn98")},
        {"on NT 4", "nt40", scratch_.Sub("VornNT4")},
    };
    for (const auto &row : untouched) {
        SCOPED_TRACE(row.what);
        DeleteFileA(record_.c_str());
        ResetInstallerState();
        if (row.version) {
            ASSERT_TRUE(TestRegWriteString(HKEY_CURRENT_USER, kInstallerAppDefaultsKey, "Version", row.version));
        }
        EXPECT_EQ(0u, RunUnattended("/S /DIR=\"" + row.directory + "\"", exe));
        EXPECT_TRUE(HasAllProductFiles(row.directory));
        EXPECT_EQ(std::vector<std::string>{}, SecurityCalls(Recorded()));
        if (row.version) {
            EXPECT_TRUE(TestRegDeleteValue(HKEY_CURRENT_USER, kInstallerAppDefaultsKey, "Version"));
        }
        RemoveTree(row.directory);
    }
}

// The one-copy mutex: a Global\ name this session may not create gives way
// to the session's own name; a mutex that exists, whether or not it may be
// opened, is another copy; any other failure is logged and the run goes on.
TEST_F(Safety, OneCopyMutex)
{
    const std::string exe = ProbedInstaller();
    const std::string log = scratch_.Sub("setup.log");

    SCOPED_TRACE("a session that may not create global objects");
    SetEnvironmentVariableA("VORN_PROBE_MUTEX", "refuse-global");
    EXPECT_EQ(0u, RunUnattended("/S /DIR=" + scratch_.Sub("Vorn"), exe));
    EXPECT_TRUE(Contains(Recorded(), "CreateMutexA|Global\\Vorn 2.9 Setup|refused")) << Recorded();
    EXPECT_TRUE(Contains(Recorded(), "CreateMutexA|Vorn 2.9 Setup|made|0")) << Recorded();
    {
        InstallerRun first(exe);
        ASSERT_TRUE(first.Start(scratch_.Path()));
        EXPECT_EQ(1618u, RunUnattended("/S /DIR=" + scratch_.Sub("Vorn"), exe));
        ClickButton(first.DirectoryDialog(), IDCANCEL);
        EXPECT_EQ(1602u, first.WaitForExit());
    }

    SCOPED_TRACE("an existing mutex this process may not open");
    SetEnvironmentVariableA("VORN_PROBE_MUTEX", "refuse-all");
    {
        const HANDLE held = CreateMutexA(nullptr, FALSE, "Global\\Vorn 2.9 Setup");
        ASSERT_NE(nullptr, held);
        EXPECT_EQ(1618u, RunUnattended("/S /DIR=" + scratch_.Sub("Vorn"), exe));
        CloseHandle(held);
    }

    SCOPED_TRACE("another kind of object in the way");
    SetEnvironmentVariableA("VORN_PROBE_MUTEX", nullptr);
    ResetInstallerState();
    {
        const HANDLE event = CreateEventA(nullptr, FALSE, FALSE, "Global\\Vorn 2.9 Setup");
        ASSERT_NE(nullptr, event);
        EXPECT_EQ(0u, RunUnattended("/S /LOG=" + log + " /DIR=" + scratch_.Sub("Vorn"), exe));
        CloseHandle(event);
    }
    EXPECT_TRUE(Contains(Text(log), "One-copy mutex not made: error 6")) << Text(log);
}

// The error mode a deployment agent set (here: no crash box) stays, with
// the installer's own flag added.
TEST_F(Safety, ErrorModeKeepsTheFlagsItFinds)
{
    const std::string exe = ProbedInstaller();
    SetEnvironmentVariableA("VORN_PROBE_ERROR_MODE", "0x0002");  // SEM_NOGPFAULTERRORBOX
    EXPECT_EQ(0u, RunUnattended("/S /DIR=" + scratch_.Sub("Vorn"), exe));
    const std::string record = Recorded();
    const size_t last = record.rfind("SetErrorMode|");
    ASSERT_NE(std::string::npos, last) << record;
    EXPECT_EQ(0u, record.compare(last, 19, "SetErrorMode|0x0003")) << record;
}

// A replacement at boot that an earlier run left pending is withdrawn when
// this run writes the shell extension itself: the earlier copy must not
// replace it at the next boot. A run that fails while its own replacement
// is pending says that a restart is still needed.
TEST_F(Safety, EarlierPendingReplacement)
{
    const std::string directory = scratch_.Sub("Vorn");
    const std::string shellExtension = JoinPath(directory, "VornShlx.dll");
    const std::string temporary = JoinPath(directory, "~vorndll.new");
    ASSERT_EQ(0u, RunUnattended("/S /DIR=" + directory));
    {
        HeldFile shell(shellExtension);
        ASSERT_TRUE(shell.IsHeld());
        ASSERT_EQ(3010u, RunUnattended("/S /DIR=" + directory));
    }
    // What the earlier run left, as an older release's copy would be.
    ASSERT_TRUE(WriteFileBytes(temporary, "an older shell extension"));
    const std::string log = scratch_.Sub("setup.log");
    EXPECT_EQ(0u, RunUnattended("/S /LOG=" + log + " /DIR=" + directory));
    EXPECT_TRUE(Contains(Text(log), "Earlier deferral withdrawn: yes, ~vorndll.new removed: yes")) << Text(log);
    EXPECT_FALSE(FileExists(temporary));
    RebootWine();
    EXPECT_TRUE(SameAsProductFile(shellExtension, "VornShlx.dll"));

    // Held again, and the readme cannot be written: 1603 with the
    // replacement pending.
    ASSERT_TRUE(RemoveTree(JoinPath(directory, "VornGui.txt")));
    ASSERT_TRUE(CreateDirectoryA(JoinPath(directory, "VornGui.txt").c_str(), nullptr));
    {
        HeldFile shell(shellExtension);
        ASSERT_TRUE(shell.IsHeld());
        EXPECT_EQ(1603u, RunUnattended("/S /LOG=" + log + " /DIR=" + directory));
    }
    EXPECT_TRUE(Contains(Text(log), "A replacement at the next boot is pending: restart Windows to complete it"))
        << Text(log);
    RebootWine();
}

}  // namespace
