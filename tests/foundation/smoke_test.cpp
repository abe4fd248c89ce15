// One installation along the default path, driven like a user would: the
// driver's own proof that it can start, read and press everything.
#include <gtest/gtest.h>

#include "support/driver.h"

namespace {

using namespace vorn_test;

class Smoke : public ::testing::Test {
protected:
    void SetUp() override { ResetInstallerState(); }
    void TearDown() override { ResetInstallerState(); }

    ScratchDir scratch_;
};

TEST_F(Smoke, DefaultPathInstallsTheFiveFiles)
{
    const std::string directory = scratch_.Sub("Vorn");
    ASSERT_FALSE(IsDirectory(directory));

    InstallerRun run;
    ASSERT_TRUE(run.Start(scratch_.Path()));
    EXPECT_EQ("C:\\Program Files\\Vorn", ControlText(run.DirectoryDialog(), kIdDirectoryEdit))
        << "proposed directory on a machine without Vorn";
    ASSERT_TRUE(run.ChooseDirectory(directory));

    const HWND terms = run.WaitForTerms();
    ASSERT_NE(nullptr, terms);
    const MessageBoxContent box = ReadMessageBox(terms);
    EXPECT_EQ(kTermsCaption, box.caption);
    EXPECT_FALSE(box.text.empty());
    EXPECT_EQ((std::vector<int>{IDOK, IDCANCEL}), box.ButtonIds());
    EXPECT_STREQ(ToString(BoxIcon::Information), ToString(MessageBoxIcon(terms)));
    EXPECT_TRUE(IsDirectory(directory)) << "the directory is made once it is accepted";
    ClickButton(terms, IDOK);
    ASSERT_TRUE(WaitForWindowGone(terms));

    const HWND finish = run.WaitForFinish();
    ASSERT_NE(nullptr, finish);
    EXPECT_TRUE(IsChecked(finish, kIdStartMenu));
    EXPECT_FALSE(IsChecked(finish, kIdDesktop));
    EXPECT_FALSE(IsChecked(finish, kIdReadme));
    ASSERT_TRUE(SetChecked(finish, kIdStartMenu, false));
    EXPECT_TRUE(run.process().IsRunning());
    ClickButton(finish, IDOK);
    EXPECT_EQ(0u, run.WaitForExit());

    for (const ProductFile &file : kProductFiles) {
        SCOPED_TRACE(file.name);
        EXPECT_EQ(file.size, FileSize(JoinPath(directory, file.name)));
    }
    EXPECT_TRUE(HasAllProductFiles(directory));
    EXPECT_EQ(JoinPath(directory, "VornShlx.dll"),
              TestRegRead(HKEY_CLASSES_ROOT, std::string("CLSID\\") + kShellExtensionClsid + "\\InProcServer32",
                                "")
                  .AsString());
    for (const std::string &programs : {ProgramsDirectory(), CommonProgramsDirectory()})
        EXPECT_FALSE(IsDirectory(JoinPath(programs, "Vorn"))) << "Start Menu box was cleared";
    for (const std::string &desktop : {DesktopDirectory(), CommonDesktopDirectory()})
        EXPECT_FALSE(FileExists(JoinPath(desktop, "Vorn.lnk")));
}

}  // namespace
