// Drives the real installer from a test executable running in the same Wine
// prefix: starts it, finds its windows, reads and presses what a user would,
// and checks what it left on disk and in the registry.
//
// Conventions: every wait polls for a condition and gives up after a timeout
// with a googletest failure that says what was awaited and which windows the
// process had; functions that can fail return something testable (nullptr,
// false, an AssertionResult), so that a test can ASSERT on the result and stop.
// Paths are Windows paths (C:\..., Z:\...).
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vorn_test {

// ---------------------------------------------------------------- timeouts
constexpr DWORD kWindowTimeoutMs = 30000;  // for a window to appear or go away
constexpr DWORD kExitTimeoutMs = 30000;    // for a process to end

// ------------------------------------------------------- the files under test
struct ProductFile {
    const char *name;  // as installed, e.g. "VornGui.exe"
    DWORD size;        // this release's length in bytes
};
// The five files the installer writes, in the order it writes them.
extern const ProductFile kProductFiles[5];

// The time stored with each product file, as local wall-clock time.
struct StoredTime {
    const char *name;
    WORD year, month, day, hour, minute, second;
    SYSTEMTIME Local() const;  // as a SYSTEMTIME (milliseconds and weekday 0)
};
// The stored times of the five product files, in the order of kProductFiles.
extern const StoredTime kStoredTimes[5];

std::string SetupExePath();                         // the built installer, "Z:\...\vorn-2.9-setup.exe"
std::string ProductFilePath(const std::string &name);  // the expected copy of a product file (build's product dir)
std::string JoinPath(const std::string &directory, const std::string &name);  // "dir\name", one backslash

// ----------------------------------------------------------------- processes
// A started program; the destructor ends it if it still runs, so that a failed
// test leaves no windows behind for the next one.
class Process {
public:
    Process() = default;
    ~Process();
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;

    // Starts `exe` with the command-line tail `arguments` in `workingDirectory` ("" = the test's).
    ::testing::AssertionResult Start(const std::string &exe, const std::string &arguments = "",
                                     const std::string &workingDirectory = "");
    DWORD Id() const { return id_; }                 // process id, 0 before Start
    HANDLE Handle() const { return handle_; }        // process handle, nullptr before Start
    bool IsRunning() const;                          // started and not ended yet
    // Waits for the end and returns the exit code; on timeout fails the test, kills the process, returns ~0u.
    DWORD WaitForExit(DWORD timeoutMs = kExitTimeoutMs);
    void Kill();                                     // ends the process at once (if running) and waits for it

private:
    HANDLE handle_ = nullptr;
    DWORD id_ = 0;
};

// ------------------------------------------------------------------- windows
// Waits for a visible top-level window of process `pid` captioned exactly `caption` (other than `exclude`),
// then until its thread answers a message (dialog initialised); nullptr and a test failure on timeout.
HWND WaitForWindow(DWORD pid, const std::string &caption, DWORD timeoutMs = kWindowTimeoutMs,
                   HWND exclude = nullptr);
// WaitForWindow for whichever of `captions` comes first; `*which` gets its caption (fails at once if `pid` ends).
HWND WaitForAnyWindow(DWORD pid, const std::vector<std::string> &captions, std::string *which = nullptr,
                      DWORD timeoutMs = kWindowTimeoutMs);
// Waits until `window` is destroyed or hidden; false and a test failure on timeout.
bool WaitForWindowGone(HWND window, DWORD timeoutMs = kWindowTimeoutMs);
// Visible top-level windows of `pid`, oldest last as EnumWindows gives them (z-order).
std::vector<HWND> VisibleWindowsOf(DWORD pid);
// One line per visible window of `pid`: caption and class, for failure messages.
std::string DescribeWindowsOf(DWORD pid);

std::string WindowText(HWND window);                   // caption or control text (WM_GETTEXT)
std::string WindowClass(HWND window);                  // class name, e.g. "#32770", "Button"
HWND Control(HWND dialog, int id);                     // the child with that id, or nullptr
std::string ControlText(HWND dialog, int id);          // text of a dialog control ("" if missing)
bool IsChecked(HWND dialog, int id);                   // check box state (BM_GETCHECK == BST_CHECKED)
bool IsControlEnabled(HWND dialog, int id);            // IsWindowEnabled of the control
void SetControlText(HWND dialog, int id, const std::string &text);  // WM_SETTEXT, e.g. into the edit field
// Sets a check box with BM_CLICK (as a user would) when it is not in that state yet; false if it did not take.
bool SetChecked(HWND dialog, int id, bool checked);
// Presses a button: posts BM_CLICK, so the call returns even when the button opens a modal window.
void ClickButton(HWND dialog, int id);
void PressEnter(HWND window);                          // posts Enter to the window (dialogs press their default button)
void PressEscape(HWND window);                         // posts Esc to the window (dialogs treat it as IDCANCEL)
void PressCloseBox(HWND window);                       // posts WM_SYSCOMMAND SC_CLOSE (the caption's close box)
void PressAltF4(HWND window);                          // posts the Alt+F4 key stroke

// --------------------------------------------------------------- message boxes
enum class BoxIcon { None, Error, Warning, Information, Question, Other };
const char *ToString(BoxIcon icon);

struct BoxButton {
    int id;            // IDOK, IDCANCEL, IDYES, IDNO, IDRETRY, IDABORT, IDIGNORE
    std::string text;  // as shown, e.g. "&Yes"
};

struct MessageBoxContent {
    std::string caption;
    std::string text;                // the message (static id 0xFFFF)
    std::vector<BoxButton> buttons;  // in id order
    bool Has(int id) const;                    // a button with that id is present
    std::vector<int> ButtonIds() const;        // the ids present, ascending
};

MessageBoxContent ReadMessageBox(HWND box);            // caption, text and buttons of a MessageBox
// The standard icon a MessageBox shows, found by comparing its icon's pixels with the system's icons
// (waits for the box to be painted); None when it has no icon, Other when no standard icon matches.
BoxIcon MessageBoxIcon(HWND box);
// The system's text for error `code` as the installer's boxes show it (with its own fallback when there is none).
std::string SystemText(DWORD code);

// ----------------------------------------------------------------- files
bool FileExists(const std::string &path);              // a file (not a directory) is there
bool DirectoryExists(const std::string &path);
LONGLONG FileSize(const std::string &path);            // -1 when missing
bool ReadFileBytes(const std::string &path, std::vector<unsigned char> *bytes);  // whole file; false if unreadable
bool WriteFileBytes(const std::string &path, const std::string &bytes);          // create/replace with content
bool LastWriteTime(const std::string &path, FILETIME *utc);                     // as stored (UTC)
// The file at `path` has exactly the bytes of product file `name`; the failure says the first difference.
::testing::AssertionResult SameAsProductFile(const std::string &path, const std::string &name);
// The five product files are in `directory`, each exactly as the build's product file.
::testing::AssertionResult HasAllProductFiles(const std::string &directory);
bool RemoveTree(const std::string &path);              // deletes a file or directory tree; true if gone
bool EmptyDirectory(const std::string &directory);    // deletes what is in it, not itself; true if empty
// The names in a directory (files and folders, without "." and ".."), sorted byte-wise ("B" before "a").
std::vector<std::string> DirectoryEntries(const std::string &directory);
// Writes `path` as the build's VornGui.exe with fixed file version major.minor.build.revision (an installed copy).
::testing::AssertionResult PlaceMainProgram(const std::string &path, WORD major, WORD minor, WORD build = 0,
                                            WORD revision = 0);

// ------------------------------------------------------------------- stamps
ULONGLONG Ticks(const FILETIME &time);                 // the 64-bit count of 100 ns units
// The UTC last-write time product file `name` must get: its stored local time shifted by the bias in force now.
FILETIME ExpectedStamp(const std::string &name);
// The file at `path` carries the stamp of product file `name` (ExpectedStamp), to the tick.
::testing::AssertionResult HasStoredStamp(const std::string &path, const std::string &name);

// Opens a file with share mode 0 until destroyed, so that the installer (another process) gets
// ERROR_SHARING_VIOLATION on it. OPEN_ALWAYS by default: the file is created if missing.
class HeldFile {
public:
    explicit HeldFile(const std::string &path, DWORD disposition = OPEN_ALWAYS);
    ~HeldFile() { Release(); }
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;
    bool IsHeld() const { return handle_ != INVALID_HANDLE_VALUE; }  // the open succeeded
    void Release();                                                   // closes the file now

private:
    HANDLE handle_;
};

// A fresh, empty directory C:\vorn-scratch\<Suite>.<Test> for the running test; removed again when destroyed.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    const std::string &Path() const { return path_; }                // without a trailing backslash
    std::string Sub(const std::string &name) const { return JoinPath(path_, name); }  // a path inside it

private:
    std::string path_;
};

// ------------------------------------------------------------------ registry
struct RegistryValue {
    bool found = false;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    std::string AsString() const;  // REG_SZ/REG_EXPAND_SZ text without the terminating NUL
    DWORD AsDword() const;         // REG_DWORD value (0 if not 4 bytes)
};
RegistryValue ReadRegistryValue(HKEY root, const std::string &subKey, const std::string &name);  // "" = default
bool RegistryKeyExists(HKEY root, const std::string &subKey);
bool WriteRegistryString(HKEY root, const std::string &subKey, const std::string &name, const std::string &text);
bool WriteRegistryValue(HKEY root, const std::string &subKey, const std::string &name, DWORD type,
                        const void *data, DWORD size);  // creates the key if needed
bool DeleteRegistryValue(HKEY root, const std::string &subKey, const std::string &name);  // true if gone
// Deletes a key and all below it; true if gone. A symbolic link is deleted as the link, never followed.
bool DeleteRegistryTree(HKEY root, const std::string &subKey);
// Creates HKLM\<subKey> as a volatile symbolic link to HKLM\<target> (which need not exist); true on success.
bool CreateRegistryLink(const std::string &subKey, const std::string &target);
bool IsRegistryLink(HKEY root, const std::string &subKey);      // the key itself is a symbolic link
// Registers `dllPath` as the shell extension's server (InProcServer32), as an earlier installation leaves it.
bool RegisterShellExtension(const std::string &dllPath);

// The strings of a REG_MULTI_SZ value, such as PendingFileRenameOperations (empty strings left out).
std::vector<std::string> MultiStrings(const RegistryValue &value);

// Wine's settings for the installer's executable alone, e.g. its value "Version" ("win98", "win10", ...):
// the Windows version that Wine reports to the installer and to nothing else.
constexpr const char *kInstallerAppDefaultsKey = "Software\\Wine\\AppDefaults\\vorn-2.9-setup.exe";

// ------------------------------------------------------------------ the boot
// What the system does at the next boot: "wineboot -r" carries out the pending moves and wininit.ini.
void RebootWine();
// The short form of `directory` with a trailing backslash, as a wininit.ini line names it.
std::string ShortDirectory(const std::string &directory);

// Special folders, as the installer sees them.
std::string DesktopDirectory();                        // CSIDL_DESKTOPDIRECTORY
std::string ProgramsDirectory();                       // CSIDL_PROGRAMS (Start Menu\Programs)

// Removes everything an installation leaves in the machine: its registry keys and values under HKCR, HKLM
// and HKCU, the shortcuts, the default install directory, pending renames and wininit.ini.
// Call it in SetUp (and TearDown) of every test that runs the installer; fails the test if something stays.
void ResetInstallerState();

// ------------------------------------------------------- the default path
// The installer walked step by step along the default path: directory dialog -> OK -> terms -> OK ->
// finish dialog -> OK -> exit. Each step returns false (window handles: nullptr) after failing the test,
// so a test can stop at any step and look around, e.g.
//   InstallerRun run;  ASSERT_TRUE(run.Start());  ASSERT_TRUE(run.ChooseDirectory(dir));
//   ASSERT_TRUE(run.AcceptTerms());  ASSERT_TRUE(run.Finish(false, false, false));  EXPECT_EQ(0u, run.WaitForExit());
class InstallerRun {
public:
    // Runs the built installer, or another copy of it at `exe` (e.g. a signed one).
    explicit InstallerRun(std::string exe = SetupExePath()) : exe_(std::move(exe)) {}
    // Starts the installer in `workingDirectory` and waits for the directory dialog "Vorn v2.9".
    bool Start(const std::string &workingDirectory = "C:\\", const std::string &arguments = "");
    // Types `directory` into the edit field, presses OK and waits for the dialog to go.
    bool ChooseDirectory(const std::string &directory);
    // Waits for the "Directory exists" question, answers Yes and waits for it to go.
    bool ConfirmDirectoryExists();
    // ChooseDirectory with a directory that exists already, then ConfirmDirectoryExists.
    bool ChooseExistingDirectory(const std::string &directory);
    HWND WaitForTerms();                                // waits for the "License agreement?" box
    bool AcceptTerms();                                 // WaitForTerms, presses OK, waits for the box to go
    HWND WaitForFinish();                               // waits for the finish dialog "Vorn v2.9 installed"
    // WaitForFinish, sets the three check boxes (Start Menu, Desktop, readme) and presses OK.
    bool Finish(bool startMenu, bool desktop, bool readme);
    // All of the above with `directory` and no shortcuts or readme; then waits for the exit. True on exit code 0.
    bool InstallTo(const std::string &directory);
    DWORD WaitForExit(DWORD timeoutMs = kExitTimeoutMs) { return process_.WaitForExit(timeoutMs); }

    Process &process() { return process_; }
    DWORD Pid() const { return process_.Id(); }
    HWND DirectoryDialog() const { return directoryDialog_; }   // set by Start
    HWND TermsBox() const { return termsBox_; }                 // set by WaitForTerms
    HWND FinishDialog() const { return finishDialog_; }         // set by WaitForFinish

private:
    std::string exe_;
    Process process_;
    HWND directoryDialog_ = nullptr;
    HWND termsBox_ = nullptr;
    HWND finishDialog_ = nullptr;
};

// The captions and control ids of the installer's windows.
constexpr const char *kDirectoryCaption = "Vorn v2.9";
constexpr const char *kTermsCaption = "License agreement?";
constexpr const char *kFinishCaption = "Vorn v2.9 installed";
constexpr const char *kDirectoryExistsCaption = "Directory exists";
constexpr const char *kCreateErrorCaption = "File creation error";
constexpr const char *kWriteErrorCaption = "Error writing file";
constexpr const char *kErrorCaption = "Error";
constexpr int kIdDirectoryEdit = 1000;
constexpr int kIdBrowse = 1001;
constexpr int kIdStartMenu = 1000;
constexpr int kIdDesktop = 1001;
constexpr int kIdReadme = 1002;
constexpr int kIdBoxText = 0xFFFF;  // a MessageBox's message static
constexpr int kIdBoxIcon = 0x440;   // a MessageBox's icon static

constexpr const char *kShellExtensionClsid = "{7A31C2E4-5B09-4D8F-9E62-A1C3F0B8D754}";

}  // namespace vorn_test
