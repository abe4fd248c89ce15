// Every user's Explorer shows the new file icons and menu entries without a
// restart: the installer tells the shell that associations changed, once,
// after its last registry write. Wine's shell does nothing visible with the
// notification, so the calls are recorded in the installer's own process
// (call_recorder.dll, loaded while the directory dialog is up).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/driver.h"

namespace {

using namespace vorn_test;

class ShellNotified : public ::testing::Test {
protected:
    void SetUp() override { ResetInstallerState(); }
    void TearDown() override { ResetInstallerState(); }

    ScratchDir scratch_;
};

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

TEST_F(ShellNotified, AfterTheLastRegistryWrite)
{
    const std::string calls = std::string(CALL_RECORDER_DLL) + ".calls";
    DeleteFileA(calls.c_str());

    InstallerRun run;
    ASSERT_TRUE(run.Start(scratch_.Path()));
    DWORD module = 0;
    ASSERT_TRUE(LoadIntoProcess(run.process().Handle(), CALL_RECORDER_DLL, &module));
    ASSERT_TRUE(run.ChooseDirectory(scratch_.Sub("Vorn")));
    ASSERT_TRUE(run.AcceptTerms());
    ASSERT_TRUE(run.Finish(true, true, false));
    EXPECT_EQ(0u, run.WaitForExit());

    std::vector<unsigned char> bytes;
    ASSERT_TRUE(ReadFileBytes(calls, &bytes)) << "nothing recorded";
    const std::vector<std::string> lines = Lines(std::string(bytes.begin(), bytes.end()));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("recording", lines.front());
    // SHCNE_ASSOCCHANGED with SHCNF_IDLIST, and nothing else.
    const std::string notification = "SHChangeNotify 8000000 0";
    size_t notified = lines.size(), notifications = 0, lastWrite = 0, writes = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("SHChangeNotify", 0) == 0) {
            EXPECT_EQ(notification, lines[i]);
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
    EXPECT_EQ("RegSetValueExA options", lines[lastWrite]) << "the per-user options are the last write";
}

}  // namespace
