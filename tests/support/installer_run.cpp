#include "support/installer_run.h"

#include "support/files.h"
#include "support/installer_facts.h"
#include "support/registry.h"
#include "support/wine_host.h"

namespace vorn_test {

namespace {

bool KeyIsEmpty(HKEY root, const std::string &subKey)
{
    HKEY key;
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD subKeys = 0, values = 0;
    const bool empty = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                                        nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
                       subKeys == 0 && values == 0;
    RegCloseKey(key);
    return empty;
}

}  // namespace

void ResetInstallerState()
{
    for (const char *key : kClassesKeys)
        EXPECT_TRUE(TestRegDeleteTree(HKEY_CLASSES_ROOT, key)) << "HKCR\\" << key;
    EXPECT_TRUE(TestRegDeleteValue(HKEY_LOCAL_MACHINE, kApprovedKey, kShellExtensionClsid));
    EXPECT_TRUE(TestRegDeleteTree(HKEY_LOCAL_MACHINE, kUninstallKey));
    EXPECT_TRUE(TestRegDeleteTree(HKEY_CURRENT_USER, kOptionsKey));
    if (KeyIsEmpty(HKEY_CURRENT_USER, "SOFTWARE\\Gorbel"))
        TestRegDeleteTree(HKEY_CURRENT_USER, "SOFTWARE\\Gorbel");
    EXPECT_TRUE(TestRegDeleteValue(HKEY_LOCAL_MACHINE, kSessionManagerKey, kPendingRenames));
    // A per-user installation's.
    for (const char *key : kClassesKeys)
        EXPECT_TRUE(TestRegDeleteTree(HKEY_CURRENT_USER, std::string(kUserClassesKey) + "\\" + key)) << key;
    EXPECT_TRUE(TestRegDeleteValue(HKEY_CURRENT_USER, kApprovedKey, kShellExtensionClsid));
    EXPECT_TRUE(TestRegDeleteTree(HKEY_CURRENT_USER, kUninstallKey));

    std::vector<std::string> paths = {kDefaultInstallDir, PerUserInstallDir(), kWininit, kWininitDone};
    for (const std::string &desktop : {DesktopDirectory(), CommonDesktopDirectory()}) {
        EXPECT_FALSE(desktop.empty());
        if (!desktop.empty())
            paths.push_back(JoinPath(desktop, "Vorn.lnk"));
    }
    for (const std::string &programs : {ProgramsDirectory(), CommonProgramsDirectory()}) {
        EXPECT_FALSE(programs.empty());
        if (!programs.empty())
            paths.push_back(JoinPath(programs, "Vorn"));
    }
    for (const std::string &path : paths)
        EXPECT_TRUE(RemoveTree(path)) << "cannot remove " << path;
}

// -------------------------------------------------------------- InstallerRun

bool InstallerRun::Start(const std::string &workingDirectory, const std::string &arguments)
{
    const ::testing::AssertionResult started = process_.Start(exe_, arguments, workingDirectory);
    if (!started) {
        ADD_FAILURE() << started.message();
        return false;
    }
    directoryDialog_ = WaitForWindow(process_.Id(), kDirectoryCaption);
    return directoryDialog_ != nullptr;
}

bool InstallerRun::ChooseDirectory(const std::string &directory)
{
    if (!directoryDialog_) {
        ADD_FAILURE() << "ChooseDirectory: no directory dialog (call Start first)";
        return false;
    }
    SetControlText(directoryDialog_, kIdDirectoryEdit, directory);
    const std::string shown = ControlText(directoryDialog_, kIdDirectoryEdit);
    if (shown != directory) {
        ADD_FAILURE() << "the directory field shows \"" << shown << "\" after typing \"" << directory << "\"";
        return false;
    }
    ClickButton(directoryDialog_, IDOK);
    return true;
}

bool InstallerRun::ConfirmDirectoryExists()
{
    const HWND question = WaitForWindow(process_.Id(), kDirectoryExistsCaption);
    if (!question)
        return false;
    ClickButton(question, IDYES);
    return WaitForWindowGone(question);
}

bool InstallerRun::ChooseExistingDirectory(const std::string &directory)
{
    return ChooseDirectory(directory) && ConfirmDirectoryExists();
}

HWND InstallerRun::WaitForTerms()
{
    termsBox_ = WaitForWindow(process_.Id(), kTermsCaption);
    return termsBox_;
}

bool InstallerRun::AcceptTerms()
{
    if (!WaitForTerms())
        return false;
    ClickButton(termsBox_, IDOK);
    return WaitForWindowGone(termsBox_);
}

HWND InstallerRun::WaitForFinish()
{
    finishDialog_ = WaitForWindow(process_.Id(), kFinishCaption);
    return finishDialog_;
}

bool InstallerRun::Finish(bool startMenu, bool desktop, bool readme)
{
    if (!WaitForFinish())
        return false;
    const struct {
        int id;
        bool checked;
    } boxes[] = {{kIdStartMenu, startMenu}, {kIdDesktop, desktop}, {kIdReadme, readme}};
    for (const auto &box : boxes) {
        if (!SetChecked(finishDialog_, box.id, box.checked)) {
            ADD_FAILURE() << "cannot set check box " << box.id << " of the finish dialog to " << box.checked;
            return false;
        }
    }
    ClickButton(finishDialog_, IDOK);
    return true;
}

bool InstallerRun::InstallTo(const std::string &directory)
{
    if (!directoryDialog_ && !Start())
        return false;
    if (!ChooseDirectory(directory) || !AcceptTerms() || !Finish(false, false, false))
        return false;
    const DWORD code = WaitForExit();
    EXPECT_EQ(0u, code) << "exit code of the installer";
    return code == 0;
}

}  // namespace vorn_test
