// A user's journey under one Windows version mode and one ANSI code page,
// both chosen by the environment (see CMakeLists.txt): an installation, a
// second run that finds it while a running shell holds the shell extension,
// and the boot that replaces the extension. Along the default path, and into
// new directories whose names are not ASCII; in the two-byte code pages
// those names hold characters whose second byte is 0x5C, the backslash.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "finish/finish_helpers.h"
#include "support/driver.h"

namespace {

using namespace vorn_test;


// Wine's version modes and what GetVersion() reports in each to a program
// with the installer's manifest.
struct VersionMode {
    const char *name;  // the value "Version" in Wine's settings
    bool windows9x;    // bit 31 of GetVersion()
    BYTE major, minor;
};
const VersionMode kVersionModes[] = {
    {"win95", true, 4, 0},   {"win98", true, 4, 10},  {"winme", true, 4, 90},  {"nt40", false, 4, 0},
    {"win2k", false, 5, 0},  {"winxp", false, 5, 1},  {"vista", false, 6, 0},  {"win7", false, 6, 1},
    {"win81", false, 6, 3},  {"win10", false, 10, 0},
};

// New directories to install into, below a fresh base directory, for each
// code page: one whose name ends in a character, one with characters inside
// its path. Each character is named by its code point; the comment gives its
// bytes in the code page.
struct CodePageDirectories {
    UINT codePage;
    const wchar_t *directories[2];
    bool backslashSecondBytes;  // the names hold two-byte characters ending in 0x5C
};
const CodePageDirectories kCodePages[] = {
    // "w\Zubehör", "Übersicht\Vorn"
    {1252, {L"w\\Zubeh\u00F6r", L"\u00DCbersicht\\Vorn"}, false},
    // "w\Ворн", "Программы\Vorn"
    {1251, {L"w\\\u0412\u043E\u0440\u043D", L"\u041F\u0440\u043E\u0433\u0440\u0430\u043C\u043C\u044B\\Vorn"}, false},
    // 表 95 5C; ソ 83 5C, 能 94 5C
    {932, {L"w\\\u8868", L"\u30BD\u80FD\\Vorn"}, true},
    // 乗 81 5C; 榎 98 5C, 乗 81 5C
    {936, {L"w\\\u4E57", L"\u698E\u4E57\\Vorn"}, true},
    // No character of code page 949 has the second byte 0x5C (its second
    // bytes are 41-5A, 61-7A and 81-FE): 보른 BA B8 B8 A5; 설치 BC B3 C4 A1.
    {949, {L"w\\\uBCF4\uB978", L"\uC124\uCE58\\Vorn"}, false},
    // 許 B3 5C; 功 A5 5C, 許 B3 5C
    {950, {L"w\\\u8A31", L"\u529F\u8A31\\Vorn"}, true},
};

std::string Environment(const char *name)
{
    char value[256];
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    return length > 0 && length < sizeof value ? std::string(value) : std::string();
}

// `text` in the ANSI code page; false when a character has no exact form there.
bool ToAnsi(const wchar_t *text, std::string *ansi)
{
    char buffer[MAX_PATH];
    BOOL defaulted = FALSE;
    const int length =
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, -1, buffer, sizeof buffer, nullptr, &defaulted);
    if (length <= 0 || defaulted)
        return false;
    *ansi = buffer;
    return true;
}

// The bytes of `text` in hexadecimal, for messages.
std::string Hex(const std::string &text)
{
    std::string out;
    char byte[4];
    for (unsigned char c : text) {
        std::snprintf(byte, sizeof byte, "%02X ", c);
        out += byte;
    }
    return out;
}

// The names between the backslashes of `path`, found by characters.
std::vector<std::string> Levels(const std::string &path)
{
    std::vector<std::string> levels(1);
    for (const char *p = path.c_str(); *p;) {
        const char *next = CharNextA(p);
        if (next == p + 1 && *p == '\\')
            levels.emplace_back();
        else
            levels.back().append(p, next);
        p = next;
    }
    return levels;
}

// True when a two-byte character ending in 0x5C ends one of the names in `path`.
bool HasBackslashSecondByteAtEndOfName(const std::string &path)
{
    for (const char *p = path.c_str(); *p;) {
        const char *next = CharNextA(p);
        if (next == p + 2 && p[1] == '\\' && (*next == '\0' || *next == '\\'))
            return true;
        p = next;
    }
    return false;
}

class Platform : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestRegDeleteTree(HKEY_CURRENT_USER, kInstallerAppDefaultsKey));
        ResetInstallerState();
        const std::string version = Environment("VORN_WINDOWS_VERSION");
        if (!version.empty()) {
            for (const VersionMode &mode : kVersionModes)
                if (version == mode.name)
                    mode_ = &mode;
            ASSERT_NE(nullptr, mode_) << "VORN_WINDOWS_VERSION=" << version << " is not a mode these tests know";
            ASSERT_TRUE(TestRegWriteString(HKEY_CURRENT_USER, kInstallerAppDefaultsKey, "Version", version));
        }
        ASSERT_NO_FATAL_FAILURE(CheckReportedVersion());
        const std::string codePage = Environment("VORN_CODE_PAGE");
        if (!codePage.empty()) {
            ASSERT_EQ(std::strtoul(codePage.c_str(), nullptr, 10), GetACP())
                << "LC_ALL=" << Environment("LC_ALL") << " does not give this code page (is the locale generated?)";
        }
    }

    void TearDown() override
    {
        EXPECT_TRUE(TestRegDeleteTree(HKEY_CURRENT_USER, kInstallerAppDefaultsKey));
        ResetInstallerState();
    }

    // Runs the probe under the installer's name: Wine reports the chosen mode to it.
    void CheckReportedVersion()
    {
        const std::string probe = scratch_.Sub("probe\\vorn-2.9-setup.exe");
        ASSERT_TRUE(CreateDirectoryA(scratch_.Sub("probe").c_str(), nullptr));
        ASSERT_TRUE(CopyFileA(PLATFORM_VERSION_PROBE_EXE, probe.c_str(), FALSE)) << GetLastError();
        Process process;
        ASSERT_TRUE(process.Start(probe));
        const DWORD version = process.WaitForExit();
        windows9x_ = (version & 0x80000000u) != 0;
        if (!mode_)
            return;
        EXPECT_EQ(mode_->windows9x, windows9x_) << "GetVersion() " << std::hex << version;
        EXPECT_EQ(mode_->major, LOBYTE(LOWORD(version))) << "GetVersion() " << std::hex << version;
        EXPECT_EQ(mode_->minor, HIBYTE(LOWORD(version))) << "GetVersion() " << std::hex << version;
    }

    // A first run that installs into `directory` (typed into the dialog unless it is the proposal) and
    // makes every shortcut.
    void Install(const std::string &directory)
    {
        InstallerRun run;
        ASSERT_TRUE(run.Start(scratch_.Path()));
        if (ControlText(run.DirectoryDialog(), kIdDirectoryEdit) != directory) {
            ASSERT_TRUE(run.ChooseDirectory(directory));
        } else {
            ClickButton(run.DirectoryDialog(), IDOK);
        }
        std::string caption;
        const HWND next =
            WaitForAnyWindow(run.Pid(), {kTermsCaption, kDirectoryExistsCaption, kErrorCaption}, &caption);
        ASSERT_NE(nullptr, next);
        ASSERT_EQ(kTermsCaption, caption) << ReadMessageBox(next).text;
        ASSERT_TRUE(run.AcceptTerms());
        ASSERT_TRUE(run.Finish(true, true, false));
        EXPECT_EQ(0u, run.WaitForExit());
    }

    // The files, the three kinds of registered paths and the four links all name `directory`; the links are
    // every user's on the NT family, and in Windows 9x's one set of folders there.
    void ExpectInstalledIn(const std::string &directory) const
    {
        EXPECT_TRUE(HasAllProductFiles(directory));
        const std::string program = JoinPath(directory, "VornGui.exe");
        EXPECT_EQ(JoinPath(directory, "VornShlx.dll"),
                  TestRegRead(HKEY_CLASSES_ROOT,
                                    std::string("CLSID\\") + kShellExtensionClsid + "\\InProcServer32", "")
                      .AsString());
        for (const char *className : {"Vorn_ext_vn", "Vorn_ext_pak"}) {
            SCOPED_TRACE(className);
            const std::string key = className;
            EXPECT_EQ(program + ",0", TestRegRead(HKEY_CLASSES_ROOT, key + "\\DefaultIcon", "").AsString());
            EXPECT_EQ("\"" + program + "\" \"%1\"",
                      TestRegRead(HKEY_CLASSES_ROOT, key + "\\shell\\open\\command", "").AsString());
        }
        ExpectShortcuts(directory, true, true, windows9x_ ? LinkOwner::RunningAccount : LinkOwner::EveryUser);
    }

    // A second run finds the copy in `directory` and installs over it while the shell extension is held:
    // the replacement is arranged (wininit.ini on 9x, a delayed move on NT) and carried out at the boot.
    void SecondRunWithTheShellExtensionHeld(const std::string &directory)
    {
        const std::string extension = JoinPath(directory, "VornShlx.dll");
        const std::string temporary = JoinPath(directory, "~vorndll.new");
        InstallerRun run;
        ASSERT_TRUE(run.Start(scratch_.Path()));
        EXPECT_EQ(directory, ControlText(run.DirectoryDialog(), kIdDirectoryEdit)) << "the installed copy's";
        ClickButton(run.DirectoryDialog(), IDOK);
        std::string caption;
        const HWND terms = WaitForAnyWindow(run.Pid(), {kTermsCaption, kDirectoryExistsCaption}, &caption);
        ASSERT_NE(nullptr, terms);
        ASSERT_EQ(kTermsCaption, caption) << "an installed copy was found: no question for its directory";

        ASSERT_TRUE(WriteFileBytes(extension, kOldShellExtension));
        HeldFile held(extension);
        ASSERT_TRUE(held.IsHeld());
        ClickButton(terms, IDOK);
        ASSERT_TRUE(WaitForWindowGone(terms));
        const HWND box = WaitForWindow(run.Pid(), kInUseCaption);
        ASSERT_NE(nullptr, box);
        EXPECT_EQ(kArrangedText, ReadMessageBox(box).text);

        const TestRegValue pending = TestRegRead(HKEY_LOCAL_MACHINE, kSessionManagerKey, kPendingRenames);
        if (windows9x_) {
            const std::string d = ShortDirectory(directory);
            EXPECT_EQ("[rename]\r\n" + d + "VornShlx.dll=" + d + "~VornDll.new\r\n", FileText(kWininit))
                << "short directory " << d << " (" << Hex(d) << ")";
            char named[MAX_PATH] = {};
            const DWORD length = GetLongPathNameA(d.c_str(), named, MAX_PATH);
            EXPECT_TRUE(length > 0 && length < MAX_PATH);
            EXPECT_EQ(JoinPath(directory, ""), named) << "the directory the line names";
            EXPECT_FALSE(pending.found) << "no delayed move on Windows 9x";
        } else {
            EXPECT_EQ((std::vector<std::string>{"\\??\\" + temporary, "!\\??\\" + extension}), MultiStrings(pending));
            EXPECT_FALSE(FileExists(kWininit)) << "no wininit.ini on NT";
        }
        ClickButton(box, IDOK);
        ASSERT_TRUE(WaitForWindowGone(box));
        ASSERT_TRUE(run.Finish(false, false, false));
        EXPECT_EQ(3010u, run.WaitForExit());
        held.Release();

        EXPECT_EQ(kOldShellExtension, FileText(extension)) << "replaced only at the boot";
        ASSERT_NO_FATAL_FAILURE(RebootWine());
        EXPECT_TRUE(SameAsProductFile(extension, "VornShlx.dll"));
        EXPECT_FALSE(FileExists(temporary));
        ExpectInstalledIn(directory);
    }

    ScratchDir scratch_;
    const VersionMode *mode_ = nullptr;
    bool windows9x_ = false;
};

TEST_F(Platform, DefaultJourney)
{
    ASSERT_FALSE(IsDirectory(kDefaultInstallDir));
    ASSERT_NO_FATAL_FAILURE(Install(kDefaultInstallDir));
    ExpectInstalledIn(kDefaultInstallDir);
    ASSERT_NO_FATAL_FAILURE(SecondRunWithTheShellExtensionHeld(kDefaultInstallDir));
}

// Each directory and its parent are new. Afterwards each level holds only
// the next one, and the directory only the five files: no level was created
// under a part of a character's name, nothing was written beside it.
TEST_F(Platform, NonAsciiDirectories)
{
    const CodePageDirectories *page = nullptr;
    for (const CodePageDirectories &candidate : kCodePages)
        if (candidate.codePage == GetACP())
            page = &candidate;
    ASSERT_NE(nullptr, page) << "no directories for code page " << GetACP();

    std::vector<std::string> productNames;
    for (const ProductFile &file : kProductFiles)
        productNames.push_back(file.name);
    std::sort(productNames.begin(), productNames.end());

    int index = 0;
    for (const wchar_t *name : page->directories) {
        std::string relative;
        ASSERT_TRUE(ToAnsi(name, &relative)) << "a character without a form in code page " << GetACP();
        SCOPED_TRACE(::testing::Message() << "code page " << GetACP() << ", directory bytes " << Hex(relative));
        if (page->backslashSecondBytes) {
            ASSERT_TRUE(HasBackslashSecondByteAtEndOfName(relative));
        }
        ResetInstallerState();
        const std::string base = scratch_.Sub(std::to_string(++index));
        ASSERT_TRUE(CreateDirectoryA(base.c_str(), nullptr));
        const std::string directory = JoinPath(base, relative);

        ASSERT_NO_FATAL_FAILURE(Install(directory));
        ExpectInstalledIn(directory);
        ASSERT_NO_FATAL_FAILURE(SecondRunWithTheShellExtensionHeld(directory));

        std::string level = base;
        for (const std::string &next : Levels(relative)) {
            EXPECT_EQ(std::vector<std::string>{next}, DirectoryEntries(level)) << "in " << level;
            level = JoinPath(level, next);
        }
        EXPECT_EQ(productNames, DirectoryEntries(directory));
    }
}

}  // namespace
