// Path text walked character by character with CharNextA, so that the
// second byte of a two-byte character is never taken for a backslash.
#include "base/path.h"

#include <windows.h>

#include "base/text.h"

// CharNextA steps over a whole character of the system's ANSI code page and
// stops at the NUL; it exists on every Windows from 95 on.
size_t NextCharacter(const char *path, size_t at)
{
    return static_cast<size_t>(CharNextA(path + at) - path);
}

size_t NextSeparator(const char *path, size_t from)
{
    for (size_t at = from; path[at]; at = NextCharacter(path, at))
        if (path[at] == '\\')
            return at;
    return kNoSeparator;
}

size_t LastSeparator(const char *path)
{
    size_t last = kNoSeparator;
    for (size_t at = NextSeparator(path, 0); at != kNoSeparator; at = NextSeparator(path, NextCharacter(path, at)))
        last = at;
    return last;
}

bool EndsWithSeparator(const char *path)
{
    const size_t last = LastSeparator(path);
    return last != kNoSeparator && !path[last + 1];
}

size_t DirectoryLength(const char *directory)
{
    const size_t length = TextLength(directory);
    return EndsWithSeparator(directory) ? length - 1 : length;
}

bool IsAbsoluteDrivePath(const char *path)
{
    // ASCII letters and ':' are never part of a two-byte character, so the
    // third byte starts a character of its own.
    const char letter = static_cast<char>(path[0] | 0x20);
    return letter >= 'a' && letter <= 'z' && path[1] == ':' && path[2] == '\\';
}

size_t AppendPathName(char *path, size_t capacity, const char *name)
{
    const size_t end = TextLength(path);
    if (EndsWithSeparator(path))
        return PutText(path, capacity, end, name);
    if (end + 1 + TextLength(name) >= capacity)
        return kNoRoom;
    path[end] = '\\';
    return PutText(path, capacity, end + 1, name);
}

