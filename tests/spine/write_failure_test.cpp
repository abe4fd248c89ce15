// Failed writes, on a disk that is really full: the install directory lies on
// the small disk (support/files.h), filled from here so that only as many
// bytes are free as a case needs. The installer's
// write then fails part way, as it would on a full disk; deleting the filler
// makes room again before the user's answer.
#include <gtest/gtest.h>

#include "spine/helpers.h"

namespace {

using namespace vorn_test;

constexpr ULONGLONG kPage = SmallDisk::kPage;

ULONGLONG SpaceBefore(const std::string &name) { return SmallDisk::SpaceBefore(name); }

// A place in the payload where the disk runs full.
struct WritePoint {
    const char *label;
    const char *name;  // the file whose write fails
    ULONGLONG room;    // bytes free when the installation begins
};

const WritePoint kWritePoints[] = {
    {"first chunk of VornGui.exe", "VornGui.exe", 8 * kPage},
    {"second chunk of VornGui.exe", "VornGui.exe", 65536 + 2 * kPage},
    {"vorn_vn.dll, part written", "vorn_vn.dll", SpaceBefore("vorn_vn.dll") + 4 * kPage},
    {"vorn_pak.dll, nothing written", "vorn_pak.dll", SpaceBefore("vorn_pak.dll")},
    {"VornShlx.dll, part written", "VornShlx.dll", SpaceBefore("VornShlx.dll") + kPage},
    {"VornGui.txt, part written", "VornGui.txt", SpaceBefore("VornGui.txt") + 2 * kPage},
};

class WriteFailure : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetInstallerState();
        ASSERT_TRUE(disk_.IsMounted());
        disk_.Empty();
    }
    void TearDown() override
    {
        if (disk_.IsMounted())
            disk_.Empty();
        ResetInstallerState();
    }

    void EmptyDisk() { disk_.Empty(); }
    ::testing::AssertionResult LeaveFree(ULONGLONG room) { return disk_.LeaveFree(room); }
    bool MakeRoom() { return disk_.MakeRoom(); }

    // Starts an installation into the small disk with `point.room` bytes
    // free and walks to the write box; checks it and the files so far.
    HWND WalkToWriteBox(InstallerRun &run, const WritePoint &point)
    {
        const ::testing::AssertionResult filled = LeaveFree(point.room);
        if (!filled) {
            ADD_FAILURE() << filled.message();
            return nullptr;
        }
        if (!run.Start() || !run.ChooseDirectory(directory_) || !run.AcceptTerms())
            return nullptr;
        const HWND box = WaitForWindow(run.Pid(), kWriteErrorCaption);
        if (!box)
            return nullptr;
        ExpectBox(box, kWriteErrorCaption, SystemText(ERROR_DISK_FULL), {IDOK, IDCANCEL}, BoxIcon::Error);

        // The box is about the file that was meant: the ones before it are
        // complete, it is short, the ones after it are not begun.
        const size_t at = WritingPosition(point.name);
        for (size_t i = 0; i < 5; ++i) {
            const std::string path = JoinPath(directory_, kProductFiles[i].name);
            SCOPED_TRACE(std::string("while the box shows: ") + kProductFiles[i].name);
            if (i < at) {
                EXPECT_TRUE(IsInstalledFile(directory_, kProductFiles[i].name));
            } else if (i == at) {
                EXPECT_TRUE(FileExists(path)) << "begun";
                EXPECT_GT(kProductFiles[i].size, FileSize(path));
            } else {
                EXPECT_FALSE(FileExists(path));
            }
        }
        if (point.name == std::string("VornGui.exe")) {
            EXPECT_EQ(point.room >= 65536, FileSize(JoinPath(directory_, "VornGui.exe")) >= 65536)
                << "the failure is in the expected chunk";
        }
        return box;
    }

    SmallDisk disk_;
    const std::string directory_ = JoinPath(disk_.Path(), "Vorn");
};

// Cancel: the main program or the shell extension abandons the installation
// and removes what it wrote; a module or the readme is left short, stamped and
// closed, and the installation goes on.
TEST_F(WriteFailure, CancelGivesEachFileItsOutcome)
{
    for (const WritePoint &point : kWritePoints) {
        SCOPED_TRACE(point.label);
        EmptyDisk();
        ResetInstallerState();
        InstallerRun run;
        const HWND box = WalkToWriteBox(run, point);
        ASSERT_NE(nullptr, box);
        ASSERT_TRUE(MakeRoom());  // so that what follows a cancelled file has room
        ASSERT_TRUE(Answer(box, IDCANCEL));

        const std::string name = point.name;
        std::vector<std::string> expected;
        if (name == "VornGui.exe") {
            EXPECT_EQ(1602u, run.WaitForExit());
            EXPECT_FALSE(AnyRegistration());
        } else if (name == "VornShlx.dll") {
            EXPECT_EQ(1602u, run.WaitForExit()) << "no finish dialog";
            expected = {"vorn_vn.dll", "vorn_pak.dll"};
            for (const std::string &module : expected) {
                SCOPED_TRACE(module);
                EXPECT_TRUE(IsInstalledFile(directory_, module));
            }
            EXPECT_FALSE(AnyRegistration());
        } else {
            ASSERT_TRUE(run.Finish(false, false, false));
            EXPECT_EQ(112u, run.WaitForExit()) << "finished incomplete on a full disk";
            for (const ProductFile &file : kProductFiles) {
                SCOPED_TRACE(file.name);
                expected.push_back(file.name);
                if (name == file.name) {
                    EXPECT_TRUE(IsShortCopy(JoinPath(directory_, file.name), file.name));
                    EXPECT_TRUE(HasStoredStamp(JoinPath(directory_, file.name), file.name));
                } else {
                    EXPECT_TRUE(IsInstalledFile(directory_, file.name));
                }
            }
            EXPECT_TRUE(TestRegKeyExists(HKEY_CLASSES_ROOT, kShellExtensionKey));
        }
        EXPECT_EQ(Sorted(expected), Entries(directory_));
    }
}

// OK writes the same chunk again: while the disk is still full the box comes
// again, and once there is room the chunk lands once, where it belongs, even
// though the failed attempts had put part of it on the disk.
TEST_F(WriteFailure, OkAfterMakingRoomWritesTheChunkOnce)
{
    for (const WritePoint &point : kWritePoints) {
        SCOPED_TRACE(point.label);
        EmptyDisk();
        ResetInstallerState();
        InstallerRun run;
        const HWND first = WalkToWriteBox(run, point);
        ASSERT_NE(nullptr, first);
        ASSERT_TRUE(Answer(first, IDOK));

        const HWND again = WaitForWindow(run.Pid(), kWriteErrorCaption, kWindowTimeoutMs, first);
        ASSERT_NE(nullptr, again) << "OK while the disk is still full";
        EXPECT_EQ(SystemText(ERROR_DISK_FULL), ReadMessageBox(again).text);
        ASSERT_TRUE(MakeRoom());
        ASSERT_TRUE(Answer(again, IDOK));

        ASSERT_TRUE(run.Finish(false, false, false));
        EXPECT_EQ(0u, run.WaitForExit());
        EXPECT_TRUE(AllInstalled(directory_));
    }
}

}  // namespace
