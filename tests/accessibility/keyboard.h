// The keyboard as a user has it: key strokes through the system's input queue
// (SendInput) to the window in the foreground, and where the focus is.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace vorn_test {

// The control of `dialog`'s thread that has the keyboard focus (nullptr for none).
HWND FocusOf(HWND dialog);

// Brings `window` to the foreground and types `keys` into it, each key pressed and released:
//   a printable character types itself ('\t' is Tab, '\r' Enter, '\x1b' Esc, ' ' Space);
//   "%x" is Alt+x (a mnemonic).
::testing::AssertionResult Type(HWND window, const std::string &keys);

// Waits until the focus of `dialog` is on `control`.
::testing::AssertionResult FocusReaches(HWND dialog, HWND control);

}  // namespace vorn_test
