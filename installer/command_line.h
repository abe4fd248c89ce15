// The installer's command line, read as fleet tools and people write it for
// the common installer conventions. Pure text work, with no system calls, so
// that a native fuzz target can call it.
#pragma once

#include <stddef.h>

// A switch's value and its NUL: a path of up to 259 characters, each of up
// to three bytes (the NT family's line is read as UTF-8).
constexpr size_t kSwitchValueCapacity = 3 * 260;

enum class LogRequest {
    None,
    NewInTemporaryDirectory,  // /LOG
    AtPath,                   // /LOG=path
};

struct CommandLine {
    bool unattended;   // /S, /SILENT, /VERYSILENT
    bool help;         // /? or /HELP
    bool noIcons;      // /NOICONS
    bool desktopIcon;  // /DESKTOPICON
    bool allUsers;     // /ALLUSERS: machine-wide, the default
    bool currentUser;  // /CURRENTUSER: for the running account alone
    // /ELEVATEDRESTART: the run the installer restarted elevated, which
    // must not restart again.
    bool elevatedRestart;
    LogRequest log;
    // In the line's text: ANSI, or UTF-8 as the NT family's line is read.
    char directory[kSwitchValueCapacity];  // /D= or /DIR=; empty when not given
    char logPath[kSwitchValueCapacity];    // /LOG=
    // The first argument that is not understood (cut to fit), for the box
    // that names it; empty when every argument was understood.
    char wrong[kSwitchValueCapacity + 16];
    // Where the arguments begin in the line, behind the program's name.
    size_t argumentsAt;
};

// Reads `line` as GetCommandLineA gives it (or as UTF-8), the program's name
// first: quoted or not, behind blanks or not. An unquoted name with blanks
// is taken whole when a part of the line up to a blank names this program:
// `self` (its full path, in the line's text) ends with that part behind a
// backslash, or with that part and ".exe"; the shortest such part is the
// name. Without one the name ends at the first blank. Switches are case-insensitive; an argument may be quoted whole or
// in its value ("/DIR=C:\a b" or /DIR="C:\a b"); /D= takes the rest of the
// line, blanks included. Every argument is read, so that an unattended run
// with a wrong argument still shows nothing. False when an argument is not
// a known switch, a value is missing, empty or too long, or a quote is not
// closed, or both scopes are asked for; `wrong` then names the first such
// argument.
bool ParseCommandLine(const char *line, const char *self, CommandLine *parsed);
