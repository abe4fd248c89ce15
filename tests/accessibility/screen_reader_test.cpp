// What a screen reader learns about the two dialogs through Active
// Accessibility: every control, in reading order, with its name (the edit
// takes its label's text, buttons and check boxes their own, without the
// mnemonic marks), its role, and the check boxes' checked state. oleacc.dll
// is loaded here, as a screen reader would; the installer does not use it.
//
// Wine 8's oleacc names every control and gives the edit its role, but gives
// buttons and labels the generic client role and reports no checked state:
// those are the standard controls' own answers on Windows, where the roles
// below and the checked state are asserted; under Wine the generic role is
// accepted and the state, which it does not report, is not looked at.
#include <gtest/gtest.h>

#include <windows.h>
#include <oleacc.h>

#include <string>
#include <vector>

#include "support/driver.h"

namespace {

using namespace vorn_test;

// What the accessible object of one control reports.
struct Reported {
    std::string name;
    long role = 0;
    long state = 0;
};

std::string Narrow(const wchar_t *wide)
{
    std::string text;
    for (; wide && *wide; ++wide)
        text += *wide < 0x80 ? static_cast<char>(*wide) : '?';
    return text;
}

// A text as shown: without its mnemonic marks.
std::string Shown(const std::string &text)
{
    std::string shown;
    for (char c : text)
        if (c != '&')
            shown += c;
    return shown;
}

class ScreenReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetInstallerState();
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        oleacc_ = LoadLibraryA("oleacc.dll");
        ASSERT_NE(nullptr, oleacc_) << "error " << GetLastError();
        objectFromWindow_ = reinterpret_cast<ObjectFromWindowFn>(
            reinterpret_cast<void *>(GetProcAddress(oleacc_, "AccessibleObjectFromWindow")));
        ASSERT_NE(nullptr, objectFromWindow_);
    }
    void TearDown() override
    {
        if (oleacc_)
            FreeLibrary(oleacc_);
        CoUninitialize();
        ResetInstallerState();
    }

    // The client object of `control`, as a screen reader asks for it.
    ::testing::AssertionResult Report(HWND control, Reported *reported)
    {
        IAccessible *object = nullptr;
        const HRESULT found = objectFromWindow_(control, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                                reinterpret_cast<void **>(&object));
        if (FAILED(found) || !object)
            return ::testing::AssertionFailure() << "AccessibleObjectFromWindow: 0x" << std::hex << found;
        VARIANT self = {};
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        BSTR name = nullptr;
        const HRESULT named = object->get_accName(self, &name);
        reported->name = Narrow(name);
        SysFreeString(name);
        VARIANT role = {}, state = {};
        const HRESULT roled = object->get_accRole(self, &role);
        const HRESULT stated = object->get_accState(self, &state);
        reported->role = role.vt == VT_I4 ? role.lVal : -1;
        reported->state = state.vt == VT_I4 ? state.lVal : -1;
        VariantClear(&role);
        VariantClear(&state);
        object->Release();
        if (FAILED(named) || FAILED(roled) || FAILED(stated))
            return ::testing::AssertionFailure() << "get_accName 0x" << std::hex << named << ", get_accRole 0x"
                                                 << roled << ", get_accState 0x" << stated;
        return ::testing::AssertionSuccess();
    }

    // One control as a screen reader should find it.
    struct Expected {
        int id;            // 0xFFFF for a label
        long role;
        std::string name;  // "" would be no name at all
        int checked;       // check boxes: 1 checked, 0 not; -1 for the other controls
    };

    // Every child of `dialog`, in order, reports what `expected` says.
    void ExpectControls(HWND dialog, const std::vector<Expected> &expected)
    {
        std::vector<HWND> children;
        for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            children.push_back(child);
        ASSERT_EQ(expected.size(), children.size()) << "controls of \"" << WindowText(dialog) << "\"";
        for (size_t i = 0; i < expected.size(); ++i) {
            const Expected &want = expected[i];
            SCOPED_TRACE("control " + std::to_string(i) + ", \"" + want.name + "\"");
            EXPECT_EQ(want.id, GetDlgCtrlID(children[i]) & 0xFFFF) << "id";
            Reported got;
            ASSERT_TRUE(Report(children[i], &got));
            EXPECT_NE("", got.name) << "every control has a name";
            EXPECT_EQ(want.name, got.name);
            const bool wineGeneric = want.role != ROLE_SYSTEM_TEXT && got.role == ROLE_SYSTEM_CLIENT;
            if (wineGeneric)
                continue;
            EXPECT_EQ(want.role, got.role) << "role";
            if (want.checked >= 0) {
                EXPECT_EQ(want.checked != 0, (got.state & STATE_SYSTEM_CHECKED) != 0) << "checked state";
            }
        }
    }

    ScratchDir scratch_;

private:
    using ObjectFromWindowFn = HRESULT(WINAPI *)(HWND, DWORD, REFIID, void **);
    HMODULE oleacc_ = nullptr;
    ObjectFromWindowFn objectFromWindow_ = nullptr;
};

constexpr int kLabel = 0xFFFF;

TEST_F(ScreenReader, EveryControlOfBothDialogsHasItsName)
{
    InstallerRun run;
    ASSERT_TRUE(run.Start(scratch_.Path()));
    const std::string label = Shown(kDirectoryLabelText);
    ExpectControls(run.DirectoryDialog(), {
                                              {kLabel, ROLE_SYSTEM_STATICTEXT, label, -1},
                                              {kIdDirectoryEdit, ROLE_SYSTEM_TEXT, label, -1},
                                              {IDOK, ROLE_SYSTEM_PUSHBUTTON, Shown(kOkText), -1},
                                              {IDCANCEL, ROLE_SYSTEM_PUSHBUTTON, Shown(kCancelText), -1},
                                              {kIdBrowse, ROLE_SYSTEM_PUSHBUTTON, Shown(kBrowseText), -1},
                                          });

    ASSERT_TRUE(run.ChooseDirectory(scratch_.Sub("Vorn")));
    ASSERT_TRUE(run.AcceptTerms());
    const HWND finish = run.WaitForFinish();
    ASSERT_NE(nullptr, finish);
    const struct {
        const char *what;
        bool startMenu, desktop, readme;
    } states[] = {
        {"as the dialog opens", true, false, false},
        {"every box changed", false, true, true},
    };
    for (const auto &s : states) {
        SCOPED_TRACE(s.what);
        ASSERT_TRUE(SetChecked(finish, kIdStartMenu, s.startMenu));
        ASSERT_TRUE(SetChecked(finish, kIdDesktop, s.desktop));
        ASSERT_TRUE(SetChecked(finish, kIdReadme, s.readme));
        ExpectControls(finish, {
                                   {kLabel, ROLE_SYSTEM_STATICTEXT, Shown(kFinishLabelText), -1},
                                   {kIdStartMenu, ROLE_SYSTEM_CHECKBUTTON, Shown(kStartMenuText), s.startMenu},
                                   {kIdDesktop, ROLE_SYSTEM_CHECKBUTTON, Shown(kDesktopText), s.desktop},
                                   {kIdReadme, ROLE_SYSTEM_CHECKBUTTON, Shown(kReadmeText), s.readme},
                                   {IDOK, ROLE_SYSTEM_PUSHBUTTON, Shown(kOkText), -1},
                               });
    }
}

}  // namespace
