// Message boxes as the user sees them: caption, text, buttons and icon, and
// the one check of all four.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn_test {

constexpr int kIdBoxText = 0xFFFF;  // a MessageBox's message static
constexpr int kIdBoxIcon = 0x440;   // a MessageBox's icon static

enum class BoxIcon { None, Error, Warning, Information, Question, Other };
const char *ToString(BoxIcon icon);

struct BoxButton {
    int id;            // IDOK, IDCANCEL, IDYES, IDNO, IDRETRY, IDABORT, IDIGNORE
    std::string text;  // as shown, e.g. "&Yes"
};

struct MessageBoxContent {
    std::string caption;
    std::string text;                // the message (static id 0xFFFF)
    std::vector<BoxButton> buttons;  // in id order
    bool Has(int id) const;                    // a button with that id is present
    std::vector<int> ButtonIds() const;        // the ids present, ascending
};

MessageBoxContent ReadMessageBox(HWND box);            // caption, text and buttons of a MessageBox
// The standard icon a MessageBox shows, found by comparing its icon's pixels with the system's icons
// (waits for the box to be painted); None when it has no icon, Other when no standard icon matches.
BoxIcon MessageBoxIcon(HWND box);
// The system's text for error `code` as the installer's boxes show it (with its own fallback when there is none).
std::string SystemText(DWORD code);


// Checks a box as the user sees it: caption, text, the buttons (in any order) and the icon.
void ExpectBox(HWND box, const std::string &caption, const std::string &text, const std::vector<int> &buttons,
               BoxIcon icon);

// Presses `button` of a box and waits until it has gone; false (and a failure) when it stays.
bool Answer(HWND box, int button);

}  // namespace vorn_test
