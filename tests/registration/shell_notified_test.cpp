// Every user's Explorer shows the new file icons and menu entries without a
// restart: the installer tells the shell that associations changed, once,
// after its last registry write. Wine's shell does nothing visible with the
// notification, so the calls are recorded in the installer's own process
// (the probe beside a copy of the installer).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/driver.h"

namespace {

using namespace vorn_test;

class ShellNotified : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetInstallerState();
        ForgetProbe();
    }
    void TearDown() override
    {
        ForgetProbe();
        ResetInstallerState();
    }

    ScratchDir scratch_;
};

TEST_F(ShellNotified, AfterTheLastRegistryWrite)
{
    const std::string record = scratch_.Sub("probe record.txt");
    const std::string installer = PlaceProbedInstaller(scratch_.Sub("downloads"), record);
    Process run;
    ASSERT_TRUE(run.Start(installer, "/VERYSILENT /DESKTOPICON /DIR=\"" + scratch_.Sub("Vorn") + "\"",
                          scratch_.Path()));
    EXPECT_EQ(0u, WaitForExitWithoutWindows(run, "with the probe"));

    std::vector<std::string> lines;
    for (const std::string &line : TextLines(FileText(record)))
        if (line.rfind("patched|", 0) != 0)
            lines.push_back(line);
    ASSERT_FALSE(lines.empty()) << "nothing recorded";
    size_t notified = lines.size(), notifications = 0, lastWrite = 0, writes = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("SHChangeNotify|", 0) == 0) {
            // SHCNE_ASSOCCHANGED with SHCNF_IDLIST, and nothing else.
            EXPECT_EQ("SHChangeNotify|0x08000000|0x0", lines[i]);
            notified = i;
            ++notifications;
        } else if (lines[i].rfind("Reg", 0) == 0) {
            lastWrite = i;
            ++writes;
        }
    }
    EXPECT_EQ(1u, notifications) << "the shell is told once";
    EXPECT_GT(writes, 20u) << "the registration's writes were recorded";
    EXPECT_LT(lastWrite, notified) << "the notification must follow the last write, " << lines[lastWrite];
    EXPECT_EQ("RegSetValueExA|options", lines[lastWrite]) << "the per-user options are the last write";
}

}  // namespace
