// The restart for administrator rights, and what follows a declined prompt.
#include "installer/elevation.h"

#include <windows.h>
#include <shellapi.h>

#include "base/heap.h"
#include "base/log.h"
#include "base/run.h"
#include "base/system.h"
#include "base/text.h"
#include "installer/scope.h"
#include "installer/state.h"

// Why the restart failed, for the log that opens after it.
static DWORD RestartError;

Elevation RestartElevatedIfNeeded(bool mayRestart)
{
    if (!mayRestart || Scope != InstallScope::Machine || Options.elevatedRestart || IsWindows9x() ||
        LOBYTE(LOWORD(GetVersion())) < 6 || IsElevated())
        return Elevation::NotNeeded;
    char program[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
    // The marker first: /D= takes the rest of the line.
    static const char kMarker[] = "/ELEVATEDRESTART ";
    const char *const arguments = GetCommandLineA() + Options.argumentsAt;
    const size_t size = sizeof kMarker + TextLength(arguments);
    char *const parameters = static_cast<char *>(HeapAllocZeroed(nullptr, 1, size));
    if (!parameters)
        EndRun(ExitCode::kNotEnoughMemory);
    PutText(parameters, size, PutText(parameters, size, 0, kMarker), arguments);

    SHELLEXECUTEINFOA restart = {};
    restart.cbSize = sizeof restart;
    restart.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    restart.lpVerb = "runas";
    restart.lpFile = program;
    restart.lpParameters = parameters;
    restart.nShow = SW_SHOWNORMAL;
    if (length && length < MAX_PATH && ShellExecuteExA(&restart)) {
        // winget and Intune follow only the process they started: it ends
        // with the elevated run's code, whatever that is.
        DWORD code = ExitCode::kIncomplete;
        if (!restart.hProcess || WaitForSingleObject(restart.hProcess, INFINITE) != WAIT_OBJECT_0 ||
            !GetExitCodeProcess(restart.hProcess, &code))
            code = ExitCode::kIncomplete;
        EndRun(code);
    }
    RestartError = GetLastError();
    HeapRelease(nullptr, parameters);
    return RestartError == ERROR_CANCELLED ? Elevation::Declined : Elevation::Failed;
}

void GoOnWithoutElevation(Elevation elevation)
{
    if (elevation == Elevation::NotNeeded)
        return;
    if (elevation == Elevation::Failed) {
        SetLastError(RestartError);
        Log("The restart with administrator rights failed: error %lu: %s", RestartError, LastErrorText());
        NoteIncomplete(RestartError);
        EndRun(ExitCode::kIncomplete);
    }
    Log("Administrator rights declined at the prompt");
    if (AskUser(nullptr,
                "Installing Vorn for every user of this computer needs administrator rights.\n\n"
                "Install Vorn for you alone instead?",
                "Vorn v2.9", MB_YESNO | MB_ICONQUESTION, IDNO) != IDYES)
        EndRun(ExitCode::kUserCancelled);
    Scope = InstallScope::User;
}
