// The rewrite of wininit.ini that adds one line to its [rename] section, and
// the one that takes it out again, as pure functions of the old bytes.
#pragma once

#include <stddef.h>

constexpr size_t kRenameHeaderLength = 10;  // "[rename]" CR LF

// Offset of the first "[rename]" header (the six letters in any case,
// followed by "]" CR LF exactly) in the text, which ends at `size` or at its
// first NUL; `size` when there is none.
size_t FindRenameSection(const char *text, size_t size);

// Bytes the new file needs at most: the old bytes, a CR LF, the header and
// the line.
constexpr size_t WininitCapacity(size_t oldSize, size_t headerAndLineLength)
{
    return oldSize + 2 + headerAndLineLength;
}

// Writes into `out` (WininitCapacity bytes) the new file: the old one with
// `headerAndLine` (a lower-case header followed by the new line) in place of
// its existing header, or appended after a CR LF when it has none, or alone
// when the old file is empty. Returns the new length and sets
// `*firstChanged` to the offset from where the file must be rewritten; the
// bytes before it are the old file's.
size_t InsertRenameLine(const char *old, size_t oldSize, const char *headerAndLine,
                        size_t headerAndLineLength, char *out, size_t *firstChanged);

// What InsertRenameLine changed in a file, for taking it back.
struct RenameInsertion {
    size_t at;                 // where the header and line (or CR LF) begin
    bool lineBreakAdded;       // a CR LF was put before an appended section
    bool intoSection;          // the line went into an existing section...
    char oldHeader[kRenameHeaderLength];  // ...whose header read so
};

// The change InsertRenameLine makes to the same old bytes.
RenameInsertion InsertionInto(const char *old, size_t oldSize);

// Writes into `out` (oldSize bytes) the file without this run's line and
// returns the new length, with `*firstChanged` the offset from where the file
// must be rewritten. When the file still holds the header and line where
// `insertion` put them, the file becomes the one before the insertion (the
// header's old spelling, no added section or CR LF); otherwise the first line
// equal to the added one (the header and line after their first
// kRenameHeaderLength bytes) goes, every other byte kept. Returns oldSize,
// and leaves `out` unwritten, when the line is not there.
size_t RemoveRenameLine(const char *old, size_t oldSize, const char *headerAndLine, size_t headerAndLineLength,
                        const RenameInsertion &insertion, char *out, size_t *firstChanged);
