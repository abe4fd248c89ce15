// A user's whole journey: a first installation along the defaults on a
// machine without Vorn, then a second run that finds that installation.
#include <gtest/gtest.h>

#include "finish/finish_helpers.h"
#include "support/driver.h"

namespace {

using namespace vorn_test;
using namespace finish_test;

class Journey : public ::testing::Test {
protected:
    void SetUp() override { ResetInstallerState(); }
    void TearDown() override { ResetInstallerState(); }
};

struct Entry {
    HKEY root;
    std::string key;
    std::string name;  // "" = default value
    std::string data;
};

TEST_F(Journey, InstallThenRunAgainOverTheInstalledCopy)
{
    const std::string directory = "C:\\Program Files\\Vorn";
    const std::string clsid = kShellExtensionClsid;
    ASSERT_FALSE(DirectoryExists(directory));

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

    // The eight entries every run writes, each spoilt but the one that leads to the installed copy.
    const std::vector<Entry> fixed = {
        {HKEY_CLASSES_ROOT, "*\\shellex\\ContextMenuHandlers\\Vorn", "", clsid},
        {HKEY_CLASSES_ROOT, "CLSID\\" + clsid, "", "Vorn Shell Extension"},
        {HKEY_CLASSES_ROOT, "CLSID\\" + clsid + "\\InProcServer32", "", JoinPath(directory, "VornShlx.dll")},
        {HKEY_CLASSES_ROOT, "CLSID\\" + clsid + "\\InProcServer32", "ThreadingModel", "Apartment"},
        {HKEY_CLASSES_ROOT, "Drive\\shellex\\DragDropHandlers\\Vorn", "", clsid},
        {HKEY_CLASSES_ROOT, "Folder\\shellex\\ContextMenuHandlers\\Vorn", "", clsid},
        {HKEY_CLASSES_ROOT, "Folder\\shellex\\DragDropHandlers\\Vorn", "", clsid},
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved", clsid,
         "Vorn Shell Extension"},
    };
    for (const Entry &e : fixed) {
        SCOPED_TRACE(e.key + " " + e.name);
        EXPECT_EQ(e.data, ReadRegistryValue(e.root, e.key, e.name).AsString()) << "after the first run";
        if (e.name.empty() && e.key == "CLSID\\" + clsid + "\\InProcServer32")
            continue;
        ASSERT_TRUE(WriteRegistryString(e.root, e.key, e.name, "spoilt"));
    }
    // The associations of the first run, changed by the user in ways that keep them working.
    const std::vector<Entry> associations = {
        {HKEY_CLASSES_ROOT, ".vn", "Content Type", "text/x-user-vn"},
        {HKEY_CLASSES_ROOT, "Vorn_ext_vn\\DefaultIcon", "", "C:\\User\\vn.ico,0"},
        {HKEY_CLASSES_ROOT, "Vorn_ext_pak\\shell\\open\\command", "", "\"C:\\User\\pak.exe\" \"%1\""},
        {HKEY_CLASSES_ROOT, "Vorn_ext_pak\\shellex\\DropHandler", "", "{00000000-0000-0000-0000-000000000000}"},
    };
    for (const Entry &e : associations)
        ASSERT_TRUE(WriteRegistryString(e.root, e.key, e.name, e.data)) << e.key << " " << e.name;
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
    for (const Entry &e : fixed) {
        SCOPED_TRACE(e.key + " " + e.name);
        EXPECT_EQ(e.data, ReadRegistryValue(e.root, e.key, e.name).AsString()) << "written again";
    }
    for (const Entry &e : associations) {
        SCOPED_TRACE(e.key + " " + e.name);
        EXPECT_EQ(e.data, ReadRegistryValue(e.root, e.key, e.name).AsString()) << "a working association stays";
    }
    ExpectShortcuts(directory, true, true);
}

}  // namespace
