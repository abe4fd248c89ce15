// Loaded into the installer's process by the scaled-layout test, which then
// runs MeasureDialog on a thread of its own there: it measures every control
// of one dialog in that process's own fonts and device contexts.
#include <windows.h>

#include "accessibility/layout_report.h"

namespace {

void Measure(HWND control, vorn_test::ControlLayout *layout)
{
    GetClassNameA(control, layout->className, sizeof layout->className);
    GetWindowTextA(control, layout->text, sizeof layout->text);
    layout->style = static_cast<DWORD>(GetWindowLongA(control, GWL_STYLE));
    GetWindowRect(control, &layout->window);
    GetClientRect(control, &layout->client);

    char shown[sizeof layout->text];
    int length = 0;
    for (const char *c = layout->text; *c; ++c)
        if (*c != '&')
            shown[length++] = *c;
    shown[length] = '\0';
    const HFONT font = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
    HDC dc = GetDC(control);
    const HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT));
    GetTextExtentPoint32A(dc, shown, length, &layout->extent);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
}

}  // namespace

extern "C" __declspec(dllexport) DWORD WINAPI MeasureDialog(void *parameter)
{
    auto *report = static_cast<vorn_test::LayoutReport *>(parameter);
    HDC screen = GetDC(nullptr);
    report->dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // What the loader made of the manifest (Wine draws every program at the
    // screen's scale whatever it declares, so IsProcessDPIAware tells nothing).
    using QuerySettingFn = BOOL(WINAPI *)(DWORD, HANDLE, const WCHAR *, const WCHAR *, WCHAR *, SIZE_T, SIZE_T *);
    const auto querySetting = reinterpret_cast<QuerySettingFn>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "QueryActCtxSettingsW")));
    WCHAR setting[16] = {};
    SIZE_T written = 0;
    if (querySetting)
        querySetting(0, nullptr, L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware", setting,
                     sizeof setting / sizeof setting[0], &written);
    for (int i = 0; i + 1 < static_cast<int>(sizeof report->dpiAware) && setting[i]; ++i)
        report->dpiAware[i] = static_cast<char>(setting[i]);
    report->checkBoxWidth = GetSystemMetrics(SM_CXMENUCHECK);
    GetWindowRect(report->dialog, &report->window);
    GetClientRect(report->dialog, &report->client);
    MapWindowPoints(report->dialog, nullptr, reinterpret_cast<POINT *>(&report->client), 2);
    report->count = 0;
    for (HWND child = GetWindow(report->dialog, GW_CHILD); child && report->count < 8;
         child = GetWindow(child, GW_HWNDNEXT))
        Measure(child, &report->controls[report->count++]);
    report->measured = TRUE;
    return 0;
}
