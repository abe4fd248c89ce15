// The installer's run, walked step by step as a user would, and the machine
// put back as it was before an installation.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "support/processes.h"
#include "support/wine_host.h"

namespace vorn_test {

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
    // Runs the built installer, or another copy of it at `exe` (e.g. a signed or a damaged one).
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

}  // namespace vorn_test
