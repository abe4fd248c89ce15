// How this run talks to its user, and how it ends: every box goes through
// AskUser, every end through EndRun, so that an unattended run never shows a
// window and every run ends with a code that tells what happened.
#pragma once

#include <windows.h>

// Set once, from the command line, before anything is shown: no window and
// no box appears, and every question takes its unattended answer.
extern bool Unattended;

// The exit codes fleet tools read (Windows Installer's table, which
// deployment tools default to).
namespace ExitCode {
constexpr DWORD kInstalled = 0;
constexpr DWORD kNotEnoughMemory = ERROR_NOT_ENOUGH_MEMORY;     // 8
constexpr DWORD kInvalidCommandLine = ERROR_INVALID_PARAMETER;  // 87
constexpr DWORD kDiskFull = ERROR_DISK_FULL;                    // 112
constexpr DWORD kUserCancelled = 1602;
constexpr DWORD kIncomplete = 1603;
constexpr DWORD kAlreadyRunning = 1618;
constexpr DWORD kNewerInstalled = 1638;
constexpr DWORD kRebootRequired = 3010;
}  // namespace ExitCode

// Or'ed into an unattended answer: pause a second before giving it, as a
// person would before pressing Retry.
constexpr int kAfterAPause = 0x1000;

// Shows a message box and returns the button pressed; in an unattended run
// shows nothing and returns `unattendedAnswer`. A box the system cannot show
// answers Cancel (No for a Yes/No box), never OK, Yes or Retry, and is not
// taken for a person's answer. The log gets the box and the answer either
// way.
int AskUser(HWND owner, const char *text, const char *caption, UINT style, int unattendedAnswer);

// Something the installation should have done was left undone; `error` is
// the system's reason (a full disk makes the run end with kDiskFull rather
// than kIncomplete).
void NoteIncomplete(DWORD error);

// The shell extension is replaced at the next boot (or, with false, no
// longer: the replacement was withdrawn).
void NoteRebootRequired(bool required = true);

// The code of a run that ended here on failure: kDiskFull when a disk ran
// full, else kIncomplete.
DWORD FailureCode();

// What the run comes to, from everything noted: kInstalled,
// kRebootRequired, or FailureCode() when something was left undone.
DWORD Outcome();

// Logs `code` with its meaning and ends the process with it.
[[noreturn]] void EndRun(DWORD code);

// Ends a run abandoned after a box: kUserCancelled when a person answered
// it Cancel or No, else the failure's code (an unattended run, or a box that only
// told of the failure, or one that could not be shown).
[[noreturn]] void EndAbandonedRun();
