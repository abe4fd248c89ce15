// What layout_probe.dll measures inside the installer's process, where the
// dialogs' fonts and device contexts live (Wine answers WM_GETFONT from
// another process with nothing). Plain data, read back across processes.
#pragma once

#include <windows.h>

namespace vorn_test {

struct ControlLayout {
    char className[32];
    char text[128];  // as in the template, mnemonic marks included
    DWORD style;
    RECT window;     // screen pixels
    RECT client;     // the control's client rectangle
    SIZE extent;     // the text without its mnemonic marks, in the control's own font (WM_GETFONT)
};

struct LayoutReport {
    HWND dialog;          // filled in by the test: the dialog to measure
    BOOL measured;        // the probe got this far
    int dpi;              // LOGPIXELSY of the screen, as the installer sees it
    char dpiAware[16];    // the loader's "dpiAware" setting of the installer's manifest ("" for none)
    int checkBoxWidth;    // SM_CXMENUCHECK in the installer
    RECT window;          // the dialog, screen pixels
    RECT client;          // the dialog's client area, screen pixels
    int count;
    ControlLayout controls[8];
};

}  // namespace vorn_test
