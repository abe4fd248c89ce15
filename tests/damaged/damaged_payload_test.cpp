// The installer with one byte of one embedded stream inverted: the file of
// that stream gets the "Installer damaged" box instead of a retry box, and
// then the way of a failed write of that file. A format module or the readme
// is closed as far as it got (nothing: its only chunk did not decode) and
// the installation goes on; the main program or the shell extension ends it
// through the clean-up, which removes what was written of it.
#include <gtest/gtest.h>

#include "damaged/damaged_installer.h"
#include "spine/helpers.h"

namespace {

using namespace vorn_test;

enum class Outcome {
    KeepsGoing,  // the file stays, empty and stamped; registration and the finish dialog follow
    Ends,        // the clean-up ends the installation
};

// Where in the stream the inverted byte lies.
enum class Where {
    Header,    // the second byte of the zlib header: its check fails at once
    Middle,    // the deflate data
    Checksum,  // the last byte of the Adler-32 checksum: every byte comes out, the check fails
};

long OffsetIn(const PayloadEntry &entry, Where where)
{
    const long length = static_cast<long>(entry.compressedLength);
    return where == Where::Header ? 1 : where == Where::Middle ? length / 2 : length - 1;
}

struct DamageCase {
    const char *what;
    const char *name;  // the output file whose stream is damaged
    const PayloadEntry *entry;
    Where where;
    Outcome outcome;
    std::vector<std::string> left;  // what the install directory holds at the end
};

const DamageCase kCases[] = {
    {"main program, in its deflate data", "VornGui.exe", &MainProgramEntry, Where::Middle, Outcome::Ends, {}},
    // The first chunk decodes and is written; only the end of the stream shows the damage.
    {"main program, in its checksum", "VornGui.exe", &MainProgramEntry, Where::Checksum, Outcome::Ends, {}},
    {"format module vn", "vorn_vn.dll", &FormatModuleTable[0].entry, Where::Middle, Outcome::KeepsGoing,
     {"VornGui.exe", "VornGui.txt", "vorn_pak.dll", "vorn_vn.dll", "VornShlx.dll"}},
    {"format module pak, in its header", "vorn_pak.dll", &FormatModuleTable[1].entry, Where::Header, Outcome::KeepsGoing,
     {"VornGui.exe", "VornGui.txt", "vorn_pak.dll", "vorn_vn.dll", "VornShlx.dll"}},
    {"shell extension", "VornShlx.dll", &ShellExtensionEntry, Where::Middle, Outcome::Ends,
     {"vorn_pak.dll", "vorn_vn.dll"}},
    {"readme, in its checksum", "VornGui.txt", &ReadmeEntry, Where::Checksum, Outcome::KeepsGoing,
     {"VornGui.exe", "VornGui.txt", "vorn_pak.dll", "vorn_vn.dll", "VornShlx.dll"}},
};

class DamagedPayload : public ::testing::Test {
protected:
    void SetUp() override { ResetInstallerState(); }
    void TearDown() override { ResetInstallerState(); }
    ScratchDir scratch_;
};

TEST_F(DamagedPayload, TheDamagedFileGetsItsBoxThenTheWayOfAFailedWrite)
{
    int index = 0;
    for (const DamageCase &c : kCases) {
        SCOPED_TRACE(c.what);
        ResetInstallerState();
        ++index;
        std::string exe;
        ASSERT_TRUE(MakeDamagedInstaller(scratch_.Sub("setup" + std::to_string(index)), *c.entry,
                                         OffsetIn(*c.entry, c.where), &exe));
        const std::string directory = scratch_.Sub("Vorn" + std::to_string(index));

        InstallerRun run(exe);
        ASSERT_TRUE(run.Start());
        ASSERT_TRUE(run.ChooseDirectory(directory));
        ASSERT_TRUE(run.AcceptTerms());
        std::string which;
        const HWND box = WaitForAnyWindow(run.Pid(), {kDamagedCaption, kWriteErrorCaption, kFinishCaption}, &which);
        ASSERT_EQ(kDamagedCaption, which) << "the damaged box, not a retry box";
        ExpectBox(box, kDamagedCaption, DamagedText(c.name), {IDOK}, BoxIcon::Error);
        ASSERT_TRUE(Answer(box, IDOK));

        if (c.outcome == Outcome::KeepsGoing) {
            ASSERT_TRUE(run.Finish(false, false, false));
            EXPECT_EQ(1603u, run.WaitForExit());
            const std::string damaged = JoinPath(directory, c.name);
            EXPECT_EQ(0, FileSize(damaged)) << "nothing of the damaged file is written";
            EXPECT_TRUE(HasStoredStamp(damaged, c.name)) << "closed and stamped as after a failed write";
            for (const ProductFile &file : kProductFiles) {
                if (std::string(file.name) != c.name) {
                    EXPECT_TRUE(IsInstalledFile(directory, file.name)) << file.name;
                }
            }
            EXPECT_TRUE(AnyRegistration());
        } else {
            EXPECT_EQ(1603u, run.WaitForExit());
            for (const std::string &name : c.left)
                EXPECT_TRUE(IsInstalledFile(directory, name)) << name;
            EXPECT_FALSE(AnyRegistration());
        }
        EXPECT_EQ(Sorted(c.left), Entries(directory));
    }
}

}  // namespace
