// Bounded text helpers for the installer's fixed 260-byte path buffers.
#pragma once

#include <stddef.h>

constexpr size_t kNoRoom = static_cast<size_t>(-1);

// Copies `text` to `dest + at`, NUL included, when it fits into `capacity`
// bytes of `dest`; returns the position of the copied NUL, or kNoRoom and
// leaves `dest` alone when it would not fit.
size_t PutText(char *dest, size_t capacity, size_t at, const char *text);

// Length of a NUL-terminated text.
size_t TextLength(const char *text);

// Length of the text in `buffer`, looking at no more than `capacity` bytes;
// a buffer that holds no NUL is cut at its last byte and gets one there.
size_t TerminateWithin(char *buffer, size_t capacity);
