// The command line as the system holds it, and the log it asks for.
#pragma once

#include <windows.h>

#include "installer/command_line.h"

// Reads the process's command line into `options` (ParseCommandLine). On
// the NT family the line is read from its UTF-16 text, as UTF-8: the log
// path keeps every character it was given; the directory is then turned
// into the ANSI code page, and one the code page cannot hold exactly (no
// look-alike, no default character) is a wrong argument. False when an
// argument is wrong; `options->wrong` then names it in ANSI text. On the NT
// family `options->argumentsAt` is a position in GetCommandLineW's text.
bool ReadSystemCommandLine(CommandLine *options);

// Creates the log `options` asks for: the named file, replaced (on the NT
// family by its UTF-16 name), or a new file in the temporary directory under
// a name no one can take before this run chooses it. Every name is made
// with the checks of CreateForWriting; a name in the temporary directory
// that is taken already is passed over for another. INVALID_HANDLE_VALUE
// when no log could be made.
HANDLE OpenRequestedLog(const CommandLine &options);
