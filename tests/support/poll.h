// The one way the tests wait: ask a condition again and again until it holds
// or a timeout passes. Never sleep to synchronise.
#pragma once

#include <windows.h>

#include <functional>

namespace vorn_test {

constexpr DWORD kPollMs = 50;              // between two looks
constexpr DWORD kWindowTimeoutMs = 30000;  // for a window to appear or go away
constexpr DWORD kExitTimeoutMs = 30000;    // for a process to end

// Asks `done` at once and then every kPollMs until it answers true or
// `timeoutMs` have passed; true when it answered true. Adds no failure: the
// caller says what it waited for.
bool PollUntil(const std::function<bool()> &done, DWORD timeoutMs = kWindowTimeoutMs);

}  // namespace vorn_test
