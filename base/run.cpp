// Boxes that an unattended run answers itself, and the run's exit code.
#include "base/run.h"

#include "base/log.h"

bool Unattended;

static bool Incomplete;
static bool DiskRanFull;
static bool RebootRequired;
// The last box was answered Cancel by a person.
static bool UserCancelled;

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
    UserCancelled = !Unattended && answer == IDCANCEL;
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

void EndRun(DWORD code)
{
    struct Meaning {
        DWORD code;
        const char *text;
    };
    static const Meaning kMeanings[] = {
        {ExitCode::kInstalled, "installed"},
        {ExitCode::kRebootRequired, "installed, reboot to finish"},
        {ExitCode::kUserCancelled, "cancelled"},
        {ExitCode::kDiskFull, "disk full"},
        {ExitCode::kAlreadyRunning, "already running"},
        {ExitCode::kNewerInstalled, "newer version installed"},
        {ExitCode::kInvalidCommandLine, "wrong command line"},
        {ExitCode::kNotEnoughMemory, "out of memory"},
    };
    const char *meaning = "failed or incomplete";
    for (const Meaning &known : kMeanings)
        if (known.code == code)
            meaning = known.text;
    Log("Exit code %lu: %s", code, meaning);
    ExitProcess(code);
}

void EndAbandonedRun()
{
    EndRun(UserCancelled ? ExitCode::kUserCancelled : FailureCode());
}
