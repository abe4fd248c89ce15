// Both dialogs on a scaled screen: at 96, 120, 144 and 192 DPI (Wine's
// LogPixels, with the fonts the harness installs) the installer is
// system DPI-aware by its manifest, every label, button and check box shows its whole text
// (its extent in the control's own font fits the control's client rectangle,
// less a check box's box), no two controls overlap, every control lies inside
// the dialog, and the dialog fits on a 1024x768 screen. The measuring runs
// inside the installer (layout_probe.dll on a thread of its own there).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accessibility/layout_report.h"
#include "support/driver.h"

namespace {

using namespace vorn_test;

constexpr const char *kDesktopSettingsKey = "Control Panel\\Desktop";

// layout_probe.dll's MeasureDialog, run in the installer on `dialog`. The DLL is loaded there by its full path,
// and MeasureDialog lies at the same offset from the DLL's base there as here.
::testing::AssertionResult MeasureInInstaller(HANDLE process, HWND dialog, LayoutReport *report)
{
    const std::string dll = LAYOUT_PROBE_DLL;
    const HMODULE local = LoadLibraryA(dll.c_str());
    if (!local)
        return ::testing::AssertionFailure() << "cannot load " << dll << ": error " << GetLastError();
    const auto *measure = reinterpret_cast<const char *>(GetProcAddress(local, "MeasureDialog@4"));
    FreeLibrary(local);
    if (!measure)
        return ::testing::AssertionFailure() << dll << " has no MeasureDialog";
    const size_t offset = measure - reinterpret_cast<const char *>(local);

    RemoteMemory remote(process, sizeof(LayoutReport));
    char *const remoteReport = remote.At();
    LayoutReport request = {};
    request.dialog = dialog;
    SIZE_T moved = 0;
    if (!remote.At() || !WriteProcessMemory(process, remoteReport, &request, sizeof request, &moved))
        return ::testing::AssertionFailure() << "cannot write into the installer: error " << GetLastError();
    DWORD remoteModule = 0, ignored = 0;
    if (::testing::AssertionResult loaded = LoadIntoProcess(process, dll, &remoteModule); !loaded)
        return loaded;
    const char *remoteMeasure = reinterpret_cast<const char *>(static_cast<ULONG_PTR>(remoteModule)) + offset;
    if (::testing::AssertionResult ran = RunRemotely(process, remoteMeasure, remoteReport, &ignored); !ran)
        return ran;
    if (!ReadProcessMemory(process, remoteReport, report, sizeof *report, &moved) || !report->measured)
        return ::testing::AssertionFailure() << "no report from the installer";
    return ::testing::AssertionSuccess();
}

std::string Describe(const RECT &r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

// The checks of one dialog's report.
void ExpectWholeAndApart(const LayoutReport &report, int dpi)
{
    EXPECT_EQ(dpi, report.dpi) << "the screen's scale as the installer sees it";
    EXPECT_STREQ("true", report.dpiAware) << "the manifest's DPI awareness, as the loader read it";
    const int width = report.window.right - report.window.left;
    const int height = report.window.bottom - report.window.top;
    EXPECT_LE(width, 1024) << "dialog width";
    EXPECT_LE(height, 768) << "dialog height";
    ASSERT_GT(report.count, 0);
    for (int i = 0; i < report.count; ++i) {
        const ControlLayout &c = report.controls[i];
        SCOPED_TRACE(std::string(c.className) + " \"" + c.text + "\" at " + Describe(c.window) + ", text " +
                     std::to_string(c.extent.cx) + "x" + std::to_string(c.extent.cy) + ", client " +
                     std::to_string(c.client.right) + "x" + std::to_string(c.client.bottom));
        RECT inside;
        IntersectRect(&inside, &c.window, &report.client);
        EXPECT_TRUE(EqualRect(&inside, &c.window)) << "lies inside the dialog " << Describe(report.client);
        for (int j = i + 1; j < report.count; ++j) {
            RECT common;
            EXPECT_FALSE(IntersectRect(&common, &c.window, &report.controls[j].window))
                << "overlaps \"" << report.controls[j].text << "\" at " << Describe(report.controls[j].window);
        }
        if (lstrcmpiA(c.className, "Edit") == 0)
            continue;
        const DWORD type = c.style & BS_TYPEMASK;
        const bool checkBox = lstrcmpiA(c.className, "Button") == 0 &&
                              (type == BS_AUTOCHECKBOX || type == BS_CHECKBOX);
        // A check box's box and the gap after it (about half a character).
        const int box = checkBox ? report.checkBoxWidth + MulDiv(4, dpi, 96) : 0;
        EXPECT_LE(c.extent.cx + box, c.client.right) << "the whole text fits across";
        EXPECT_LE(c.extent.cy, c.client.bottom) << "the whole text fits down";
    }
}

class ScaledLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetInstallerState();
        saved_ = TestRegRead(HKEY_CURRENT_USER, kDesktopSettingsKey, "LogPixels");
    }
    void TearDown() override
    {
        if (saved_.found)
            TestRegWrite(HKEY_CURRENT_USER, kDesktopSettingsKey, "LogPixels", saved_.type, saved_.data.data(),
                         static_cast<DWORD>(saved_.data.size()));
        else
            TestRegDeleteValue(HKEY_CURRENT_USER, kDesktopSettingsKey, "LogPixels");
        ResetInstallerState();
    }

    TestRegValue saved_;
    ScratchDir scratch_;
};

TEST_F(ScaledLayout, BothDialogsShowEveryTextAtEveryScale)
{
    for (DWORD dpi : {96u, 120u, 144u, 192u}) {
        SCOPED_TRACE(std::to_string(dpi) + " DPI");
        ASSERT_TRUE(TestRegWrite(HKEY_CURRENT_USER, kDesktopSettingsKey, "LogPixels", REG_DWORD, &dpi, sizeof dpi));
        ASSERT_TRUE(RemoveTree(scratch_.Sub("Vorn")));
        InstallerRun run;
        ASSERT_TRUE(run.Start(scratch_.Path()));
        LayoutReport report = {};
        {
            SCOPED_TRACE("the directory dialog");
            ASSERT_TRUE(MeasureInInstaller(run.process().Handle(), run.DirectoryDialog(), &report));
            EXPECT_EQ(5, report.count);
            ExpectWholeAndApart(report, static_cast<int>(dpi));
        }
        ASSERT_TRUE(run.ChooseDirectory(scratch_.Sub("Vorn")));
        ASSERT_TRUE(run.AcceptTerms());
        ASSERT_NE(nullptr, run.WaitForFinish());
        {
            SCOPED_TRACE("the finish dialog");
            report = {};
            ASSERT_TRUE(MeasureInInstaller(run.process().Handle(), run.FinishDialog(), &report));
            EXPECT_EQ(5, report.count);
            ExpectWholeAndApart(report, static_cast<int>(dpi));
        }
        ASSERT_TRUE(run.Finish(false, false, false));
        run.WaitForExit();
    }
}

}  // namespace
