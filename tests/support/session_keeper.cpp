// Keeps a test session's Wine desktop alive between tests.
//
// Wine ends the virtual desktop (explorer.exe) about a second after the last
// process on it goes away; the next test would then start a new explorer,
// which inherits that test's standard streams and keeps ctest waiting for
// them. This process stays on the desktop, with one hidden window, until the
// session's wineserver is stopped.
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = "VornSessionKeeper";
    RegisterClassA(&windowClass);
    // Hidden: the tests only look at visible windows.
    CreateWindowA("VornSessionKeeper", "Vorn test session keeper", WS_OVERLAPPED, 0, 0, 1, 1, nullptr,
                  nullptr, instance, nullptr);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0)
        DispatchMessageA(&message);
    return 0;
}
