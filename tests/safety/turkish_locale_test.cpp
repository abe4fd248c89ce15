// Names compared as the file system compares them, whatever the user's
// locale. ctest runs this test with LC_ALL=tr_TR.UTF-8, which gives Wine's
// processes, the installer among them, the Turkish locale and code page
// 1254: there the upper case of i is dotted, so that compared in the user's
// locale an older VORNGUI.EXE would not be the same name as VornGui.exe, and
// would never be replaced.
#include <gtest/gtest.h>

#include "support/driver.h"

#include <string>
#include <vector>

namespace {

using namespace vorn_test;

TEST(TurkishLocale, OlderFileInCapitalsIsReplaced)
{
    ASSERT_EQ(1254u, GetACP()) << "LC_ALL=tr_TR.UTF-8 must give the Turkish code page";
    ResetInstallerState();
    {
        ScratchDir scratch;
        const std::string directory = scratch.Sub("Vorn");
        ASSERT_TRUE(CreateDirectoryA(directory.c_str(), nullptr));
        ASSERT_TRUE(WriteFileBytes(JoinPath(directory, "VORNGUI.EXE"), "an older main program"));
        ASSERT_TRUE(WriteFileBytes(JoinPath(directory, "VORN_VN.DLL"), "an older format module"));
        Process installer;
        ASSERT_TRUE(installer.Start(SetupExePath(), "/S /DIR=" + directory, scratch.Path()));
        EXPECT_EQ(0u, installer.WaitForExit());
        EXPECT_TRUE(SameAsProductFile(JoinPath(directory, "VornGui.exe"), "VornGui.exe"));
        EXPECT_TRUE(SameAsProductFile(JoinPath(directory, "vorn_vn.dll"), "vorn_vn.dll"));
    }
    ResetInstallerState();
}

}  // namespace
