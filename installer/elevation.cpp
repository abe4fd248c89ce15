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

Elevation RestartElevatedIfNeeded()
{
    if (Scope != InstallScope::Machine || Options.elevatedRestart || IsWindows9x() ||
        LOBYTE(LOWORD(GetVersion())) < 6 || IsElevated())
        return Elevation::NotNeeded;
    // The wide calls: the arguments may hold paths the ANSI code page lacks.
    using ShellExecuteExWFn = BOOL(WINAPI *)(SHELLEXECUTEINFOW *);
    using GetCommandLineWFn = LPWSTR(WINAPI *)();
    using GetModuleFileNameWFn = DWORD(WINAPI *)(HMODULE, LPWSTR, DWORD);
    const auto shellExecuteEx = ResolveLoaded<ShellExecuteExWFn>("shell32.dll", "ShellExecuteExW");
    const auto getCommandLine = ResolveLoaded<GetCommandLineWFn>("kernel32.dll", "GetCommandLineW");
    const auto getModuleFileName = ResolveLoaded<GetModuleFileNameWFn>("kernel32.dll", "GetModuleFileNameW");
    WCHAR program[MAX_PATH];
    const DWORD length = getModuleFileName ? getModuleFileName(nullptr, program, MAX_PATH) : 0;
    if (!shellExecuteEx || !getCommandLine || !length || length >= MAX_PATH) {
        RestartError = length >= MAX_PATH ? ERROR_FILENAME_EXCED_RANGE : GetLastError();
        return Elevation::Failed;
    }
    // The marker first: /D= takes the rest of the line.
    static const WCHAR kMarker[] = L"/ELEVATEDRESTART ";
    constexpr size_t kMarkerLength = sizeof kMarker / sizeof kMarker[0] - 1;
    const WCHAR *const arguments = getCommandLine() + Options.argumentsAt;
    size_t argumentsLength = 0;
    while (arguments[argumentsLength])
        ++argumentsLength;
    auto *const parameters = static_cast<WCHAR *>(
        HeapAllocZeroed(nullptr, sizeof(WCHAR), static_cast<unsigned int>(kMarkerLength + argumentsLength + 1)));
    if (!parameters)
        EndRun(ExitCode::kNotEnoughMemory);
    for (size_t at = 0; at < kMarkerLength; ++at)
        parameters[at] = kMarker[at];
    for (size_t at = 0; at < argumentsLength; ++at)
        parameters[kMarkerLength + at] = arguments[at];

    SHELLEXECUTEINFOW restart = {};
    restart.cbSize = sizeof restart;
    restart.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    restart.lpVerb = L"runas";
    restart.lpFile = program;
    restart.lpParameters = parameters;
    restart.nShow = SW_SHOWNORMAL;
    if (shellExecuteEx(&restart)) {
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
                "Vorn v2.9", MB_YESNO | MB_ICONQUESTION, IDNO) == IDYES) {
        Scope = InstallScope::User;
        return;
    }
    // In an unattended run the person's answer was the declined prompt; a
    // box that could not be shown was answered by no one (1603).
    if (Unattended)
        EndRun(ExitCode::kUserCancelled);
    EndAbandonedRun();
}
