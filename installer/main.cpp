// The installer's entry point and its one straight sequence of stages.
#include <windows.h>

#include "base/file_io.h"
#include "base/heap.h"
#include "base/log.h"
#include "base/run.h"
#include "base/path.h"
#include "base/system.h"
#include "base/text.h"
#include "fileout/reboot.h"
#include "fileout/writer.h"
#include "installer/arguments.h"
#include "installer/command_line.h"
#include "installer/directory_security.h"
#include "installer/elevation.h"
#include "installer/one_copy.h"
#include "installer/scope.h"
#include "installer/stages.h"
#include "installer/start_up.h"
#include "installer/state.h"
#include "integration/shell_registration.h"
#include "payload/decode.h"
#include "resources/ids.h"

namespace {

// What the installation does when a file cannot be created or written.
enum class OnFailure {
    EndInstallation,      // nothing of this run is worth keeping yet
    AbandonMainProgram,   // remove the main program and end
    AbandonShellExtension, // remove the shell extension and the main program, and end
    KeepGoing,            // skip the file, or leave it short, and carry on
};

struct OutputStep {
    const char *fileName;
    const PayloadEntry &entry;
    WhenHeld whenHeld;
    OnFailure whenNotCreated;
    OnFailure whenNotWritten;
};

[[noreturn]] void AbandonMainProgram()
{
    CloseOutputFileIfOpen();
    DeleteFileA("VornGui.exe");
    EndAbandonedRun();
}

[[noreturn]] void AbandonShellExtension()
{
    CloseOutputFileIfOpen();
    DeleteFileA("VornShlx.dll");
    DiscardDeferredShellExtension();
    RestoreSetAsideShellExtension();
    AbandonMainProgram();
}

void Abandon(OnFailure failure)
{
    switch (failure) {
    case OnFailure::EndInstallation:
        EndAbandonedRun();
    case OnFailure::AbandonMainProgram:
        AbandonMainProgram();
    case OnFailure::AbandonShellExtension:
        AbandonShellExtension();
    case OnFailure::KeepGoing:
        break;
    }
}

// A chunk that does not decode cannot be retried: the bytes in the image are
// wrong. The file takes the way of a failed write, after this box.
void ReportDamagedPayload(const char *fileName)
{
    Log("Damaged: %s", fileName);
    NoteIncomplete(ERROR_INVALID_DATA);
    char *const message = WorkBuffer + WorkSlice::kMessage;
    wsprintfA(message, "The installer is damaged: %s could not be unpacked. Please download it again.", fileName);
    AskUser(nullptr, message, "Installer damaged", MB_OK | MB_ICONERROR, IDOK);
}

// Decodes the file chunk by chunk into WorkBuffer and writes each chunk that
// decoded. False when a chunk did not decode or the user cancelled a failed
// write.
bool WriteDecodedFile(const OutputStep &step)
{
    for (DWORD left = step.entry.decodedLength; left;) {
        const DWORD chunk = left < kWorkBufferSize ? left : kWorkBufferSize;
        if (!DecodeChunk(chunk, chunk == left)) {
            ReportDamagedPayload(step.fileName);
            return false;
        }
        if (!WriteOutputChunk(chunk))
            return false;
        left -= chunk;
    }
    return true;
}

// True when the file was created and written whole.
bool InstallFile(const OutputStep &step, bool first)
{
    if (!OpenOutputFile(step.fileName, step.whenHeld)) {
        Abandon(step.whenNotCreated);
        return false;
    }
    if (first)
        StartDecoding(step.entry);
    else
        BeginPayloadFile(step.entry);
    // A file left short after a cancelled write or a damaged chunk is still
    // stamped and closed.
    const bool whole = WriteDecodedFile(step);
    if (!whole)
        Abandon(step.whenNotWritten);
    if (!CloseOutputFile(&step.entry.localTime)) {
        NoteIncomplete(GetLastError());
        return false;
    }
    if (whole)
        Log("Written: %s", step.fileName);
    return whole;
}

// True when the readme was written whole, the one condition under which the
// finish dialog may open it.
bool InstallPayload()
{
    static const OutputStep kMainProgram = {"VornGui.exe", MainProgramEntry, WhenHeld::Ask,
                                            OnFailure::EndInstallation, OnFailure::AbandonMainProgram};
    static const OutputStep kReadme = {"VornGui.txt", ReadmeEntry, WhenHeld::Ask, OnFailure::KeepGoing,
                                       OnFailure::KeepGoing};
    InstallFile(kMainProgram, true);
    for (const FormatModule &module : FormatModuleTable) {
        char fileName[MAX_PATH];
        wsprintfA(fileName, "vorn_%s.dll", module.extension);
        InstallFile({fileName, module.entry, WhenHeld::Ask, OnFailure::KeepGoing, OnFailure::KeepGoing}, false);
    }
    // A running shell holds its extension open.
    InstallFile({"VornShlx.dll", ShellExtensionEntry,
                 RootsOfThisRun().replaceAtBoot ? WhenHeld::ReplaceAtBoot : WhenHeld::SetAside,
                 OnFailure::AbandonMainProgram, OnFailure::AbandonShellExtension},
                false);
    const bool readmeWritten = InstallFile(kReadme, false);
    EndDecoding();
    return readmeWritten;
}

// A box (none in an unattended run) that ends the run before anything is
// written.
[[noreturn]] void EndWithBox(const char *text, UINT icon, DWORD code)
{
    AskUser(nullptr, text, "Vorn v2.9", MB_OK | icon, IDOK);
    EndRun(code);
}

[[noreturn]] void RefuseCommandLine(const char *argument)
{
    char message[sizeof Options.wrong + 64];
    wsprintfA(message, "The command line is not valid:\n%s\n\nSee the switches with /?.", argument);
    EndWithBox(message, MB_ICONERROR, ExitCode::kInvalidCommandLine);
}

// The facts a log's reader needs to make sense of the rest.
void LogTheRun()
{
    const DWORD version = GetVersion();
    Log("Vorn 2.9 installer on Windows %u.%u.%u (%s), ANSI code page %u, elevated: %s",
        LOBYTE(LOWORD(version)), HIBYTE(LOWORD(version)), HIWORD(version) & 0x7FFF,
        IsWindows9x() ? "95/98/Me" : "NT", GetACP(), IsElevated() ? "yes" : "no");
    Log("Command line: %s", GetCommandLineA());
    Log("Scope: %s", Scope == InstallScope::User ? "the current user (/CURRENTUSER)"
                     : Options.currentUser   ? "every user: Windows 9x has one installation that every user shares"
                                             : "every user (/ALLUSERS)");
}

// Windows 9x has no per-user classes and one set of folders: its one
// installation is every user's. NT 4 has user profiles but no per-user
// classes, so a per-user installation cannot register its file types there.
void SettleScopeOnThisSystem()
{
    if (Scope != InstallScope::User)
        return;
    if (IsWindows9x())
        Scope = InstallScope::Machine;
    else if (LOBYTE(LOWORD(GetVersion())) < 5)
        EndWithBox("Vorn can be installed for the current user alone on Windows 2000 and later only.",
                   MB_ICONERROR, ExitCode::kInvalidCommandLine);
}

// The directory of an unattended run: created with its parents and entered,
// without a question.
void EnterUnattendedDirectory()
{
    char directory[MAX_PATH];
    if (ResolveDirectory(InstallDir, directory) != Resolution::Resolved || !MakeAndEnterDirectory(directory)) {
        const DWORD error = GetLastError();
        Log("Failed creating %s: error %lu: %s", InstallDir, error, LastErrorText());
        NoteIncomplete(error);
        EndRun(FailureCode());
    }
}

}  // namespace

extern "C" __attribute__((force_align_arg_pointer, noreturn)) void RunInstaller()
{
    HardenStartUp();

    PrepareHeap();
    WorkBuffer = static_cast<char *>(HeapAllocZeroed(nullptr, 1, kWorkBufferSize));
    if (!WorkBuffer)
        EndRun(ExitCode::kNotEnoughMemory);
    // The whole command line is judged before anything is written: a wrong
    // one leaves no log behind, not even an emptied file at a cut-off name.
    const bool understood = ReadSystemCommandLine(&Options);
    Unattended = Options.unattended;
    Scope = Options.currentUser ? InstallScope::User : InstallScope::Machine;
    if (!Unattended)
        PrepareForWindows();
    if (!understood)
        RefuseCommandLine(Options.wrong);
    // The directory of the command line obeys the dialog's rules.
    if (Options.directory[0] &&
        (!IsAbsoluteDrivePath(Options.directory) || DirectoryLength(Options.directory) > kLongestDirectory))
        RefuseCommandLine(Options.directory);
    if (Options.help)
        EndWithBox("/S /SILENT /VERYSILENT /D=dir /DIR=dir /LOG /LOG=file /NOICONS /DESKTOPICON /ALLUSERS "
                   "/CURRENTUSER\n\n"
                   "Exit codes: 0 installed, 3010 reboot to finish, 1602 cancelled, 1603 failed, 112 disk "
                   "full, 1618 already running, 1638 newer version installed, 87 wrong switch",
                   MB_ICONINFORMATION, ExitCode::kInstalled);
    SettleScopeOnThisSystem();
    // Before the one-copy check and the log, which are the elevated run's.
    const Elevation elevation = RestartElevatedIfNeeded();
    // Before the log: a second copy given the same log file must not take
    // it from the first.
    DWORD mutexUnmade;
    if (AnotherCopyRunning(&mutexUnmade))
        EndWithBox("Another copy of the Vorn installer is already running.", MB_ICONERROR,
                   ExitCode::kAlreadyRunning);
    if (Options.log != LogRequest::None) {
        const HANDLE log = OpenRequestedLog(Options);
        if (log == INVALID_HANDLE_VALUE)
            EndWithBox("The log file could not be created.", MB_ICONERROR, ExitCode::kIncomplete);
        StartLog(log);
        LogTheRun();
    }
    if (mutexUnmade)
        Log("One-copy mutex not made: error %lu", mutexUnmade);
    GoOnWithoutElevation(elevation);

    DetectInstalledVersion();
    if (!InstallDir[0])
        Log("Installed copy: none");
    if (Options.directory[0])
        PutText(InstallDir, MAX_PATH, 0, Options.directory);
    else if (!InstallDir[0])
        ChooseDefaultInstallDir();

    HINSTANCE self = GetModuleHandleA(nullptr);
    if (Unattended) {
        EnterUnattendedDirectory();
    } else {
        // Anything but an accepted directory ends here, also a dialog that
        // could not be shown at all: the files must not land wherever the
        // process happened to start.
        const INT_PTR accepted =
            DialogBoxParamA(self, MAKEINTRESOURCEA(IDD_INSTALL_DIR), nullptr, InstallDirDialogProc, 0);
        if (accepted != TRUE)
            EndRun(accepted == FALSE ? ExitCode::kUserCancelled : ExitCode::kIncomplete);
    }
    char directory[MAX_PATH];
    const DWORD length = GetCurrentDirectoryA(MAX_PATH, directory);
    Log("Directory: %s", length && length < MAX_PATH ? directory : InstallDir);
    // A directory that every user may change must not receive files that
    // run for every user.
    if (!length || length >= MAX_PATH || (Scope == InstallScope::Machine && !SecureInstallDirectory(directory))) {
        NoteIncomplete(GetLastError());
        EndWithBox("The install directory could not be secured.", MB_ICONERROR, FailureCode());
    }

    // Starting an unattended installation is the acceptance.
    if (AskUser(nullptr,
                "The only thing you need to agree\nto before using Vorn is that you'll put it\nto good use, "
                "and won't blame the authors\nfor any bad things that might occur\n\nEnjoy Vorn -- it's "
                "freeware.",
                "License agreement?", MB_OKCANCEL | MB_ICONINFORMATION, IDOK) != IDOK)
        EndAbandonedRun();

    const bool readmeWritten = InstallPayload();
    // An unknown directory makes every row formed from it fail, and be counted.
    const int failedRows = RegisterShellIntegration(RootsOfThisRun().registry, HKEY_CURRENT_USER,
                                                    length && length < MAX_PATH ? directory : "", InstalledVersion);
    if (failedRows) {
        NoteIncomplete(ERROR_SUCCESS);
        char *message = WorkBuffer + WorkSlice::kMessage;
        wsprintfA(message,
                  "%i registry writes failed since you probably don't\nhave access to that part of the "
                  "registry.\nNot all of Vorn's shell interaction will function correctly.",
                  failedRows);
        AskUser(nullptr, message, "Error", MB_OK | MB_ICONWARNING, IDOK);
    }

    if (Unattended)
        FinishUnattended();
    DialogBoxParamA(self, MAKEINTRESOURCEA(IDD_FINISH), nullptr, FinishDialogProc, readmeWritten ? 1 : 0);
    // The finish dialog ends the process from its OK button; it gets here
    // only when the dialog could not be shown, and no link was made.
    NoteIncomplete(GetLastError());
    EndRun(Outcome());
}
