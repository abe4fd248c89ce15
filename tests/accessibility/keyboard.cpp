#include "accessibility/keyboard.h"

#include <vector>

#include "support/driver.h"

namespace vorn_test {

HWND FocusOf(HWND dialog)
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info))
        return nullptr;
    return info.hwndFocus;
}

namespace {

INPUT Key(WORD virtualKey, bool up)
{
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyA(virtualKey, 0));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

INPUT Character(wchar_t c, bool up)
{
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wScan = c;
    input.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
    return input;
}

// The strokes of one entry of `keys`, appended to `strokes`: Tab, Enter, Esc
// and Space as their keys, Alt with the letter's key, any other character as
// itself (whatever the keyboard layout).
void AddStrokes(char c, bool alt, std::vector<INPUT> *strokes)
{
    WORD virtualKey = 0;
    switch (c) {
    case '\t': virtualKey = VK_TAB; break;
    case '\r': virtualKey = VK_RETURN; break;
    case '\x1b': virtualKey = VK_ESCAPE; break;
    case ' ': virtualKey = VK_SPACE; break;
    default:
        if (alt)
            virtualKey = LOBYTE(VkKeyScanA(c));
    }
    if (!virtualKey) {
        strokes->push_back(Character(static_cast<unsigned char>(c), false));
        strokes->push_back(Character(static_cast<unsigned char>(c), true));
        return;
    }
    if (alt)
        strokes->push_back(Key(VK_MENU, false));
    strokes->push_back(Key(virtualKey, false));
    strokes->push_back(Key(virtualKey, true));
    if (alt)
        strokes->push_back(Key(VK_MENU, true));
}

}  // namespace

::testing::AssertionResult Type(HWND window, const std::string &keys)
{
    SetForegroundWindow(window);
    if (!PollUntil([window] { return GetForegroundWindow() == window; }))
        return ::testing::AssertionFailure() << "\"" << WindowText(window) << "\" does not come to the foreground";
    std::vector<INPUT> strokes;
    for (size_t i = 0; i < keys.size(); ++i) {
        const bool alt = keys[i] == '%' && i + 1 < keys.size();
        AddStrokes(keys[i + (alt ? 1 : 0)], alt, &strokes);
        i += alt ? 1 : 0;
    }
    const UINT sent = SendInput(static_cast<UINT>(strokes.size()), strokes.data(), sizeof(INPUT));
    if (sent != strokes.size())
        return ::testing::AssertionFailure() << "SendInput took " << sent << " of " << strokes.size()
                                             << " strokes, error " << GetLastError();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult FocusReaches(HWND dialog, HWND control)
{
    if (PollUntil([&] { return FocusOf(dialog) == control; }))
        return ::testing::AssertionSuccess();
    const HWND focus = FocusOf(dialog);
    return ::testing::AssertionFailure() << "the focus is on \"" << (focus ? WindowText(focus) : "(nothing)")
                                         << "\" (id " << (focus ? GetDlgCtrlID(focus) : 0) << "), not on \""
                                         << WindowText(control) << "\" (id " << GetDlgCtrlID(control) << ")";
}

}  // namespace vorn_test
