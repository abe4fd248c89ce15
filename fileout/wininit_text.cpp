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
