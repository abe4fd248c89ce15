// Boxes that an unattended run answers itself, and the run's exit code.
#include "base/run.h"

#include "base/log.h"

bool Unattended;

static bool Incomplete;
static bool DiskRanFull;
static bool RebootRequired;
// The last box was answered Cancel or No by a person.
static bool UserCancelled;

int AskUser(HWND owner, const char *text, const char *caption, UINT style, int unattendedAnswer)
{
    int answer;
    if (Unattended) {
        if (unattendedAnswer & kAfterAPause)
            Sleep(1000);
        answer = unattendedAnswer & ~kAfterAPause;
        UserCancelled = false;
    } else {
        answer = MessageBoxA(owner, text, caption, style);
        UserCancelled = answer == IDCANCEL || answer == IDNO;
        // A box that could not be shown was answered by no one: it never
        // passes for OK, Yes or Retry, never keeps a retry loop going, and
        // a run it ends ends as failed, not as cancelled.
        if (!answer) {
            Log("Box \"%s\" not shown: error %lu", caption, GetLastError());
            answer = (style & MB_TYPEMASK) == MB_YESNO ? IDNO : IDCANCEL;
        }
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

void NoteRebootRequired(bool required)
{
    RebootRequired = required;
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
    // A failed run may still have arranged a replacement at boot: the
    // system is not as it should be until a restart.
    if (RebootRequired && code != ExitCode::kRebootRequired)
        Log("A replacement at the next boot is pending: restart Windows to complete it");
    Log("Exit code %lu: %s", code, meaning);
    ExitProcess(code);
}

void EndAbandonedRun()
{
    EndRun(UserCancelled ? ExitCode::kUserCancelled : FailureCode());
}
