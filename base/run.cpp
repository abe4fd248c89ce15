// Boxes that an unattended run answers itself, and the run's exit code.
#include "base/run.h"

#include "base/log.h"

bool Unattended;

static bool Incomplete;
static bool DiskRanFull;
static bool RebootRequired;

int AskUser(HWND owner, const char *text, const char *caption, UINT style, int unattendedAnswer)
{
    int answer;
    if (Unattended) {
        if (unattendedAnswer & kAfterAPause)
            Sleep(1000);
        answer = unattendedAnswer & ~kAfterAPause;
    } else {
        answer = MessageBoxA(owner, text, caption, style);
    }
    static const char *const kAnswers[] = {"none", "OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No"};
    Log("%s box \"%s\": %s -> %s", Unattended ? "Unattended" : "Shown", caption, text,
        answer >= 0 && answer <= IDNO ? kAnswers[answer] : "?");
    return answer;
}

void NoteIncomplete(DWORD error)
{
    Incomplete = true;
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL)
        DiskRanFull = true;
}

void NoteRebootRequired()
{
    RebootRequired = true;
}

DWORD FailureCode()
{
    return DiskRanFull ? ExitCode::kDiskFull : ExitCode::kIncomplete;
}

DWORD Outcome()
{
    if (Incomplete)
        return FailureCode();
    return RebootRequired ? ExitCode::kRebootRequired : ExitCode::kInstalled;
}

static const char *Meaning(DWORD code)
{
    switch (code) {
    case ExitCode::kInstalled:
        return "installed";
    case ExitCode::kRebootRequired:
        return "installed; VornShlx.dll is replaced at the next boot";
    case ExitCode::kUserCancelled:
        return "ended by the user";
    case ExitCode::kDiskFull:
        return "the disk is full";
    case ExitCode::kAlreadyRunning:
        return "another copy of the installer is running";
    case ExitCode::kNewerInstalled:
        return "a newer version is installed";
    case ExitCode::kInvalidCommandLine:
        return "the command line is wrong";
    case ExitCode::kNotEnoughMemory:
        return "not enough memory";
    default:
        return "the installation is incomplete";
    }
}

void EndRun(DWORD code)
{
    Log("Exit code %lu: %s", code, Meaning(code));
    ExitProcess(code);
}

void EndAbandonedRun()
{
    EndRun(Unattended ? FailureCode() : ExitCode::kUserCancelled);
}
