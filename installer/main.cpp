// The installer's entry point and its one straight sequence of stages.
#include <windows.h>

#include "base/heap.h"
#include "base/path.h"
#include "base/system.h"
#include "base/text.h"
#include "fileout/reboot.h"
#include "fileout/writer.h"
#include "installer/stages.h"
#include "installer/system_dlls.h"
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
    int allowDeferred;
    OnFailure whenNotCreated;
    OnFailure whenNotWritten;
};

[[noreturn]] void AbandonMainProgram()
{
    CloseOutputFileIfOpen();
    DeleteFileA("VornGui.exe");
    ExitProcess(0);
}

[[noreturn]] void AbandonShellExtension()
{
    CloseOutputFileIfOpen();
    DeleteFileA("VornShlx.dll");
    DiscardDeferredShellExtension();
    AbandonMainProgram();
}

void Abandon(OnFailure failure)
{
    switch (failure) {
    case OnFailure::EndInstallation:
        ExitProcess(0);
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
    char *const message = WorkBuffer + WorkSlice::kMessage;
    wsprintfA(message, "The installer is damaged: %s could not be unpacked. Please download it again.", fileName);
    MessageBoxA(nullptr, message, "Installer damaged", MB_OK | MB_ICONERROR);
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
    if (!OpenOutputFile(step.fileName, step.allowDeferred)) {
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
    CloseOutputFile(&step.entry.localTime);
    return whole;
}

// True when the readme was written whole, the one condition under which the
// finish dialog may open it.
bool InstallPayload()
{
    InstallFile({"VornGui.exe", MainProgramEntry, 0, OnFailure::EndInstallation, OnFailure::AbandonMainProgram},
                true);
    for (const FormatModule &module : FormatModuleTable) {
        char fileName[MAX_PATH];
        wsprintfA(fileName, "vorn_%s.dll", module.extension);
        InstallFile({fileName, module.entry, 0, OnFailure::KeepGoing, OnFailure::KeepGoing}, false);
    }
    InstallFile({"VornShlx.dll", ShellExtensionEntry, 1, OnFailure::AbandonMainProgram,
                 OnFailure::AbandonShellExtension},
                false);
    const bool readmeWritten =
        InstallFile({"VornGui.txt", ReadmeEntry, 0, OnFailure::KeepGoing, OnFailure::KeepGoing}, false);
    EndDecoding();
    return readmeWritten;
}

// Installers are run from download folders, which may hold a hostile DLL
// named like a system one: where the system allows it, DLLs are loaded from
// the system directory only. Windows before 8 (without KB2533623) lacks the
// call and keeps its own search order.
void LoadSystemDllsOnlyFromSystemDirectory()
{
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI *)(DWORD);
    const auto setDefaultDllDirectories =
        ResolveLoaded<SetDefaultDllDirectoriesFn>("kernel32.dll", "SetDefaultDllDirectories");
    if (setDefaultDllDirectories)
        setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

// Where the system has SetDllDirectoryA (XP SP1 and later), the empty string
// takes the current directory out of the DLL search order; the starting
// directory of an installer is often the download folder it lies in.
void RemoveCurrentDirectoryFromDllSearch()
{
    using SetDllDirectoryFn = BOOL(WINAPI *)(LPCSTR);
    const auto setDllDirectory = ResolveLoaded<SetDllDirectoryFn>("kernel32.dll", "SetDllDirectoryA");
    if (setDllDirectory)
        setDllDirectory("");
}

// Every DLL of kPreloadedSystemDlls that the system has, loaded by its full
// system-directory path (see installer/system_dlls.h for why).
void PreloadSystemDlls()
{
    for (const char *name : kPreloadedSystemDlls)
        LoadSystemLibrary(name);  // a missing one stays missing: nothing to do
}

// The manifest hands the dialogs' buttons, edits and statics to Common
// Controls 6, whose window classes exist only once comctl32 is loaded; on
// Windows XP nothing loads it by itself, and without it no dialog or message
// box can be created. Loaded by name, it comes from the side-by-side store
// the manifest names. Windows before XP ignore the manifest and need nothing.
void LoadCommonControlsForTheManifest()
{
    const DWORD version = GetVersion();
    const BYTE major = LOBYTE(LOWORD(version));
    const BYTE minor = HIBYTE(LOWORD(version));
    const bool honoursManifests = !IsWindows9x() && (major > 5 || (major == 5 && minor >= 1));
    if (honoursManifests)
        LoadLibraryA("comctl32.dll");
}

}  // namespace

extern "C" __attribute__((force_align_arg_pointer, noreturn)) void RunInstaller()
{
    // A directory typed on an empty removable drive gets the dialog's own
    // message instead of the system's critical-error box.
    SetErrorMode(SEM_FAILCRITICALERRORS);
    LoadSystemDllsOnlyFromSystemDirectory();
    RemoveCurrentDirectoryFromDllSearch();
    PreloadSystemDlls();
    LoadCommonControlsForTheManifest();

    PrepareHeap();
    WorkBuffer = static_cast<char *>(HeapAllocZeroed(nullptr, 1, kWorkBufferSize));
    if (!WorkBuffer)
        ExitProcess(0);

    DetectInstalledVersion();
    if (!InstallDir[0])
        ChooseDefaultInstallDir();

    HINSTANCE self = GetModuleHandleA(nullptr);
    // Anything but an accepted directory ends here, also a dialog that could
    // not be shown at all: the files must not land wherever the process
    // happened to start.
    if (DialogBoxParamA(self, MAKEINTRESOURCEA(IDD_INSTALL_DIR), nullptr, InstallDirDialogProc, 0) != TRUE)
        ExitProcess(0);

    if (MessageBoxA(nullptr,
                    "The only thing you need to agree\nto before using Vorn is that you'll put it\nto good use, "
                    "and won't blame the authors\nfor any bad things that might occur\n\nEnjoy Vorn -- it's "
                    "freeware.",
                    "License agreement?", MB_OKCANCEL | MB_ICONINFORMATION) == IDCANCEL)
        ExitProcess(0);

    const bool readmeWritten = InstallPayload();
    char directory[MAX_PATH];  // the install directory as the system names it, now that it is current
    const DWORD directoryLength = GetCurrentDirectoryA(MAX_PATH, directory);
    if (directoryLength == 0 || directoryLength >= MAX_PATH)
        directory[0] = '\0';  // every row formed from it then fails and is counted
    RegisterShellIntegration(HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, directory, InstalledVersion);

    DialogBoxParamA(self, MAKEINTRESOURCEA(IDD_FINISH), nullptr, FinishDialogProc, readmeWritten ? 1 : 0);
    // The finish dialog ends the process from its OK button; it gets here
    // only when the dialog could not be shown.
    ExitProcess(0);
}
