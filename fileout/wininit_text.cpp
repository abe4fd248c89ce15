// The wininit.ini rewrites as pure functions of bytes: adding this run's
// line to the [rename] section and taking it out again.
#include "fileout/wininit_text.h"

static bool IsLetter(char c, char lower)
{
    return c == lower || c == lower - 'a' + 'A';
}

static bool IsRenameHeader(const char *at)
{
    static const char kLetters[] = "rename";
    if (at[0] != '[')
        return false;
    for (int i = 0; i < 6; ++i)
        if (!IsLetter(at[1 + i], kLetters[i]))
            return false;
    return at[7] == ']' && at[8] == '\r' && at[9] == '\n';
}

size_t FindRenameSection(const char *text, size_t size)
{
    size_t end = 0;
    while (end < size && text[end])
        ++end;
    for (size_t at = 0; at + kRenameHeaderLength <= end; ++at)
        if (IsRenameHeader(text + at))
            return at;
    return size;
}

static char *Copy(char *to, const char *from, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        to[i] = from[i];
    return to + length;
}

size_t InsertRenameLine(const char *old, size_t oldSize, const char *headerAndLine,
                        size_t headerAndLineLength, char *out, size_t *firstChanged)
{
    const size_t header = FindRenameSection(old, oldSize);
    char *end;
    if (header < oldSize) {
        // Everything before the header, the header in lower case with the
        // new line first in its section, then the rest of the old file.
        end = Copy(out, old, header);
        end = Copy(end, headerAndLine, headerAndLineLength);
        end = Copy(end, old + header + kRenameHeaderLength, oldSize - header - kRenameHeaderLength);
        *firstChanged = header;
    } else {
        end = Copy(out, old, oldSize);
        if (oldSize) {
            // Whether or not the file ends in a line break: an empty line
            // before a new section does no harm.
            *end++ = '\r';
            *end++ = '\n';
        }
        end = Copy(end, headerAndLine, headerAndLineLength);
        *firstChanged = oldSize;
    }
    return static_cast<size_t>(end - out);
}

RenameInsertion InsertionInto(const char *old, size_t oldSize)
{
    RenameInsertion insertion = {};
    const size_t header = FindRenameSection(old, oldSize);
    insertion.intoSection = header < oldSize;
    if (insertion.intoSection) {
        insertion.at = header;
        Copy(insertion.oldHeader, old + header, kRenameHeaderLength);
    } else {
        insertion.at = oldSize;
        insertion.lineBreakAdded = oldSize != 0;
    }
    return insertion;
}

static bool SameBytes(const char *a, const char *b, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// Puts `old` into `out` with `length` bytes at `at` replaced by `with`
// (`withLength` bytes); returns the new length.
static size_t Splice(const char *old, size_t oldSize, size_t at, size_t length, const char *with,
                     size_t withLength, char *out)
{
    char *end = Copy(out, old, at);
    end = Copy(end, with, withLength);
    end = Copy(end, old + at + length, oldSize - at - length);
    return static_cast<size_t>(end - out);
}

size_t RemoveRenameLine(const char *old, size_t oldSize, const char *headerAndLine, size_t headerAndLineLength,
                        const RenameInsertion &insertion, char *out, size_t *firstChanged)
{
    // Where the insertion left it: the file as it was before.
    const size_t breakLength = insertion.lineBreakAdded ? 2 : 0;
    const size_t inserted = breakLength + headerAndLineLength;
    if (insertion.at <= oldSize && inserted <= oldSize - insertion.at &&
        (!breakLength || (old[insertion.at] == '\r' && old[insertion.at + 1] == '\n')) &&
        SameBytes(old + insertion.at + breakLength, headerAndLine, headerAndLineLength)) {
        *firstChanged = insertion.at;
        return Splice(old, oldSize, insertion.at, inserted, insertion.oldHeader,
                      insertion.intoSection ? kRenameHeaderLength : 0, out);
    }

    // Moved or changed since: the line alone, wherever it starts a line.
    const char *line = headerAndLine + kRenameHeaderLength;
    const size_t lineLength = headerAndLineLength - kRenameHeaderLength;
    for (size_t at = 0; at <= oldSize && lineLength <= oldSize - at; ++at) {
        if ((at == 0 || old[at - 1] == '\n') && SameBytes(old + at, line, lineLength)) {
            *firstChanged = at;
            return Splice(old, oldSize, at, lineLength, nullptr, 0, out);
        }
    }
    *firstChanged = oldSize;
    return oldSize;
}
