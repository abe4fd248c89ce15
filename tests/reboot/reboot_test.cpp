// A shell extension held open by another process (as a running shell holds
// it) cannot be overwritten: the installer writes the new copy as
// "~vorndll.new" and arranges its replacement at the next boot, by a delayed
// move on NT or by a [rename] line in wininit.ini on Windows 9x. The tests
// hold "VornShlx.dll" with share mode 0, let the installer run, check what it
// arranged, release the file and reboot the Wine session ("wineboot -r"),
// which carries out the arrangement as the system would at boot.
#include <gtest/gtest.h>

#include "damaged/damaged_installer.h"
#include "support/driver.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vorn_test;

constexpr const char *kPlanted = "a file planted after the run, which must never replace the shell extension\r\n";

std::string ClsidKey() { return std::string("CLSID\\") + kShellExtensionClsid; }

// An installer run that has reached the shell extension with "VornShlx.dll"
// held open: the directory is chosen (Yes to "Directory exists" when it
// exists already), the old copy is put there and held while the terms box is
// up, and the terms are accepted.
class LockedRun {
public:
    explicit LockedRun(const std::string &directory, const std::string &exe = SetupExePath())
        : directory_(directory), run_(exe)
    {
    }

    bool StartAndLock()
    {
        const bool exists = IsDirectory(directory_);
        if (!run_.Start() || !run_.ChooseDirectory(directory_))
            return false;
        if (exists && !run_.ConfirmDirectoryExists())
            return false;
        if (!run_.WaitForTerms())
            return false;
        EXPECT_TRUE(WriteFileBytes(ShellExtension(), kOldShellExtension));
        hold_.reset(new HeldFile(ShellExtension()));
        EXPECT_TRUE(hold_->IsHeld()) << "cannot hold " << ShellExtension();
        ClickButton(run_.TermsBox(), IDOK);
        return hold_->IsHeld() && WaitForWindowGone(run_.TermsBox());
    }

    // Waits for the "Dll in use" box and checks its text, button and icon.
    HWND WaitForInUseBox(const char *text, BoxIcon icon)
    {
        const HWND box = WaitForWindow(run_.Pid(), kInUseCaption);
        if (!box)
            return nullptr;
        ExpectBox(box, kInUseCaption, text, {IDOK}, icon);
        return box;
    }

    // OK on the "will be updated" box, then the finish dialog without shortcuts, and the exit with
    // the code of an installation that a reboot finishes.
    bool CompleteAfterArranged(HWND box)
    {
        ClickButton(box, IDOK);
        return WaitForWindowGone(box) && run_.Finish(false, false, false) && run_.WaitForExit() == 3010;
    }

    void Release() { hold_->Release(); }
    std::string ShellExtension() const { return JoinPath(directory_, "VornShlx.dll"); }
    std::string Temporary() const { return JoinPath(directory_, "~vorndll.new"); }
    std::string File(const char *name) const { return JoinPath(directory_, name); }
    InstallerRun &run() { return run_; }

private:
    std::string directory_;
    InstallerRun run_;
    std::unique_ptr<HeldFile> hold_;
};

class RebootTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestRegDeleteTree(HKEY_CURRENT_USER, kInstallerAppDefaultsKey);
        ResetInstallerState();
    }
    void TearDown() override
    {
        EXPECT_TRUE(TestRegDeleteTree(HKEY_CURRENT_USER, kInstallerAppDefaultsKey));
        ResetInstallerState();
    }

    // From now on Wine tells the installer (only it) that it runs on Windows 98.
    static void PretendWindows98()
    {
        ASSERT_TRUE(TestRegWriteString(HKEY_CURRENT_USER, kInstallerAppDefaultsKey, "Version", "win98"));
    }

    // The clean-up after a shell extension that could not be installed: the
    // main program is gone, the format modules stay, nothing is registered.
    static void ExpectMainProgramCleanUp(LockedRun &locked)
    {
        EXPECT_FALSE(FileExists(locked.File("VornGui.exe")));
        EXPECT_TRUE(SameAsProductFile(locked.File("vorn_vn.dll"), "vorn_vn.dll"));
        EXPECT_TRUE(SameAsProductFile(locked.File("vorn_pak.dll"), "vorn_pak.dll"));
        EXPECT_FALSE(FileExists(locked.File("VornGui.txt")));
        EXPECT_EQ(kOldShellExtension, FileText(locked.ShellExtension()));
        EXPECT_FALSE(TestRegKeyExists(HKEY_CLASSES_ROOT, ClsidKey()));
    }

    ScratchDir scratch_;
};

// ------------------------------------------------------------------------ NT

TEST_F(RebootTest, NtRecordsADelayedMoveThatTheNextBootCarriesOut)
{
    LockedRun locked(scratch_.Sub("Vorn"));
    ASSERT_TRUE(locked.StartAndLock());
    const HWND box = locked.WaitForInUseBox(kArrangedText, BoxIcon::Warning);
    ASSERT_NE(nullptr, box);

    // The temporary file exists and the move is recorded before any byte is written.
    EXPECT_EQ(0, FileSize(locked.Temporary()));
    const TestRegValue pending = TestRegRead(HKEY_LOCAL_MACHINE, kSessionManagerKey, kPendingRenames);
    EXPECT_EQ(static_cast<DWORD>(REG_MULTI_SZ), pending.type);
    EXPECT_EQ((std::vector<std::string>{"\\??\\" + locked.Temporary(), "!\\??\\" + locked.ShellExtension()}),
              MultiStrings(pending))
        << "from the temporary file to the shell extension, replacing it";

    ASSERT_TRUE(locked.CompleteAfterArranged(box));
    locked.Release();

    EXPECT_TRUE(SameAsProductFile(locked.Temporary(), "VornShlx.dll"));
    EXPECT_TRUE(HasStoredStamp(locked.Temporary(), "VornShlx.dll"));
    EXPECT_EQ(kOldShellExtension, FileText(locked.ShellExtension()));
    for (const char *name : {"VornGui.exe", "vorn_vn.dll", "vorn_pak.dll", "VornGui.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(SameAsProductFile(locked.File(name), name));
    }
    EXPECT_EQ(locked.ShellExtension(),
              TestRegRead(HKEY_CLASSES_ROOT, ClsidKey() + "\\InProcServer32", "").AsString())
        << "registered under its own name, which it has after the boot";

    RebootWine();
    EXPECT_TRUE(SameAsProductFile(locked.ShellExtension(), "VornShlx.dll"));
    EXPECT_TRUE(HasStoredStamp(locked.ShellExtension(), "VornShlx.dll"));
    EXPECT_FALSE(FileExists(locked.Temporary()));
    EXPECT_FALSE(TestRegRead(HKEY_LOCAL_MACHINE, kSessionManagerKey, kPendingRenames).found);
}

// ---------------------------------------------------------------- Windows 98

// wininit.ini before the run, and after it: '$' stands for the header
// "[rename]" CR LF and the installer's line. Wine's boot reads only the first
// section it takes for [rename] (it trims blanks and accepts a bare LF) and
// no header after other text: with such a file it leaves the line waiting,
// which says nothing about the installer, so those cases skip the boot.
struct WininitCase {
    const char *what;
    const char *before;  // nullptr: no wininit.ini
    const char *after;
    bool wineBootReadsTheLine;
};

std::string Expand(const char *pattern, const std::string &headerAndLine)
{
    std::string text;
    for (const char *p = pattern; *p; ++p) {
        if (*p == '$')
            text += headerAndLine;
        else
            text += *p;
    }
    return text;
}

TEST_F(RebootTest, Win98AddsTheLineToTheRenameSectionOfWininit)
{
    const WininitCase cases[] = {
        {"no file", nullptr, "$", true},
        {"empty file", "", "$", true},
        {"mixed-case header between sections", "[boot]\r\nshell=Explorer.exe\r\n[Rename]\r\n[386Enh]\r\nx=1\r\n",
         "[boot]\r\nshell=Explorer.exe\r\n$[386Enh]\r\nx=1\r\n", true},
        {"header at the end of the file, line above an older one",
         "[boot]\r\n[RENAME]\r\nNUL=C:\\vorn-gone.tmp\r\n", "[boot]\r\n$NUL=C:\\vorn-gone.tmp\r\n", true},
        {"header after other text on its line", "x=1 [rename]\r\n[boot]\r\n", "x=1 $[boot]\r\n", false},
        {"no header, final line break", "[boot]\r\nshell=Explorer.exe\r\n", "[boot]\r\nshell=Explorer.exe\r\n\r\n$",
         true},
        {"no header, no final line break", "[boot]\r\nshell=Explorer.exe", "[boot]\r\nshell=Explorer.exe\r\n$", true},
        {"header followed by a blank", "[rename] \r\n[boot]\r\n", "[rename] \r\n[boot]\r\n\r\n$", false},
        {"header followed by LF alone", "[rename]\n[boot]\n", "[rename]\n[boot]\n\r\n$", false},
        {"misspelt header", "[renam]\r\n[boot]\r\n", "[renam]\r\n[boot]\r\n\r\n$", true},
    };
    PretendWindows98();
    int index = 0;
    for (const WininitCase &c : cases) {
        SCOPED_TRACE(c.what);
        ResetInstallerState();
        if (c.before) {
            ASSERT_TRUE(WriteFileBytes(kWininit, c.before));
        }
        const std::string directory = scratch_.Sub("Vorn" + std::to_string(++index));
        LockedRun locked(directory);
        ASSERT_TRUE(locked.StartAndLock());
        const HWND box = locked.WaitForInUseBox(kArrangedText, BoxIcon::Warning);
        ASSERT_NE(nullptr, box);
        ASSERT_TRUE(locked.CompleteAfterArranged(box));
        locked.Release();

        const std::string d = ShortDirectory(directory);
        const std::string headerAndLine = "[rename]\r\n" + d + "VornShlx.dll=" + d + "~VornDll.new\r\n";
        EXPECT_EQ(Expand(c.after, headerAndLine), FileText(kWininit));
        EXPECT_FALSE(TestRegRead(HKEY_LOCAL_MACHINE, kSessionManagerKey, kPendingRenames).found)
            << "no delayed move on Windows 98";
        EXPECT_TRUE(SameAsProductFile(locked.Temporary(), "VornShlx.dll"));
        EXPECT_EQ(kOldShellExtension, FileText(locked.ShellExtension()));
        if (!c.wineBootReadsTheLine)
            continue;

        RebootWine();
        EXPECT_TRUE(SameAsProductFile(locked.ShellExtension(), "VornShlx.dll"));
        EXPECT_FALSE(FileExists(locked.Temporary()));
        EXPECT_TRUE(FileExists(kWininitDone)) << "carried out at boot";
    }
}

// ------------------------------------------------------------------ failures

TEST_F(RebootTest, Win98WithWininitHeldEndsThroughTheCleanUp)
{
    PretendWindows98();
    const std::string oldWininit = "[boot]\r\n[rename]\r\n";
    ASSERT_TRUE(WriteFileBytes(kWininit, oldWininit));
    LockedRun locked(scratch_.Sub("Vorn"));
    {
        HeldFile wininit(kWininit);
        ASSERT_TRUE(wininit.IsHeld());
        ASSERT_TRUE(locked.StartAndLock());
        const HWND box = locked.WaitForInUseBox(kNotArrangedText, BoxIcon::Error);
        ASSERT_NE(nullptr, box);
        ClickButton(box, IDOK);
        EXPECT_EQ(1603u, locked.run().WaitForExit());
    }
    locked.Release();

    ExpectMainProgramCleanUp(locked);
    EXPECT_EQ(0, FileSize(locked.Temporary())) << "the empty temporary file stays";
    EXPECT_EQ(oldWininit, FileText(kWininit));
}

// Reaches the creation box of a shell extension whose temporary file cannot
// be made, because a directory of its name is in the way.
HWND WaitForTemporaryCreationBox(LockedRun &locked, const std::string &directory)
{
    EXPECT_TRUE(CreateDirectoryA(directory.c_str(), nullptr));
    EXPECT_TRUE(CreateDirectoryA(locked.Temporary().c_str(), nullptr));
    // The error the installer meets, with its own arguments.
    const HANDLE probe = CreateFileA(locked.Temporary().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD error = GetLastError();
    EXPECT_EQ(INVALID_HANDLE_VALUE, probe);
    if (!locked.StartAndLock())
        return nullptr;
    const HWND box = WaitForWindow(locked.run().Pid(), kCreateErrorCaption);
    if (!box)
        return nullptr;
    ExpectBox(box, kCreateErrorCaption, "Error creating VornShlx.dll\n" + SystemText(error), {IDCANCEL, IDRETRY},
              BoxIcon::Error);
    return box;
}

TEST_F(RebootTest, TemporaryFileInTheWayCancelledEndsThroughTheCleanUp)
{
    LockedRun locked(scratch_.Sub("Vorn"));
    const HWND box = WaitForTemporaryCreationBox(locked, scratch_.Sub("Vorn"));
    ASSERT_NE(nullptr, box);
    ClickButton(box, IDCANCEL);
    EXPECT_EQ(1602u, locked.run().WaitForExit());
    locked.Release();

    ExpectMainProgramCleanUp(locked);
    EXPECT_TRUE(IsDirectory(locked.Temporary()));
    EXPECT_FALSE(TestRegRead(HKEY_LOCAL_MACHINE, kSessionManagerKey, kPendingRenames).found);
}

TEST_F(RebootTest, TemporaryFileInTheWayRetriedAfterItsRemovalIsArranged)
{
    LockedRun locked(scratch_.Sub("Vorn"));
    const HWND creationBox = WaitForTemporaryCreationBox(locked, scratch_.Sub("Vorn"));
    ASSERT_NE(nullptr, creationBox);
    ASSERT_TRUE(RemoveDirectoryA(locked.Temporary().c_str()));
    ClickButton(creationBox, IDRETRY);
    ASSERT_TRUE(WaitForWindowGone(creationBox));
    const HWND box = locked.WaitForInUseBox(kArrangedText, BoxIcon::Warning);
    ASSERT_NE(nullptr, box);
    ASSERT_TRUE(locked.CompleteAfterArranged(box));
    locked.Release();

    EXPECT_TRUE(SameAsProductFile(locked.Temporary(), "VornShlx.dll"));
    RebootWine();
    EXPECT_TRUE(SameAsProductFile(locked.ShellExtension(), "VornShlx.dll"));
    EXPECT_TRUE(HasAllProductFiles(scratch_.Sub("Vorn")));
}

// ------------------------------------------------------------ a full disk

// The install directory lies on the small disk with room for the files
// before the shell extension, the old shell extension and one page (4096
// bytes) of the temporary file, which takes 6656: its write fails as on a
// full disk. After Cancel no partial file is left, and no replacement stays
// arranged: a file planted under the temporary name afterwards replaces
// nothing at boot.
TEST_F(RebootTest, FailedWriteOfTheTemporaryFileCancelledLeavesNothingToReplaceAtBoot)
{
    SmallDisk disk;
    ASSERT_TRUE(disk.IsMounted());
    for (const bool win98 : {false, true}) {
        SCOPED_TRACE(win98 ? "Windows 98" : "NT");
        ResetInstallerState();
        if (win98)
            PretendWindows98();
        disk.Empty();
        const std::string directory = JoinPath(disk.Path(), win98 ? "Vorn98" : "VornNT");
        ASSERT_TRUE(CreateDirectoryA(directory.c_str(), nullptr));
        ASSERT_TRUE(disk.LeaveFree(SmallDisk::SpaceBefore("VornShlx.dll") +
                                   SmallDisk::Pages(std::string(kOldShellExtension).size()) + SmallDisk::kPage));

        LockedRun locked(directory);
        ASSERT_TRUE(locked.StartAndLock());
        const HWND arranged = locked.WaitForInUseBox(kArrangedText, BoxIcon::Warning);
        ASSERT_NE(nullptr, arranged);
        ClickButton(arranged, IDOK);

        // The first failure, then OK to write the chunk again, which fails again.
        HWND box = nullptr;
        for (int attempt = 1; attempt <= 2; ++attempt) {
            SCOPED_TRACE(attempt);
            box = WaitForWindow(locked.run().Pid(), kWriteErrorCaption, kWindowTimeoutMs, box);
            ASSERT_NE(nullptr, box);
            ExpectBox(box, kWriteErrorCaption, SystemText(ERROR_DISK_FULL), {IDOK, IDCANCEL}, BoxIcon::Error);
            ClickButton(box, attempt == 1 ? IDOK : IDCANCEL);
            ASSERT_TRUE(WaitForWindowGone(box));
        }
        EXPECT_EQ(1602u, locked.run().WaitForExit());
        locked.Release();

        EXPECT_FALSE(FileExists(locked.Temporary())) << "the partial temporary file is deleted";
        EXPECT_FALSE(TestRegRead(HKEY_LOCAL_MACHINE, kSessionManagerKey, kPendingRenames).found)
            << "no move at boot stays recorded";
        EXPECT_FALSE(FileExists(kWininit)) << "the wininit.ini the run made goes with its line";
        ExpectMainProgramCleanUp(locked);
        ASSERT_TRUE(disk.MakeRoom());
        ASSERT_TRUE(WriteFileBytes(locked.Temporary(), kPlanted));
        RebootWine();
        EXPECT_EQ(kOldShellExtension, FileText(locked.ShellExtension())) << "nothing replaced it at boot";
        EXPECT_EQ(kPlanted, FileText(locked.Temporary()));
    }
    disk.Empty();
}

// ------------------------------------------ a replacement that is abandoned

// When the shell extension cannot be written under its temporary name, the
// clean-up withdraws the replacement at boot as well as deleting the file:
// otherwise any later "~vorndll.new" (one planted there, or one left empty by
// a later run) would replace VornShlx.dll at boot with the system's rights.
// The write fails here because the installer's copy carries a damaged shell
// extension stream, which takes the way of a failed write.
constexpr const char *kNotWithdrawnText =
    "The update of VornShlx.dll arranged for the next reboot\ncould not be cancelled. Make sure that no file "
    "named\n~vorndll.new is in the install directory when you\nreboot Windows.";

// PendingFileRenameOperations as the system holds it: UTF-16 strings, read
// and written with the wide calls so that no name passes through a code page.
struct WideValue {
    bool found = false;
    DWORD type = REG_NONE;
    std::wstring text;  // the value's bytes as UTF-16 units
};

WideValue ReadPendingMoves()
{
    WideValue value;
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return value;
    DWORD size = 0;
    if (RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, &value.type, nullptr, &size) ==
        ERROR_SUCCESS) {
        std::vector<BYTE> data(size + sizeof(WCHAR));
        if (RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, &value.type, data.data(), &size) ==
            ERROR_SUCCESS) {
            value.found = true;
            value.text.assign(reinterpret_cast<const WCHAR *>(data.data()), size / sizeof(WCHAR));
        }
    }
    RegCloseKey(key);
    return value;
}

bool WritePendingMoves(const std::wstring &text, DWORD type = REG_MULTI_SZ)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return false;
    const LONG result = RegSetValueExW(key, L"PendingFileRenameOperations", 0, type,
                                       reinterpret_cast<const BYTE *>(text.data()),
                                       static_cast<DWORD>(text.size() * sizeof(WCHAR)));
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

// The value's text for a list of strings (in pairs: a source and a
// destination, "" for a deletion): each with its NUL, then the closing NUL.
// '@' in a string stands for `directory`.
std::wstring MultiSz(const std::vector<std::wstring> &strings, const std::string &directory)
{
    std::wstring text;
    for (const std::wstring &s : strings) {
        for (WCHAR c : s)
            text += c == L'@' ? Wide(directory) : std::wstring(1, c);
        text += L'\0';
    }
    return text + L'\0';
}

// Other programs' delayed moves around the installer's own. The files they
// name lie in a directory of their own ('@'), so that the boot's work on them
// shows that the value stayed sound.
struct PendingCase {
    const char *what;
    std::vector<std::wstring> before;  // recorded before the run
    std::vector<std::wstring> during;  // recorded after the installer's, while it shows its "Dll in use" box
};

const PendingCase kPendingCases[] = {
    {"no other delayed move", {}, {}},
    {"moves before and after ours, deletions among them, a name outside the ANSI code page",
     {L"\\??\\@\\a.tmp", L"", L"\\??\\@\\b.new", L"!\\??\\@\\b.dat"},
     {L"\\??\\@\\c.tmp", L"", L"\\??\\@\\\x0416\x0443\x043A.tmp", L""}},
};

TEST_F(RebootTest, NtAbandonedReplacementIsWithdrawnAndAPlantedFileReplacesNothing)
{
    std::string exe;
    ASSERT_TRUE(MakeDamagedInstaller(scratch_.Sub("setup"), ShellExtensionEntry,
                                     static_cast<long>(ShellExtensionEntry.compressedLength / 2), &exe));
    int index = 0;
    for (const PendingCase &c : kPendingCases) {
        SCOPED_TRACE(c.what);
        ResetInstallerState();
        ++index;
        const std::string others = scratch_.Sub("others" + std::to_string(index));
        ASSERT_TRUE(CreateDirectoryA(others.c_str(), nullptr));
        for (const char *name : {"a.tmp", "b.new", "c.tmp"})
            ASSERT_TRUE(WriteFileBytes(JoinPath(others, name), name));
        if (!c.before.empty()) {
            ASSERT_TRUE(WritePendingMoves(MultiSz(c.before, others)));
        }

        LockedRun locked(scratch_.Sub("Vorn" + std::to_string(index)), exe);
        ASSERT_TRUE(locked.StartAndLock());
        const HWND inUse = locked.WaitForInUseBox(kArrangedText, BoxIcon::Warning);
        ASSERT_NE(nullptr, inUse);
        std::vector<std::wstring> armed = c.before;
        armed.push_back(Wide("\\??\\" + locked.Temporary()));
        armed.push_back(Wide("!\\??\\" + locked.ShellExtension()));
        ASSERT_EQ(MultiSz(armed, others), ReadPendingMoves().text) << "ours is recorded after the others";
        if (!c.during.empty()) {
            armed.insert(armed.end(), c.during.begin(), c.during.end());
            ASSERT_TRUE(WritePendingMoves(MultiSz(armed, others)));
        }
        ClickButton(inUse, IDOK);

        const HWND damaged = WaitForWindow(locked.run().Pid(), kDamagedCaption);
        ASSERT_NE(nullptr, damaged);
        ExpectBox(damaged, kDamagedCaption, DamagedText("VornShlx.dll"), {IDOK}, BoxIcon::Error);
        ClickButton(damaged, IDOK);
        EXPECT_EQ(1603u, locked.run().WaitForExit()) << "without a box about the withdrawal";
        locked.Release();

        ExpectMainProgramCleanUp(locked);
        EXPECT_FALSE(FileExists(locked.Temporary()));
        std::vector<std::wstring> kept = c.before;
        kept.insert(kept.end(), c.during.begin(), c.during.end());
        const WideValue pending = ReadPendingMoves();
        if (kept.empty()) {
            EXPECT_FALSE(pending.found) << "the value held only ours, and goes with it";
        } else {
            EXPECT_EQ(static_cast<DWORD>(REG_MULTI_SZ), pending.type);
            EXPECT_EQ(MultiSz(kept, others), pending.text) << "every other move kept, in order";
        }

        ASSERT_TRUE(WriteFileBytes(locked.Temporary(), kPlanted));
        RebootWine();
        EXPECT_EQ(kOldShellExtension, FileText(locked.ShellExtension())) << "nothing replaced it at boot";
        EXPECT_EQ(kPlanted, FileText(locked.Temporary()));
        if (!c.before.empty()) {
            EXPECT_EQ((std::vector<std::string>{"b.dat"}), DirectoryEntries(others)) << "the others' moves were done";
            EXPECT_EQ("b.new", FileText(JoinPath(others, "b.dat")));
        }
    }
}

// wininit.ini before the run; what another program does to it while the
// installer shows its "Dll in use" box; what it must hold after the run.
// '$' stands for the installer's line (without the header).
struct WininitWithdrawalCase {
    const char *what;
    const char *before;   // nullptr: no wininit.ini
    const char *during;   // nullptr: left alone; else the whole file then
    const char *after;    // nullptr: no wininit.ini
    const char *goneAtBoot;  // a file that another line deletes at boot; nullptr: none
};

const WininitWithdrawalCase kWininitWithdrawalCases[] = {
    {"no file: it goes again", nullptr, nullptr, nullptr, nullptr},
    {"mixed-case header with another line: every byte as before",
     "[boot]\r\nshell=Explorer.exe\r\n[Rename]\r\nNUL=C:\\vorn-gone-1.tmp\r\n[386Enh]\r\nx=1\r\n", nullptr,
     "[boot]\r\nshell=Explorer.exe\r\n[Rename]\r\nNUL=C:\\vorn-gone-1.tmp\r\n[386Enh]\r\nx=1\r\n", "C:\\vorn-gone-1.tmp"},
    {"no header, no final line break: every byte as before", "[boot]\r\nshell=Explorer.exe", nullptr,
     "[boot]\r\nshell=Explorer.exe", nullptr},
    {"another program's line put above ours meanwhile: only ours goes", "[rename]\r\n",
     "[rename]\r\nNUL=C:\\vorn-gone-2.tmp\r\n$", "[rename]\r\nNUL=C:\\vorn-gone-2.tmp\r\n", "C:\\vorn-gone-2.tmp"},
};

TEST_F(RebootTest, Win98AbandonedReplacementIsWithdrawnAndAPlantedFileReplacesNothing)
{
    std::string exe;
    ASSERT_TRUE(MakeDamagedInstaller(scratch_.Sub("setup"), ShellExtensionEntry,
                                     static_cast<long>(ShellExtensionEntry.compressedLength / 2), &exe));
    PretendWindows98();
    int index = 0;
    for (const WininitWithdrawalCase &c : kWininitWithdrawalCases) {
        SCOPED_TRACE(c.what);
        ResetInstallerState();
        for (const char *gone : {"C:\\vorn-gone-1.tmp", "C:\\vorn-gone-2.tmp"})
            ASSERT_TRUE(WriteFileBytes(gone, "sentinel"));
        if (c.before) {
            ASSERT_TRUE(WriteFileBytes(kWininit, c.before));
        }
        const std::string directory = scratch_.Sub("Vorn" + std::to_string(++index));
        LockedRun locked(directory, exe);
        ASSERT_TRUE(locked.StartAndLock());
        const HWND inUse = locked.WaitForInUseBox(kArrangedText, BoxIcon::Warning);
        ASSERT_NE(nullptr, inUse);
        const std::string d = ShortDirectory(directory);
        const std::string line = d + "VornShlx.dll=" + d + "~VornDll.new\r\n";
        ASSERT_NE(std::string::npos, FileText(kWininit).find(line)) << "the line is written";
        if (c.during) {
            ASSERT_TRUE(WriteFileBytes(kWininit, Expand(c.during, line)));
        }
        ClickButton(inUse, IDOK);

        const HWND damaged = WaitForWindow(locked.run().Pid(), kDamagedCaption);
        ASSERT_NE(nullptr, damaged);
        ClickButton(damaged, IDOK);
        EXPECT_EQ(1603u, locked.run().WaitForExit()) << "without a box about the withdrawal";
        locked.Release();

        ExpectMainProgramCleanUp(locked);
        EXPECT_FALSE(FileExists(locked.Temporary()));
        if (c.after) {
            EXPECT_EQ(c.after, FileText(kWininit));
        } else {
            EXPECT_FALSE(FileExists(kWininit)) << "created by the run, and removed with its line";
        }

        ASSERT_TRUE(WriteFileBytes(locked.Temporary(), kPlanted));
        RebootWine();
        EXPECT_EQ(kOldShellExtension, FileText(locked.ShellExtension())) << "nothing replaced it at boot";
        EXPECT_EQ(kPlanted, FileText(locked.Temporary()));
        if (c.goneAtBoot) {
            EXPECT_FALSE(FileExists(c.goneAtBoot)) << "the rest of the file was carried out at boot";
        }
    }
    for (const char *gone : {"C:\\vorn-gone-1.tmp", "C:\\vorn-gone-2.tmp"})
        DeleteFileA(gone);
}

// Runs the damaged copy with the shell extension held until the damaged box,
// lets `prevent` keep the installer from withdrawing its replacement, and
// checks the box that says so. The temporary file goes all the same.
template <typename Prevent>
void ExpectWithdrawalFailureBox(LockedRun &locked, Prevent prevent)
{
    ASSERT_TRUE(locked.StartAndLock());
    const HWND inUse = locked.WaitForInUseBox(kArrangedText, BoxIcon::Warning);
    ASSERT_NE(nullptr, inUse);
    ClickButton(inUse, IDOK);
    const HWND damaged = WaitForWindow(locked.run().Pid(), kDamagedCaption);
    ASSERT_NE(nullptr, damaged);
    prevent();
    ClickButton(damaged, IDOK);
    ASSERT_TRUE(WaitForWindowGone(damaged));
    const HWND box = locked.WaitForInUseBox(kNotWithdrawnText, BoxIcon::Warning);
    ASSERT_NE(nullptr, box);
    ClickButton(box, IDOK);
    EXPECT_EQ(1603u, locked.run().WaitForExit());
    locked.Release();
    EXPECT_FALSE(FileExists(locked.Temporary()));
}

TEST_F(RebootTest, Win98WithdrawalPreventedSaysSoInABox)
{
    std::string exe;
    ASSERT_TRUE(MakeDamagedInstaller(scratch_.Sub("setup"), ShellExtensionEntry,
                                     static_cast<long>(ShellExtensionEntry.compressedLength / 2), &exe));
    PretendWindows98();
    const std::string directory = scratch_.Sub("Vorn");
    LockedRun locked(directory, exe);
    std::unique_ptr<HeldFile> wininit;
    ExpectWithdrawalFailureBox(locked, [&wininit] {
        // Another program holds it open with share mode 0.
        wininit.reset(new HeldFile(kWininit, OPEN_EXISTING));
        EXPECT_TRUE(wininit->IsHeld());
    });
    ASSERT_TRUE(wininit);
    wininit->Release();
    const std::string d = ShortDirectory(directory);
    EXPECT_EQ("[rename]\r\n" + d + "VornShlx.dll=" + d + "~VornDll.new\r\n", FileText(kWininit))
        << "left as it was, and said so";
    ExpectMainProgramCleanUp(locked);
}

TEST_F(RebootTest, NtWithdrawalPreventedSaysSoInABox)
{
    std::string exe;
    ASSERT_TRUE(MakeDamagedInstaller(scratch_.Sub("setup"), ShellExtensionEntry,
                                     static_cast<long>(ShellExtensionEntry.compressedLength / 2), &exe));
    LockedRun locked(scratch_.Sub("Vorn"), exe);
    std::wstring recorded;
    ExpectWithdrawalFailureBox(locked, [&recorded] {
        // A value the installer cannot read as a list of moves: it touches nothing.
        recorded = ReadPendingMoves().text;
        EXPECT_TRUE(WritePendingMoves(recorded, REG_BINARY));
    });
    const WideValue pending = ReadPendingMoves();
    EXPECT_EQ(static_cast<DWORD>(REG_BINARY), pending.type);
    EXPECT_EQ(recorded, pending.text);
    ExpectMainProgramCleanUp(locked);
}

// The system recorded the move, but the installer cannot find it where it
// looks: it cannot know that nothing stays armed, and says so.
TEST_F(RebootTest, NtMoveNotFoundWhereRecordedSaysSoInABox)
{
    std::string exe;
    ASSERT_TRUE(MakeDamagedInstaller(scratch_.Sub("setup"), ShellExtensionEntry,
                                     static_cast<long>(ShellExtensionEntry.compressedLength / 2), &exe));
    LockedRun locked(scratch_.Sub("Vorn"), exe);
    ExpectWithdrawalFailureBox(locked, [] {
        EXPECT_TRUE(TestRegDeleteValue(HKEY_LOCAL_MACHINE, kSessionManagerKey, kPendingRenames));
    });
    EXPECT_FALSE(ReadPendingMoves().found);
    ExpectMainProgramCleanUp(locked);
}

}  // namespace
