// Bounded copies into the installer's fixed buffers.
#include "base/text.h"

size_t TextLength(const char *text)
{
    size_t length = 0;
    while (text[length])
        ++length;
    return length;
}

size_t PutText(char *dest, size_t capacity, size_t at, const char *text)
{
    size_t length = TextLength(text);
    if (at >= capacity || length >= capacity - at)
        return kNoRoom;
    for (size_t i = 0; i <= length; ++i)
        dest[at + i] = text[i];
    return at + length;
}

size_t TerminateWithin(char *buffer, size_t capacity)
{
    for (size_t i = 0; i < capacity; ++i)
        if (!buffer[i])
            return i;
    buffer[capacity - 1] = '\0';
    return capacity - 1;
}
