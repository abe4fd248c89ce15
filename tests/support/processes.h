// Processes and their windows: starting a program, finding its windows, and
// reading and pressing what a user would.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/poll.h"

namespace vorn_test {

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
    // Start with the limited token of the test's own (an administrator's split token: TokenLinkedToken), as a
    // standard user's double click or Intune's "User" behaviour starts the installer.
    ::testing::AssertionResult StartLimited(const std::string &exe, const std::string &arguments = "",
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


// ------------------------------------------------------------------ windows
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
// The window that owns `window` (nullptr for none): a box or a dialog belongs to the window it was opened over.
HWND OwnerOf(HWND window);
// `window` exists and its thread answers a message again: a press sent before has been handled in full.
bool Settled(HWND window);
// `window` is still open, visible and answering (so that a press sent before has been handled in full), and it is
// the only visible window of process `pid`: after a refused press, nothing else of the program came up.
::testing::AssertionResult StillOpenAlone(DWORD pid, HWND window);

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

// Waits for `process` to end, looking for its windows all the while (every 50 ms): fails the test, naming
// `what`, when one was ever visible, as none of an unattended run may be. The exit code.
DWORD WaitForExitWithoutWindows(Process &process, const std::string &what);

// ------------------------------------------------------- inside a process
// Memory in another process, freed when it goes out of scope.
class RemoteMemory {
public:
    RemoteMemory(HANDLE process, size_t size)
        : process_(process),
          at_(static_cast<char *>(VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE)))
    {
    }
    ~RemoteMemory()
    {
        if (at_)
            VirtualFreeEx(process_, at_, 0, MEM_RELEASE);
    }
    RemoteMemory(const RemoteMemory &) = delete;
    RemoteMemory &operator=(const RemoteMemory &) = delete;
    char *At() const { return at_; }

private:
    HANDLE process_;
    char *at_;
};

// Runs `function` (an address in the process) with `parameter` on a new thread of the process and waits for it;
// its exit code goes to `*exitCode`.
::testing::AssertionResult RunRemotely(HANDLE process, const void *function, void *parameter, DWORD *exitCode);

// Loads the DLL at `dll` (a full path) into the process (LoadLibraryA as a thread: kernel32 lies at the same
// address in every process); its base address there goes to `*module`.
::testing::AssertionResult LoadIntoProcess(HANDLE process, const std::string &dll, DWORD *module);

}  // namespace vorn_test
