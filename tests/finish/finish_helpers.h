// What the finish-dialog and shortcut tests share: reading shell links back
// through the shell's link object, and observing the readme being opened by
// a recorder program registered for .txt files.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/files.h"  // Wide, LinkCount

namespace vorn_test {

// ------------------------------------------------------------- shell links
// The fields of a shell link as the link object reads them from its file.
struct LinkFields {
    std::string target;            // GetPath with SLGP_RAWPATH
    std::string arguments;         // GetArguments
    std::string iconFile;          // GetIconLocation: file ...
    int iconIndex = 0;             // ... and index
    std::string workingDirectory;  // GetWorkingDirectory
    std::string description;       // GetDescription
    WORD hotkey = 0;               // GetHotkey
    int showCommand = 0;           // GetShowCmd
};

// Loads the .lnk file at `path` into a fresh link object and reads every field. A wide `path` names a
// file that the ANSI code page may not be able to name.
::testing::AssertionResult ReadLink(const std::wstring &path, LinkFields *fields);
::testing::AssertionResult ReadLink(const std::string &path, LinkFields *fields);

// The link file at `path` exists and holds exactly `target`, `arguments` and the icon location
// (`iconFile` empty: none), and no working directory, description or hotkey, with the normal show command.
::testing::AssertionResult LinkIs(const std::wstring &path, const std::string &target,
                                  const std::string &arguments = "", const std::string &iconFile = "",
                                  int iconIndex = 0);
::testing::AssertionResult LinkIs(const std::string &path, const std::string &target,
                                  const std::string &arguments = "", const std::string &iconFile = "",
                                  int iconIndex = 0);

std::string Utf8(const std::wstring &wide);            // for messages

// Writes a shell link to `target` at `path`, as an earlier installation or another program left it.
::testing::AssertionResult WriteLink(const std::string &path, const std::string &target);

// Whose folders the installer's links go to: every user's (a machine-wide installation on the NT family), or
// the running account's own (Windows 9x, or a common folder the system cannot give).
enum class LinkOwner { EveryUser, RunningAccount };

// The installer's links: the desktop link and the Start Menu group.
std::string DesktopLink(LinkOwner owner = LinkOwner::EveryUser);                           // <desktop>\Vorn.lnk
std::string GroupFolder(LinkOwner owner = LinkOwner::EveryUser);                           // <programs>\Vorn
std::string GroupLink(const std::string &name, LinkOwner owner = LinkOwner::EveryUser);  // <programs>\Vorn\<name>

// Checks the installer's links for an installation in `directory` (a full path without a trailing
// backslash) in the folders of `owner`: the desktop link when `desktop`, else none; the group's three links
// when `startMenu`, else no group folder. Every field of every link is compared. The other owner's folders
// must hold no link of the installer's.
void ExpectShortcuts(const std::string &directory, bool desktop, bool startMenu,
                     LinkOwner owner = LinkOwner::EveryUser);

// ------------------------------------------------------- the shell's folders
// The current user's special folder `csidl` as the shell names it, in full ("" when it has none).
std::wstring ShellFolder(int csidl);

// Points the current user's Desktop and Programs folders to `desktop` and `programs` (the values "Desktop" and
// "Programs" of the Explorer's "User Shell Folders" and "Shell Folders" in HKCU), or with LinkOwner::EveryUser
// the folders every user sees ("Common Desktop" and "Common Programs" in HKLM), for the lifetime of the object,
// and puts back what was there before. A `localAppData` given points the user's "Local AppData" there too.
class RedirectedShellFolders {
public:
    RedirectedShellFolders(const std::wstring &desktop, const std::wstring &programs,
                           LinkOwner owner = LinkOwner::RunningAccount, const std::wstring &localAppData = L"");
    ~RedirectedShellFolders();
    RedirectedShellFolders(const RedirectedShellFolders &) = delete;
    RedirectedShellFolders &operator=(const RedirectedShellFolders &) = delete;

    bool IsWritten() const { return written_; }  // every value was written

private:
    struct SavedValue {
        std::wstring key, name;
        bool found = false;
        DWORD type = 0;
        std::vector<BYTE> data;
    };
    HKEY root_;
    std::vector<SavedValue> saved_;
    bool written_ = true;
};

// Deletes a file or a directory tree named by a wide path; true when it is gone.
bool RemoveTree(const std::wstring &path);

// ------------------------------------------------------------------ readme
// Registers the recorder program as the "open" command of .txt files for the
// lifetime of the object (HKCR\.txt and a class of its own), and restores what
// was there before. The recorder appends each document it opens to `logPath`.
class ReadmeRecorder {
public:
    explicit ReadmeRecorder(const std::string &logPath);
    ~ReadmeRecorder();
    ReadmeRecorder(const ReadmeRecorder &) = delete;
    ReadmeRecorder &operator=(const ReadmeRecorder &) = delete;

    bool IsRegistered() const { return registered_; }
    // Forgets earlier openings: deletes the log (no recorder may be running).
    ::testing::AssertionResult Clear();
    // Waits until the recorder has logged an opening and has ended; the documents opened so far.
    ::testing::AssertionResult WaitForOpened(std::vector<std::string> *documents);
    // Nothing was opened: no log and no recorder running. Meaningful once the program that could
    // have asked for an opening has ended (ShellExecute returns after the recorder has been started).
    ::testing::AssertionResult NothingOpened();
    // The process id of the program that started the recorder last (the desktop shell's, when it opened the
    // document); 0 when none was recorded.
    DWORD LastOpener() const;

private:
    std::string logPath_;
    bool registered_ = false;
    bool hadTxt_ = false;
    std::string oldTxtClass_;
};

}  // namespace vorn_test
