// A user's whole journey: a first installation along the defaults on a
// machine without Vorn, then a second run that finds that installation and
// writes again what every run writes (the fixed entries, the Apps & Features
// entry, the links) and the product's own file types, whatever was changed
// in them.
#include <gtest/gtest.h>

#include "finish/finish_helpers.h"
#include "registration/entries.h"
#include "support/driver.h"

namespace {

using namespace vorn_test;

class Journey : public ::testing::Test {
protected:
    void SetUp() override { ResetInstallerState(); }
    void TearDown() override { ResetInstallerState(); }
};

TEST_F(Journey, InstallThenRunAgainOverTheInstalledCopy)
{
    const std::string directory = kDefaultInstallDir;
    const std::string clsid = kShellExtensionClsid;
    ASSERT_FALSE(IsDirectory(directory));

    // First run: every proposal taken as it is.
    {
        InstallerRun run;
        ASSERT_TRUE(run.Start());
        EXPECT_EQ(directory, ControlText(run.DirectoryDialog(), kIdDirectoryEdit));
        ClickButton(run.DirectoryDialog(), IDOK);
        ASSERT_TRUE(run.AcceptTerms());
        ASSERT_NE(nullptr, run.WaitForFinish());
        ClickButton(run.FinishDialog(), IDOK);
        EXPECT_EQ(0u, run.WaitForExit());
    }
    EXPECT_TRUE(HasAllProductFiles(directory));
    ExpectShortcuts(directory, false, true);

    // The eight entries every run writes, each spoilt but the one that leads to the installed copy; three more
    // taken away (an entry's value, a key, the entry's NoRepair), and the entry's version made older.
    const std::vector<RegistryEntry> fixed = FixedEntries(directory + "\\");
    for (const RegistryEntry &e : fixed) {
        SCOPED_TRACE(e.key + " " + e.name);
        EXPECT_EQ(e.data, TestRegRead(e.root, e.key, e.name).AsString()) << "after the first run";
        if (e.name.empty() && e.key == kInProcServerKey)
            continue;
        ASSERT_TRUE(TestRegWriteString(e.root, e.key, e.name, "spoilt"));
    }
    ASSERT_TRUE(TestRegDeleteValue(HKEY_LOCAL_MACHINE, kApprovedKey, kShellExtensionClsid));
    ASSERT_TRUE(TestRegDeleteTree(HKEY_CLASSES_ROOT, "Drive\\shellex\\DragDropHandlers\\Vorn"));
    ASSERT_TRUE(TestRegDeleteValue(HKEY_LOCAL_MACHINE, kUninstallKey, "NoRepair"));
    ASSERT_TRUE(TestRegWriteString(HKEY_LOCAL_MACHINE, kUninstallKey, "DisplayVersion", "2.8"));
    // The product's own file types of the first run, changed: the second run makes them name the installed
    // copy again.
    const std::vector<RegistryEntry> associations = {
        {HKEY_CLASSES_ROOT, ".vn", "Content Type", "text/x-user-vn"},
        {HKEY_CLASSES_ROOT, ".pak", "Content Type", "application/x-other"},
        {HKEY_CLASSES_ROOT, "Vorn_ext_vn\\DefaultIcon", "", "C:\\User\\vn.ico,0"},
        {HKEY_CLASSES_ROOT, "Vorn_ext_pak\\DefaultIcon", "", "C:\\Tools\\view.exe,3"},
        {HKEY_CLASSES_ROOT, "Vorn_ext_vn\\shell\\open\\command", "", "C:\\Tools\\view.exe \"%1\""},
        {HKEY_CLASSES_ROOT, "Vorn_ext_pak\\shell\\open\\command", "", "\"C:\\User\\pak.exe\" \"%1\""},
        {HKEY_CLASSES_ROOT, "Vorn_ext_pak\\shellex\\DropHandler", "", "{00000000-0000-0000-0000-000000000000}"},
    };
    for (const RegistryEntry &e : associations)
        ASSERT_TRUE(TestRegWriteString(e.root, e.key, e.name, e.data)) << e.key << " " << e.name;
    ASSERT_TRUE(TestRegDeleteValue(HKEY_CLASSES_ROOT, "Vorn_ext_vn\\shellex\\DropHandler", ""));
    // The group's links, spoilt.
    for (const char *name : {"Readme.lnk", "Vorn.lnk", "Uninstall Vorn.lnk"})
        ASSERT_TRUE(WriteFileBytes(GroupLink(name), "not a link"));

    // Second run: no version warning, the installed directory proposed and taken without a question.
    {
        InstallerRun run;
        ASSERT_TRUE(run.Start());
        EXPECT_EQ(directory, ControlText(run.DirectoryDialog(), kIdDirectoryEdit));
        ClickButton(run.DirectoryDialog(), IDOK);
        std::string caption;
        const HWND next = WaitForAnyWindow(run.Pid(), {kTermsCaption, kDirectoryExistsCaption}, &caption);
        ASSERT_NE(nullptr, next);
        ASSERT_EQ(kTermsCaption, caption) << "an installed copy was found: no question for its directory";
        ASSERT_TRUE(run.AcceptTerms());
        ASSERT_TRUE(run.Finish(true, true, false));
        EXPECT_EQ(0u, run.WaitForExit());
    }
    EXPECT_TRUE(HasAllProductFiles(directory));
    ExpectEntries(fixed);  // written again
    ExpectEntries(UninstallEntries(directory + "\\"));
    for (const char *extension : {"vn", "pak"})
        ExpectEntries(ExtensionEntries(extension, directory + "\\"));  // the product's own file types again
    ExpectShortcuts(directory, true, true);
}

}  // namespace
