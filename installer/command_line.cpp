// The command line's switches. Blanks and quotes are single-byte characters
// that no two-byte character of an ANSI code page has as its second byte, so
// the text is scanned byte by byte here without cutting a character.
#include "installer/command_line.h"

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// True when `text` begins with `name` (upper case), letters in either case.
bool StartsWith(const char *text, const char *name)
{
    for (; *name; ++text, ++name)
        if (Upper(*text) != *name)
            return false;
    return true;
}

// Copies `length` bytes of `text` and a NUL into `out`; false when they do
// not fit or there is nothing to copy.
bool CopyValue(char *out, const char *text, size_t length)
{
    if (length == 0 || length >= kSwitchValueCapacity)
        return false;
    for (size_t at = 0; at < length; ++at)
        out[at] = text[at];
    out[length] = '\0';
    return true;
}

// Reads the switch in `argument` (quotes already removed) into `parsed`.
bool ReadSwitch(const char *argument, size_t length, CommandLine *parsed)
{
    struct Flag {
        const char *name;
        bool CommandLine::*flag;  // nullptr: accepted and ignored
    };
    static const Flag kFlags[] = {
        {"/S", &CommandLine::unattended},
        {"/SILENT", &CommandLine::unattended},
        {"/VERYSILENT", &CommandLine::unattended},
        {"/?", &CommandLine::help},
        {"/HELP", &CommandLine::help},
        {"/NOICONS", &CommandLine::noIcons},
        {"/DESKTOPICON", &CommandLine::desktopIcon},
        {"/ALLUSERS", &CommandLine::allUsers},
        {"/CURRENTUSER", &CommandLine::currentUser},
        {"/ELEVATEDRESTART", &CommandLine::elevatedRestart},
        // The installer never asks in an unattended run and never restarts
        // Windows, so these change nothing; command lines written for the
        // common conventions work unchanged.
        {"/SUPPRESSMSGBOXES", nullptr},
        {"/SP-", nullptr},
        {"/NORESTART", nullptr},
    };
    for (const Flag &flag : kFlags) {
        size_t nameLength = 0;
        while (flag.name[nameLength])
            ++nameLength;
        if (nameLength == length && StartsWith(argument, flag.name)) {
            if (flag.flag)
                parsed->*flag.flag = true;
            return true;
        }
    }
    if (length == 4 && StartsWith(argument, "/LOG")) {
        parsed->log = LogRequest::NewInTemporaryDirectory;
        return true;
    }
    if (StartsWith(argument, "/LOG=")) {
        parsed->log = LogRequest::AtPath;
        return CopyValue(parsed->logPath, argument + 5, length - 5);
    }
    if (StartsWith(argument, "/DIR="))
        return CopyValue(parsed->directory, argument + 5, length - 5);
    // "/D=" quoted whole, as a program that quotes every argument with a
    // blank passes it; unquoted it takes the rest of the line (below).
    if (StartsWith(argument, "/D="))
        return CopyValue(parsed->directory, argument + 3, length - 3);
    return false;
}


// True when the `length` bytes of `name` end `self` behind a backslash (or
// are all of it), letters in either case, with or without ".exe" after them.
// On the NT family both texts are UTF-8, in which no byte of a character
// other than the backslash is 0x5C. Windows 9x passes the ANSI texts: there a
// two-byte character ending in 0x5C could pass for a separator, which can
// matter only for a name with blanks that no launcher quoted; a name
// without blanks is matched at its first blank, as a whole.
bool NamesSelf(const char *name, size_t length, const char *self)
{
    size_t selfLength = 0;
    while (self[selfLength])
        ++selfLength;
    static const char *const kSuffixes[] = {"", ".EXE"};
    for (const char *suffix : kSuffixes) {
        size_t suffixLength = 0;
        while (suffix[suffixLength])
            ++suffixLength;
        if (!length || length + suffixLength > selfLength)
            continue;
        const char *tail = self + selfLength - suffixLength - length;
        bool same = tail == self || tail[-1] == '\\';
        for (size_t at = 0; same && at < length; ++at)
            same = Upper(tail[at]) == Upper(name[at]);
        if (same && StartsWith(tail + length, suffix))
            return true;
    }
    return false;
}

// The end of the program's name at the start of `line` (blanks skipped).
const char *SkipProgramName(const char *line, const char *self)
{
    while (IsBlank(*line))
        ++line;
    if (*line == '"') {
        for (++line; *line && *line != '"'; ++line) {
        }
        return *line ? line + 1 : line;
    }
    const char *firstBlank = nullptr;
    for (const char *end = line;; ++end) {
        if (*end && !IsBlank(*end))
            continue;
        if (!firstBlank)
            firstBlank = end;
        if (NamesSelf(line, static_cast<size_t>(end - line), self))
            return end;
        if (!*end)
            return firstBlank;
    }
}

}  // namespace

bool ParseCommandLine(const char *line, const char *self, CommandLine *parsed)
{
    *parsed = CommandLine{};
    const char *at = SkipProgramName(line, self);

    while (IsBlank(*at))
        ++at;
    parsed->argumentsAt = static_cast<size_t>(at - line);
    bool understood = true;
    for (;;) {
        while (IsBlank(*at))
            ++at;
        if (!*at)
            break;

        char argument[sizeof parsed->wrong];
        size_t length = 0;
        bool fits = true;
        if (StartsWith(at, "/D=")) {
            // The install directory as NSIS-style tools pass it: last,
            // unquoted, to the end of the line; trailing blanks are not
            // part of it.
            const char *end = at;
            while (*end)
                ++end;
            while (end > at && IsBlank(end[-1]))
                --end;
            for (; at < end; ++at) {
                if (length + 1 < sizeof argument)
                    argument[length++] = *at;
                else
                    fits = false;
            }
        } else {
            bool quoted = false;
            for (; *at && (quoted || !IsBlank(*at)); ++at) {
                if (*at == '"')
                    quoted = !quoted;
                else if (length + 1 < sizeof argument)
                    argument[length++] = *at;
                else
                    fits = false;
            }
            fits = fits && !quoted;
        }
        argument[length] = '\0';

        if (!(fits && ReadSwitch(argument, length, parsed)) && understood) {
            understood = false;
            // An argument of quotes alone is named as the quotes.
            if (!length)
                argument[length++] = '"';
            argument[length] = '\0';
            for (size_t i = 0; i <= length; ++i)
                parsed->wrong[i] = argument[i];
        }
    }
    if (understood && parsed->allUsers && parsed->currentUser) {
        static const char kBothScopes[] = "/ALLUSERS /CURRENTUSER";
        for (size_t i = 0; i < sizeof kBothScopes; ++i)
            parsed->wrong[i] = kBothScopes[i];
        return false;
    }
    return understood;
}
