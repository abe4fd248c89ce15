// The installer's start-up against a hostile machine: a version.dll planted
// beside it in a download folder is never used, while the version of an
// installed copy is still read (through the system's own version.dll); and a
// directory on a drive that is not there gets the dialog's own message, not a
// system error box.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <string>
#include <vector>

#include "support/driver.h"

namespace {

using namespace vorn_test;

constexpr const char *kLoadedMarker = "C:\\vorn-planted-marker";  // left by the planted DLL's DllMain
constexpr const char *kCalledMarker = "C:\\vorn-planted-called";  // left by a call of one of its functions
constexpr const char *kInstallerName = "vorn-2.9-setup.exe";

// planted\ beside this test executable: the hostile DLL and the helper programs.
std::string HelperPath(const std::string &name)
{
    char self[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    return JoinPath(JoinPath(DirectoryOf(std::string(self, length)), "planted"), name);
}

// The DLL names in the import table of a loaded module.
std::vector<std::string> ImportsOf(HMODULE module)
{
    std::vector<std::string> names;
    const auto *base = reinterpret_cast<const unsigned char *>(module);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS32 *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0)
        return names;
    for (auto *entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress);
         entry->Name != 0; ++entry)
        names.push_back(reinterpret_cast<const char *>(base + entry->Name));
    return names;
}

// Wine's own user32.dll imports version.dll, and the loader looks for it in
// the program's folder first: every program that imports user32 (the
// installer's dialogs need it) loads a planted version.dll there before its
// first instruction runs. Windows' user32 has no such import.
bool SystemUser32ImportsVersionDll()
{
    for (const std::string &name : ImportsOf(GetModuleHandleA("user32.dll")))
        if (lstrcmpiA(name.c_str(), "version.dll") == 0)
            return true;
    return false;
}

// The planted DLL's code did not run for the installer: none of its functions
// was called, and it was not loaded at all unless the system's user32 pulled
// it in.
void ExpectPlantedDllUnused()
{
    EXPECT_FALSE(FileExists(kCalledMarker)) << "called by " << FileText(kCalledMarker);
    if (!SystemUser32ImportsVersionDll()) {
        EXPECT_FALSE(FileExists(kLoadedMarker)) << "loaded by " << FileText(kLoadedMarker);
    }
}

bool SameBytes(const std::string &a, const std::string &b)
{
    std::vector<unsigned char> first, second;
    return ReadFileBytes(a, &first) && ReadFileBytes(b, &second) && first == second;
}

std::string OverridesKey(const std::string &program)
{
    return "Software\\Wine\\AppDefaults\\" + program + "\\DllOverrides";
}

// Wine takes its own builtin version.dll unless told to prefer a native one;
// Windows prefers whatever DLL it finds first. This makes Wine behave like
// Windows for `program`.
bool PreferNativeVersionDll(const std::string &program)
{
    return TestRegWriteString(HKEY_CURRENT_USER, OverridesKey(program), "version", "native,builtin");
}

void ForgetNativeVersionDll(const std::string &program)
{
    EXPECT_TRUE(TestRegDeleteValue(HKEY_CURRENT_USER, OverridesKey(program), "version"));
    // The keys go too, unless something else has been put there.
    RegDeleteKeyA(HKEY_CURRENT_USER, OverridesKey(program).c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, ("Software\\Wine\\AppDefaults\\" + program).c_str());
}

bool CopyInto(const std::string &source, const std::string &directory, const std::string &name)
{
    return CopyFileA(source.c_str(), JoinPath(directory, name).c_str(), FALSE) != FALSE;
}

const char *const kLoaders[] = {"version_loader_dynamic.exe", "version_loader_import.exe"};

// A download folder holding the installer and a planted version.dll, and an
// installed Vorn 3.0 registered through its shell extension.
class PlantedDll : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetInstallerState();
        DeleteFileA(kLoadedMarker);
        DeleteFileA(kCalledMarker);
        for (const char *program : {kInstallerName, kLoaders[0], kLoaders[1]})
            ASSERT_TRUE(PreferNativeVersionDll(program)) << program;

        ASSERT_TRUE(CreateDirectoryA(downloads_.c_str(), nullptr));
        ASSERT_TRUE(CopyInto(SetupExePath(), downloads_, kInstallerName));
        ASSERT_TRUE(CopyInto(HelperPath("version.dll"), downloads_, "version.dll"));

        ASSERT_TRUE(CreateDirectoryA(installed_.c_str(), nullptr));
        ASSERT_TRUE(PlaceMainProgram(JoinPath(installed_, "VornGui.exe"), 3, 0));
        ASSERT_TRUE(PlaceMainProgram(installedOriginal_, 3, 0));
        ASSERT_TRUE(TestRegSetShellExtensionServer(JoinPath(installed_, "VornShlx.dll")));
    }

    void TearDown() override
    {
        for (const char *program : {kInstallerName, kLoaders[0], kLoaders[1]})
            ForgetNativeVersionDll(program);
        EXPECT_TRUE(RemoveTree(kLoadedMarker));
        EXPECT_TRUE(RemoveTree(kCalledMarker));
        ResetInstallerState();
    }

    // Starts the installer copy in the download folder, with that folder as its current directory too.
    void StartFromDownloads(Process *installer)
    {
        ASSERT_TRUE(installer->Start(JoinPath(downloads_, kInstallerName), "", downloads_));
    }

    // Waits for the newer-version warning and checks that it names the installed 3.0. When the version
    // is not read, the directory dialog comes instead: that fails at once, saying whether the planted
    // DLL was called.
    HWND WaitForNewerWarning(DWORD pid)
    {
        std::string caption;
        const HWND warning = WaitForAnyWindow(pid, {kNewerVersionCaption, kDirectoryCaption}, &caption);
        if (!warning)
            return nullptr;
        if (caption == kDirectoryCaption) {
            ADD_FAILURE() << "the directory dialog came without the warning: the installed version was "
                             "not read; planted DLL called by \""
                          << FileText(kCalledMarker) << "\"";
            return nullptr;
        }
        ExpectBox(warning, kNewerVersionCaption, NewerVersionText("3.0"), {IDYES, IDNO}, BoxIcon::Question);
        return warning;
    }

    ScratchDir scratch_;
    const std::string downloads_ = scratch_.Sub("Downloads");
    const std::string installed_ = scratch_.Sub("Installed");
    const std::string installedOriginal_ = scratch_.Sub("VornGui-3.0.exe");  // what was put into installed_
};

// The planted DLL works under this Wine set-up: a program in the same folder
// that asks for version.dll by its bare name (at run time or in its import
// table) gets it and calls into it. Without this, the installer's tests below
// would pass however the installer loaded it.
TEST_F(PlantedDll, IsLoadedAndCalledByAProgramThatAsksForItByName)
{
    for (const char *loader : kLoaders) {
        SCOPED_TRACE(loader);
        DeleteFileA(kLoadedMarker);
        DeleteFileA(kCalledMarker);
        ASSERT_TRUE(CopyInto(HelperPath(loader), downloads_, loader));
        Process process;
        ASSERT_TRUE(process.Start(JoinPath(downloads_, loader), "", downloads_));
        EXPECT_EQ(0u, process.WaitForExit()) << "version.dll was not loaded at all";
        EXPECT_EQ(JoinPath(downloads_, loader), FileText(kLoadedMarker)) << "the planted DLL was not loaded";
        EXPECT_EQ(JoinPath(downloads_, loader), FileText(kCalledMarker)) << "the planted DLL was not called";
    }
}

// Declining the warning about the newer copy: the warning proves that the
// version was read (the planted DLL's functions fail), and the planted DLL
// was never used up to the end.
TEST_F(PlantedDll, IsNotUsedWhileTheInstalledVersionIsRead)
{
    Process installer;
    ASSERT_NO_FATAL_FAILURE(StartFromDownloads(&installer));
    const HWND warning = WaitForNewerWarning(installer.Id());
    ASSERT_NE(nullptr, warning);
    ExpectPlantedDllUnused();

    ClickButton(warning, IDNO);
    EXPECT_EQ(1602u, installer.WaitForExit());
    ExpectPlantedDllUnused();
    EXPECT_TRUE(SameBytes(JoinPath(installed_, "VornGui.exe"), installedOriginal_))
        << "declining must leave the installed copy alone";
}

// A whole installation over the installed copy, through every stage that
// loads system DLLs: the folder browser, the file writing, the registration,
// both shortcuts. None of them uses the planted DLL.
TEST_F(PlantedDll, IsNotUsedByAnyStageOfAnInstallation)
{
    Process installer;
    ASSERT_NO_FATAL_FAILURE(StartFromDownloads(&installer));
    const HWND warning = WaitForNewerWarning(installer.Id());
    ASSERT_NE(nullptr, warning);
    ClickButton(warning, IDYES);

    const HWND dialog = WaitForWindow(installer.Id(), kDirectoryCaption);
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ(installed_, ControlText(dialog, kIdDirectoryEdit)) << "the installed copy's directory is proposed";
    ClickButton(dialog, kIdBrowse);
    const HWND browser = WaitForWindow(installer.Id(), "Browse for Folder");
    ASSERT_NE(nullptr, browser);
    ClickButton(browser, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(browser));
    ClickButton(dialog, IDOK);  // an installed copy was found: no "Directory exists" question

    const HWND terms = WaitForWindow(installer.Id(), kTermsCaption);
    ASSERT_NE(nullptr, terms);
    ClickButton(terms, IDOK);
    const HWND finish = WaitForWindow(installer.Id(), kFinishCaption);
    ASSERT_NE(nullptr, finish);
    ASSERT_TRUE(SetChecked(finish, kIdStartMenu, true));
    ASSERT_TRUE(SetChecked(finish, kIdDesktop, true));
    ClickButton(finish, IDOK);
    EXPECT_EQ(0u, installer.WaitForExit());

    ExpectPlantedDllUnused();
    EXPECT_TRUE(HasAllProductFiles(installed_));
    EXPECT_TRUE(FileExists(JoinPath(CommonDesktopDirectory(), "Vorn.lnk")));
}

class MissingDrive : public ::testing::Test {
protected:
    void SetUp() override { ResetInstallerState(); }
    void TearDown() override { ResetInstallerState(); }

    ScratchDir scratch_;
};

// A directory typed on a drive letter that names no drive: the dialog says so
// in its own box and stays open; the system shows no error box of its own.
TEST_F(MissingDrive, GetsTheDialogsOwnMessage)
{
    const DWORD drives = GetLogicalDrives();
    char letter = 'Q';
    while (letter < 'Z' && (drives & (1u << (letter - 'A'))))
        ++letter;
    ASSERT_FALSE(drives & (1u << (letter - 'A'))) << "every letter from Q to Z names a drive";
    const std::string directory = std::string(1, letter) + ":\\Vorn";

    InstallerRun run;
    ASSERT_TRUE(run.Start(scratch_.Path()));
    const HWND dialog = run.DirectoryDialog();
    SetControlText(dialog, kIdDirectoryEdit, directory);
    ClickButton(dialog, IDOK);

    const HWND error = WaitForWindow(run.Pid(), kErrorCaption);
    ASSERT_NE(nullptr, error);
    ExpectBox(error, kErrorCaption, kFailedText, {IDOK}, BoxIcon::Error);
    EXPECT_EQ(dialog, GetWindow(error, GW_OWNER));
    EXPECT_EQ(2u, VisibleWindowsOf(run.Pid()).size()) << "only the dialog and its box:\n"
                                                      << DescribeWindowsOf(run.Pid());

    ClickButton(error, IDOK);
    ASSERT_TRUE(WaitForWindowGone(error));
    EXPECT_TRUE(IsWindowVisible(dialog)) << "the dialog stays open for a correction";
    EXPECT_EQ(directory, ControlText(dialog, kIdDirectoryEdit));
    ClickButton(dialog, IDCANCEL);
    EXPECT_EQ(1602u, run.WaitForExit());
}

// The system DLLs that the system's libraries would load by bare name are
// loaded before the first window, each from the system directory: the
// installer's module list holds the system directory's copy of every one the
// system has. (The order in which XP, Vista and 7 without
// SetDefaultDllDirectories would search for them, the installer's folder
// first, Wine does not have: that they are then taken from the loaded copies
// is the loader's documented behaviour, not shown here.)
class PreloadedDlls : public ::testing::Test {
protected:
    void SetUp() override { ResetInstallerState(); }
    void TearDown() override { ResetInstallerState(); }

    // The full paths of the modules loaded in process `pid`, in lower case.
    static std::vector<std::string> ModulesOf(DWORD pid)
    {
        std::vector<std::string> paths;
        const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid);
        if (snapshot == INVALID_HANDLE_VALUE)
            return paths;
        MODULEENTRY32 entry = {};
        entry.dwSize = sizeof entry;
        for (BOOL more = Module32First(snapshot, &entry); more; more = Module32Next(snapshot, &entry))
            paths.push_back(Lower(entry.szExePath));
        CloseHandle(snapshot);
        return paths;
    }

    static std::string Lower(std::string text)
    {
        CharLowerBuffA(&text[0], static_cast<DWORD>(text.size()));
        return text;
    }

    static bool Holds(const std::vector<std::string> &modules, const std::string &path)
    {
        for (const std::string &module : modules)
            if (module == Lower(path))
                return true;
        return false;
    }

    ScratchDir scratch_;
};

// The DLLs the installer must load from the system directory, stated here
// rather than taken from the installer's own list, so that one dropped from
// that list is caught.
constexpr const char *kExpectedPreloadedDlls[] = {
    "uxtheme.dll",  "dwmapi.dll",  "oleacc.dll",   "apphelp.dll",  "propsys.dll",   "userenv.dll", "profapi.dll",
    "setupapi.dll", "linkinfo.dll", "version.dll", "clbcatq.dll", "cryptbase.dll", "sspicli.dll", "ntmarta.dll",
};

TEST_F(PreloadedDlls, AreTakenFromTheSystemDirectoryBeforeTheFirstWindow)
{
    char system[MAX_PATH];
    const UINT length = GetSystemDirectoryA(system, MAX_PATH);
    ASSERT_TRUE(length > 0 && length < MAX_PATH);

    InstallerRun run;
    ASSERT_TRUE(run.Start(scratch_.Path()));  // the directory dialog: the first window
    const std::vector<std::string> installer = ModulesOf(run.Pid());
    ASSERT_FALSE(installer.empty()) << "no module list of the installer";
    const std::vector<std::string> self = ModulesOf(GetCurrentProcessId());

    std::vector<std::string> present, notLoadedByAWindowedProgram;
    for (const char *name : kExpectedPreloadedDlls) {
        const std::string path = JoinPath(system, name);
        if (!FileExists(path))
            continue;  // the installer skips it too
        present.push_back(name);
        EXPECT_TRUE(Holds(installer, path)) << path << " is not loaded in the installer";
        if (!Holds(self, path))
            notLoadedByAWindowedProgram.push_back(name);
    }
    EXPECT_FALSE(present.empty()) << "the system has none of the DLLs: the check proves nothing";
    // This test program shows windows through the same system DLLs: what it has not loaded, the installer
    // loaded for itself, so the check above can fail.
    EXPECT_FALSE(notLoadedByAWindowedProgram.empty())
        << "a windowed program loads every one of these anyway: the check proves nothing";

    ClickButton(run.DirectoryDialog(), IDCANCEL);
    EXPECT_EQ(1602u, run.WaitForExit());
}

}  // namespace
