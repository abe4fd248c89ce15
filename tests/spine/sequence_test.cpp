// The installer's main sequence end to end: the terms prompt, the five files
// with their contents and stamps, and what a file that cannot be created does
// to the rest of the installation, with real faults in the way (a directory
// of the same name, a file this test holds open). A read-only file is no
// fault here: Wine keeps the attribute in the Unix mode bits, which do not
// stop the root user these tests run as.
#include <gtest/gtest.h>

#include <memory>

#include "spine/helpers.h"

namespace {

using namespace vorn_test;

// A file of the user's that happens to be in the install directory.
constexpr const char *kUnrelatedName = "notes.txt";
constexpr const char *kUnrelatedContent = "mine, not the installer's\r\n";

constexpr ULONGLONG kOneHour = 3600ULL * 10000000ULL;

// The UTC time of a stored local time, converted with the bias of its own date.
FILETIME DateAwareUtc(const std::string &name)
{
    FILETIME utc = {};
    for (const StoredTime &stored : kStoredTimes) {
        if (name != stored.name)
            continue;
        const SYSTEMTIME local = stored.Local();
        SYSTEMTIME converted;
        EXPECT_TRUE(TzSpecificLocalTimeToSystemTime(nullptr, &local, &converted));
        EXPECT_TRUE(SystemTimeToFileTime(&converted, &utc));
    }
    return utc;
}

class Sequence : public ::testing::Test {
protected:
    void SetUp() override { ResetInstallerState(); }
    void TearDown() override { ResetInstallerState(); }

    ScratchDir scratch_;
};

TEST_F(Sequence, FullRunWritesTheFiveFilesWithTheirStampsAfterTheTerms)
{
    const std::string directory = scratch_.Sub("Vorn");
    InstallerRun run;
    ASSERT_TRUE(run.Start(scratch_.Path()));
    ASSERT_TRUE(run.ChooseDirectory(directory));

    const HWND terms = run.WaitForTerms();
    ASSERT_NE(nullptr, terms);
    ExpectBox(terms, kTermsCaption, kTermsText, {IDOK, IDCANCEL}, BoxIcon::Information);
    EXPECT_TRUE(Entries(directory).empty()) << "a file was written before the terms were accepted";
    ASSERT_TRUE(Answer(terms, IDOK));

    ASSERT_TRUE(run.Finish(false, false, false));
    EXPECT_EQ(0u, run.WaitForExit());

    std::vector<std::string> names;
    for (const ProductFile &file : kProductFiles) {
        SCOPED_TRACE(file.name);
        names.push_back(file.name);
        EXPECT_EQ(file.size, FileSize(JoinPath(directory, file.name)));
        EXPECT_TRUE(IsInstalledFile(directory, file.name));
    }
    EXPECT_EQ(Sorted(names), Entries(directory)) << "nothing but the five files";

    // The installed files carry their stored local time shifted by the bias
    // in force now, not by the bias of their own date: with daylight saving
    // time in force, the files stored with a May (standard time) date are an
    // hour earlier than a conversion with the bias of their date makes them;
    // outside it, the two agree.
    for (const char *name : {"VornGui.exe", "VornGui.txt"}) {
        SCOPED_TRACE(name);
        FILETIME installed;
        ASSERT_TRUE(LastWriteTime(JoinPath(directory, name), &installed));
        EXPECT_EQ(Ticks(DateAwareUtc(name)) - (DaylightTimeNow() ? kOneHour : 0), Ticks(installed));
    }
}

// Existing files longer than the new ones are written over in place: a row
// of hardening/planted_link_test.cpp's table of what stands under the
// installer's names.

TEST_F(Sequence, RefusingTheTermsEndsBeforeAnyFile)
{
    const struct {
        const char *gesture;
        void (*press)(HWND box);
    } cases[] = {
        {"Cancel button", [](HWND box) { ClickButton(box, IDCANCEL); }},
        {"Esc", [](HWND box) { PressEscape(box); }},
        {"close box", [](HWND box) { PressCloseBox(box); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.gesture);
        const std::string directory = scratch_.Sub(std::string("Vorn ") + c.gesture);
        InstallerRun run;
        ASSERT_TRUE(run.Start(scratch_.Path()));
        ASSERT_TRUE(run.ChooseDirectory(directory));
        const HWND terms = run.WaitForTerms();
        ASSERT_NE(nullptr, terms);
        c.press(terms);
        EXPECT_EQ(1602u, run.WaitForExit());
        EXPECT_TRUE(IsDirectory(directory)) << "the accepted directory was made before the terms";
        EXPECT_EQ(std::vector<std::string>{}, Entries(directory));
        EXPECT_FALSE(AnyRegistration());
    }
}

// ---------------------------------------------------------- creation failures

// What is put in the way of one output file.
struct Fault {
    const char *what;  // for messages
    const char *tag;   // for directory names
    DWORD error;       // the reason the system gives
    bool heldOpen;     // a file held open with share mode 0; else a directory of the same name with a file in it
};
const Fault kDirectoryInTheWay = {"directory of the same name", "dir", ERROR_ACCESS_DENIED, false};
const Fault kHeldOpen = {"file held open with share mode 0", "held", ERROR_SHARING_VIOLATION, true};

// A fault put in the way of one output file, and taken away again.
class Obstacle {
public:
    Obstacle(const Fault &fault, const std::string &path) : fault_(fault), path_(path) {}
    ~Obstacle() { Remove(); }

    ::testing::AssertionResult Place()
    {
        bool ok = false;
        if (fault_.heldOpen) {
            held_ = std::make_unique<HeldFile>(path_);
            ok = held_->IsHeld();
        } else {
            ok = CreateDirectoryA(path_.c_str(), nullptr) && WriteFileBytes(JoinPath(path_, "inside.txt"), "x");
        }
        if (!ok)
            return ::testing::AssertionFailure() << "cannot place a " << fault_.what << " at " << path_
                                                 << " (error " << GetLastError() << ")";
        return ::testing::AssertionSuccess();
    }

    // The obstacle is still there, as it was put.
    ::testing::AssertionResult Unchanged() const
    {
        if (fault_.heldOpen && FileSize(path_) != 0)
            return ::testing::AssertionFailure() << "the held " << path_ << " was changed";
        if (!fault_.heldOpen && (!IsDirectory(path_) || !FileExists(JoinPath(path_, "inside.txt"))))
            return ::testing::AssertionFailure() << "the directory " << path_ << " was changed";
        return ::testing::AssertionSuccess();
    }

    void Remove()
    {
        if (held_)
            held_->Release();
        held_.reset();
        if (!fault_.heldOpen)
            RemoveTree(path_);
    }

private:
    Fault fault_;
    std::string path_;
    std::unique_ptr<HeldFile> held_;
};

// What the installation does after the user cancels a creation.
struct Outcome {
    bool finishes;                         // the registration and the finish dialog follow; else the process ends
    std::vector<std::string> installed;    // the product files complete at the end
};
// The process ends; nothing written, nothing deleted.
const Outcome kEnds = {false, {}};
// The main program is removed, the modules stay; no registration, no finish dialog.
const Outcome kRemovesMain = {false, {"vorn_vn.dll", "vorn_pak.dll"}};

class CreationFailure : public Sequence {
protected:
    // Places `fault` on `name` in a directory that also holds a file of the
    // user's, walks to the creation box and checks it and the files written
    // so far. The run is left with the box showing.
    HWND WalkToCreationBox(InstallerRun &run, const std::string &directory, const std::string &name,
                           const Fault &fault, Obstacle &obstacle)
    {
        if (!CreateDirectoryA(directory.c_str(), nullptr) ||
            !WriteFileBytes(JoinPath(directory, kUnrelatedName), kUnrelatedContent)) {
            ADD_FAILURE() << "cannot prepare " << directory;
            return nullptr;
        }
        const ::testing::AssertionResult placed = obstacle.Place();
        if (!placed) {
            ADD_FAILURE() << placed.message();
            return nullptr;
        }
        if (!run.Start(scratch_.Path()) || !run.ChooseExistingDirectory(directory) || !run.AcceptTerms())
            return nullptr;

        const HWND box = WaitForWindow(run.Pid(), kCreateErrorCaption);
        if (!box)
            return nullptr;
        ExpectBox(box, kCreateErrorCaption, "Error creating " + name + "\n" + SystemText(fault.error),
                  {IDRETRY, IDCANCEL}, BoxIcon::Error);
        // The files before this one are complete, the ones after it not begun.
        const size_t at = WritingPosition(name);
        for (size_t i = 0; i < 5; ++i) {
            SCOPED_TRACE(std::string("while the box for ") + name + " shows: " + kProductFiles[i].name);
            const std::string path = JoinPath(directory, kProductFiles[i].name);
            if (i < at) {
                EXPECT_TRUE(IsInstalledFile(directory, kProductFiles[i].name));
            } else if (i > at) {
                EXPECT_FALSE(FileExists(path) || IsDirectory(path));
            }
        }
        return box;
    }
};

TEST_F(CreationFailure, CancelGivesEachFileItsOutcome)
{
    const struct {
        const char *name;
        Fault fault;
        Outcome outcome;
    } cases[] = {
        {"VornGui.exe", kDirectoryInTheWay, kEnds},
        {"VornGui.exe", kHeldOpen, kEnds},
        // The file is skipped: the others, the registration and the finish dialog follow.
        {"vorn_vn.dll", kDirectoryInTheWay, {true, {"VornGui.exe", "vorn_pak.dll", "VornShlx.dll", "VornGui.txt"}}},
        {"vorn_pak.dll", kHeldOpen, {true, {"VornGui.exe", "vorn_vn.dll", "VornShlx.dll", "VornGui.txt"}}},
        // Not held open: a shell extension in use is replaced at the next boot instead.
        {"VornShlx.dll", kDirectoryInTheWay, kRemovesMain},
        // A file in use other than the shell extension: the ordinary box, no replacement at boot.
        {"VornGui.txt", kHeldOpen, {true, {"VornGui.exe", "vorn_vn.dll", "vorn_pak.dll", "VornShlx.dll"}}},
        {"VornGui.txt", kDirectoryInTheWay, {true, {"VornGui.exe", "vorn_vn.dll", "vorn_pak.dll", "VornShlx.dll"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " blocked by a " + c.fault.what);
        ResetInstallerState();
        const std::string directory = scratch_.Sub(std::string(c.name) + "." + c.fault.tag);
        Obstacle obstacle(c.fault, JoinPath(directory, c.name));
        InstallerRun run;
        const HWND box = WalkToCreationBox(run, directory, c.name, c.fault, obstacle);
        ASSERT_NE(nullptr, box);
        ASSERT_TRUE(Answer(box, IDCANCEL));

        std::vector<std::string> expected = {kUnrelatedName, c.name};  // the obstacle stays
        if (c.outcome.finishes) {
            ASSERT_TRUE(run.Finish(false, false, false));
        }
        // Cancel that ends the installation is the user's; a file skipped leaves it incomplete.
        EXPECT_EQ(c.outcome.finishes ? 1603u : 1602u, run.WaitForExit());
        for (const std::string &name : c.outcome.installed) {
            SCOPED_TRACE(name);
            EXPECT_TRUE(IsInstalledFile(directory, name));
            expected.push_back(name);
        }
        if (c.outcome.finishes) {
            EXPECT_TRUE(TestRegKeyExists(HKEY_CLASSES_ROOT, kShellExtensionKey));
        } else {
            EXPECT_FALSE(AnyRegistration());
        }
        EXPECT_TRUE(obstacle.Unchanged());
        EXPECT_EQ(Sorted(expected), Entries(directory));
        obstacle.Remove();
        std::vector<unsigned char> unrelated;
        EXPECT_TRUE(ReadFileBytes(JoinPath(directory, kUnrelatedName), &unrelated));
        EXPECT_EQ(kUnrelatedContent, std::string(unrelated.begin(), unrelated.end()));
    }
}

// Retry repeats the creation as often as asked: while the fault is there the
// box comes again; once it is gone the file is created and the run completes.
TEST_F(CreationFailure, RetryAfterTheFaultIsGoneCompletesTheInstallation)
{
    const struct {
        const char *name;
        Fault fault;
    } cases[] = {
        {"VornGui.exe", kDirectoryInTheWay},
        {"vorn_vn.dll", kHeldOpen},
        {"VornShlx.dll", kDirectoryInTheWay},
        {"VornGui.txt", kHeldOpen},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " blocked by a " + c.fault.what);
        ResetInstallerState();
        const std::string directory = scratch_.Sub(std::string(c.name) + "." + c.fault.tag);
        Obstacle obstacle(c.fault, JoinPath(directory, c.name));
        InstallerRun run;
        const HWND first = WalkToCreationBox(run, directory, c.name, c.fault, obstacle);
        ASSERT_NE(nullptr, first);
        ASSERT_TRUE(Answer(first, IDRETRY));

        const HWND again = WaitForWindow(run.Pid(), kCreateErrorCaption, kWindowTimeoutMs, first);
        ASSERT_NE(nullptr, again) << "a retry while the fault is still there";
        EXPECT_EQ("Error creating " + std::string(c.name) + "\n" + SystemText(c.fault.error),
                  ReadMessageBox(again).text);
        obstacle.Remove();
        ASSERT_TRUE(Answer(again, IDRETRY));

        ASSERT_TRUE(run.Finish(false, false, false));
        EXPECT_EQ(0u, run.WaitForExit());
        EXPECT_TRUE(AllInstalled(directory));
    }
}

}  // namespace
