// Path text in the ANSI code page, scanned by characters. In the two-byte
// code pages (932, 936, 949, 950) the second byte of a character may be
// 0x5C, the backslash: a byte-wise scan would take it for a separator.
#pragma once

#include <stddef.h>

// The longest install directory, not counting one trailing backslash: behind
// it a backslash and the longest file name the installer writes or
// registers ("VornShlx.dll", "vorn_pak.dll", "~vorndll.new", 12 characters)
// still fit in 259 characters, the most a path may have without long-path
// support and the most a shell extension host loads from.
constexpr size_t kLongestDirectory = 246;

constexpr size_t kNoSeparator = static_cast<size_t>(-1);

// Position of the first backslash character at or after position `from`,
// which must be the start of a character; kNoSeparator when there is none.
size_t NextSeparator(const char *path, size_t from);

// Position of the last backslash character; kNoSeparator when there is none.
size_t LastSeparator(const char *path);

// Position of the character after the one that starts at `at`.
size_t NextCharacter(const char *path, size_t at);

// True when the last character of `path` is a backslash.
bool EndsWithSeparator(const char *path);

// Length of a directory's text, not counting one trailing backslash.
size_t DirectoryLength(const char *directory);

// True for "X:\..." with a drive letter: a full path on a local or mapped
// drive, neither relative, nor drive-relative ("X:name"), nor a UNC or
// device path ("\\server\...", "\\?\...", "\\.\...").
bool IsAbsoluteDrivePath(const char *path);

// Appends `name` to the directory in `path` ("<dir>\<name>", one backslash
// between them, also behind a root such as "C:\"). Returns the position of
// the new NUL, or kNoRoom and leaves `path` alone when it would not fit into
// `capacity` bytes.
size_t AppendPathName(char *path, size_t capacity, const char *name);

