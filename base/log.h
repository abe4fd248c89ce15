// The run's log: plain ANSI text, one line per event behind the local time
// to the millisecond, each line written to the file at once, so that a run
// that dies leaves its log up to that point.
#pragma once

#include <windows.h>

// Makes `file` (open for writing) the log; every later Log goes to it.
void StartLog(HANDLE file);

// Closes the log; nothing is written after it.
void StopLog();

// Formats like wsprintfA (at most 1024 characters) and writes one line; the
// line breaks of a box text or a system message become blanks. Nothing
// happens while no log is started.
void Log(const char *format, ...);

// The system's text for the last error code, as FormatMessageA gives it
// (the number, when the system has no text of at most 511 characters).
// Valid until the next call.
const char *LastErrorText();
