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
#include "installer/command_line.h"
#include "installer/elevation.h"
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

// Opens the log the command line asks for: the named file, replaced, or a
// new file in the temporary directory named with the date and a number,
// never one that exists. On the NT family the temporary directory is found
// and the file made with the wide calls: the directory of a user whose name
// lies outside the ANSI code page has no ANSI name.
HANDLE OpenRequestedLog()
{
    if (Options.log == LogRequest::AtPath)
        return CreateForWriting(Options.logPath);
    using GetTempPathWFn = DWORD(WINAPI *)(DWORD, LPWSTR);
    using CreateFileWFn = HANDLE(WINAPI *)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
    const auto getTempPathW = ResolveLoaded<GetTempPathWFn>("kernel32.dll", "GetTempPathW");
    const auto createFileW = ResolveLoaded<CreateFileWFn>("kernel32.dll", "CreateFileW");
    const bool wide = !IsWindows9x() && getTempPathW && createFileW;
    WCHAR widePath[MAX_PATH + 40];
    char path[MAX_PATH + 40];
    const DWORD length = wide ? getTempPathW(MAX_PATH, widePath) : GetTempPathA(MAX_PATH, path);
    if (length == 0 || length >= MAX_PATH)
        return INVALID_HANDLE_VALUE;
    SYSTEMTIME today;
    GetLocalTime(&today);
    HANDLE log = INVALID_HANDLE_VALUE;
    for (UINT number = 1; number < 1000 && log == INVALID_HANDLE_VALUE; ++number) {
        // The directory ends in a backslash; the name is ASCII.
        wsprintfA(path + length, "Vorn Setup Log %04u-%02u-%02u #%03u.txt", today.wYear, today.wMonth, today.wDay,
                  number);
        if (wide)
            log = MultiByteToWideChar(CP_ACP, 0, path + length, -1, widePath + length, 40)
                      ? createFileW(widePath, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)
                      : INVALID_HANDLE_VALUE;
        else
            log = CreateForWriting(path, CREATE_NEW);
        if (GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    return log;
}

// The facts a log's reader needs to make sense of the rest.
void LogTheRun()
{
    const DWORD version = GetVersion();
    Log("Vorn 2.9 installer on Windows %u.%u.%u (%s), ANSI code page %u, elevated: %s",
        LOBYTE(LOWORD(version)), HIBYTE(LOWORD(version)), HIWORD(version) & 0x7FFF,
        IsWindows9x() ? "95/98/Me" : "NT", GetACP(), IsElevated() ? "yes" : "no");
    Log("Command line: %s", GetCommandLineA());
    Log("Scope: %s", Scope == InstallScope::User ? "the current user (/CURRENTUSER)" : "every user (/ALLUSERS)");
}

// Windows 9x has no per-user classes and one set of folders: its one
// installation is every user's. NT 4 has user profiles but no per-user
// classes, so a per-user installation cannot register its file types there.
void SettleScopeOnThisSystem()
{
    if (Scope != InstallScope::User)
        return;
    if (IsWindows9x()) {
        Log("Windows 9x: the one installation every user shares");
        Scope = InstallScope::Machine;
    } else if (LOBYTE(LOWORD(GetVersion())) < 5) {
        EndWithBox("Vorn can be installed for the current user alone on Windows 2000 and later only.",
                   MB_ICONERROR, ExitCode::kInvalidCommandLine);
    }
}

// One installer at a time: a second one would write the same files and keys
// under the first. The mutex lives until the process ends. Windows 9x and
// NT 4 have no Global\ namespace; there the plain name serves.
bool AnotherCopyRunning()
{
    const DWORD version = GetVersion();
    const bool sessions = !IsWindows9x() && LOBYTE(LOWORD(version)) >= 5;
    const HANDLE mutex = CreateMutexA(nullptr, FALSE, sessions ? "Global\\Vorn 2.9 Setup" : "Vorn 2.9 Setup");
    // Refused access means another user's elevated copy holds it.
    return !mutex || GetLastError() == ERROR_ALREADY_EXISTS;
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
    const bool understood = ParseCommandLine(GetCommandLineA(), &Options);
    Unattended = Options.unattended;
    Scope = Options.currentUser ? InstallScope::User : InstallScope::Machine;
    if (!Unattended)
        PrepareForWindows();
    WorkBuffer = static_cast<char *>(HeapAllocZeroed(nullptr, 1, kWorkBufferSize));
    if (!WorkBuffer)
        EndRun(ExitCode::kNotEnoughMemory);
    // The directory of the command line obeys the dialog's rules.
    const bool directoryValid = !Options.directory[0] || (IsAbsoluteDrivePath(Options.directory) &&
                                                          DirectoryLength(Options.directory) <= kLongestDirectory);
    // What ends before anything is installed is answered by this run.
    const Elevation elevation = RestartElevatedIfNeeded(understood && !Options.help && directoryValid);

    // A /LOG= without a usable path is a wrong command line, not a log that
    // could not be made.
    if (Options.log == LogRequest::NewInTemporaryDirectory || Options.logPath[0]) {
        const HANDLE log = OpenRequestedLog();
        if (log == INVALID_HANDLE_VALUE)
            EndWithBox("The log file could not be created.", MB_ICONERROR, ExitCode::kIncomplete);
        StartLog(log);
        LogTheRun();
    }
    if (!understood)
        RefuseCommandLine(Options.wrong);
    if (Options.help)
        EndWithBox("/S /SILENT /VERYSILENT /D=dir /DIR=dir /LOG /LOG=file /NOICONS /DESKTOPICON /ALLUSERS "
                   "/CURRENTUSER\n\n"
                   "Exit codes: 0 installed, 3010 reboot to finish, 1602 cancelled, 1603 failed, 112 disk "
                   "full, 1618 already running, 1638 newer version installed, 87 wrong switch",
                   MB_ICONINFORMATION, ExitCode::kInstalled);
    if (!directoryValid)
        RefuseCommandLine(Options.directory);
    SettleScopeOnThisSystem();
    GoOnWithoutElevation(elevation);
    if (AnotherCopyRunning())
        EndWithBox("Another copy of the Vorn installer is already running.", MB_ICONERROR,
                   ExitCode::kAlreadyRunning);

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

    // Starting an unattended installation is the acceptance.
    if (AskUser(nullptr,
                "The only thing you need to agree\nto before using Vorn is that you'll put it\nto good use, "
                "and won't blame the authors\nfor any bad things that might occur\n\nEnjoy Vorn -- it's "
                "freeware.",
                "License agreement?", MB_OKCANCEL | MB_ICONINFORMATION, IDOK) == IDCANCEL)
        EndRun(ExitCode::kUserCancelled);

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
