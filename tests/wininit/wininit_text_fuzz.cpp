// Fuzz target for the wininit.ini rewrite (libFuzzer, with the address and
// undefined-behaviour sanitizers).
//
// The whole input is the old file, bytes of any value; the directory in the
// new line is one of a few short ones, chosen by the input's length. Old
// file, header-and-line and output are heap blocks of exactly their length,
// so any read or write outside them is reported. Each property that fails
// aborts with a message.
#include "fileout/wininit_text.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void Require(bool holds, const char *what)
{
    if (!holds) {
        std::fprintf(stderr, "wininit property broken: %s\n", what);
        std::abort();
    }
}

// The header rule written independently of the code under test: the ten
// bytes are '[', the six letters each in either case, ']', CR, LF.
bool HeaderAt(const uint8_t *at)
{
    static const char kLower[] = "[rename]\r\n";
    static const char kUpper[] = "[RENAME]\r\n";
    for (size_t i = 0; i < kRenameHeaderLength; ++i)
        if (at[i] != static_cast<uint8_t>(kLower[i]) && at[i] != static_cast<uint8_t>(kUpper[i]))
            return false;
    return true;
}

bool Same(const char *a, const uint8_t *b, size_t length)
{
    return length == 0 || std::memcmp(a, b, length) == 0;
}

bool Same(const char *a, const char *b, size_t length)
{
    return length == 0 || std::memcmp(a, b, length) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const char *const kDirectories[] = {"C:\\", "C:\\VORN\\", "D:\\PROGRA~1\\VORN\\", "E:\\APPS\\VORN29\\"};
    const char *directory = kDirectories[size % 4];
    const size_t directoryLength = std::strlen(directory);
    const uint8_t *oldBytes = data;
    const size_t oldSize = size;

    // "[rename]" CR LF, then <D>VornShlx.dll=<D>~VornDll.new CR LF.
    static const char kHeader[] = "[rename]\r\n";
    static const char kSource[] = "VornShlx.dll=";
    static const char kTarget[] = "~VornDll.new\r\n";
    const size_t lineLength = 2 * directoryLength + 27;
    const size_t headerAndLineLength = kRenameHeaderLength + lineLength;
    std::unique_ptr<char[]> headerAndLine(new char[headerAndLineLength]);
    {
        char *at = headerAndLine.get();
        const auto put = [&at](const void *from, size_t length) {
            if (length)
                std::memcpy(at, from, length);
            at += length;
        };
        put(kHeader, sizeof kHeader - 1);
        put(directory, directoryLength);
        put(kSource, sizeof kSource - 1);
        put(directory, directoryLength);
        put(kTarget, sizeof kTarget - 1);
        Require(at == headerAndLine.get() + headerAndLineLength, "test line length");
    }

    std::unique_ptr<char[]> old(new char[oldSize]);
    if (oldSize)
        std::memcpy(old.get(), oldBytes, oldSize);

    // Where the header must be: the first place, before the first NUL, where
    // all ten bytes pass.
    size_t textEnd = 0;
    while (textEnd < oldSize && oldBytes[textEnd])
        ++textEnd;
    size_t expectedSection = oldSize;
    for (size_t at = 0; at + kRenameHeaderLength <= textEnd; ++at)
        if (HeaderAt(oldBytes + at)) {
            expectedSection = at;
            break;
        }
    const bool found = expectedSection < oldSize;

    const size_t section = FindRenameSection(old.get(), oldSize);
    Require(section == expectedSection, "FindRenameSection finds the first good header before any NUL");

    const size_t capacity = WininitCapacity(oldSize, headerAndLineLength);
    std::unique_ptr<char[]> out(new char[capacity]);
    size_t firstChanged = SIZE_MAX;
    const size_t newSize =
        InsertRenameLine(old.get(), oldSize, headerAndLine.get(), headerAndLineLength, out.get(), &firstChanged);

    Require(newSize <= capacity, "new length within WininitCapacity");
    Require(Same(old.get(), oldBytes, oldSize), "old bytes left alone");

    if (found) {
        Require(newSize == oldSize + lineLength, "grows by the line when the header is there");
        Require(firstChanged == section, "rewritten from the header");
        Require(HeaderAt(oldBytes + section), "the ten bytes at the header pass the rule");
        Require(Same(out.get() + section, headerAndLine.get(), headerAndLineLength),
                "lower-case header then the new line at the old header's place");
        const size_t tail = oldSize - section - kRenameHeaderLength;
        Require(Same(out.get() + newSize - tail, oldBytes + section + kRenameHeaderLength, tail),
                "the rest of the old file after the new line");
    } else if (oldSize == 0) {
        Require(newSize == headerAndLineLength, "an empty file gets the header and line alone");
        Require(firstChanged == 0, "an empty file is written from its start");
        Require(Same(out.get(), headerAndLine.get(), headerAndLineLength), "header and line alone");
    } else {
        Require(newSize == oldSize + 2 + headerAndLineLength, "grows by CR LF, header and line");
        Require(firstChanged == oldSize, "appended after the whole old file");
        Require(out[oldSize] == '\r' && out[oldSize + 1] == '\n', "CR LF before the appended header");
        Require(Same(out.get() + oldSize + 2, headerAndLine.get(), headerAndLineLength),
                "header and line after the CR LF");
    }
    Require(firstChanged <= oldSize, "firstChanged inside the old file");
    Require(Same(out.get(), oldBytes, firstChanged), "bytes before firstChanged are the old ones");

    // Withdrawn again at once, the line leaves the old file behind, byte for byte.
    const RenameInsertion insertion = InsertionInto(old.get(), oldSize);
    Require(insertion.at == firstChanged, "the insertion is described where it was made");
    std::unique_ptr<char[]> inserted(new char[newSize]);
    std::memcpy(inserted.get(), out.get(), newSize);
    std::unique_ptr<char[]> restored(new char[newSize]);
    size_t restoredFrom = SIZE_MAX;
    const size_t restoredSize = RemoveRenameLine(inserted.get(), newSize, headerAndLine.get(), headerAndLineLength,
                                                 insertion, restored.get(), &restoredFrom);
    Require(restoredSize == oldSize, "withdrawing gives the old length back");
    Require(Same(restored.get(), oldBytes, oldSize), "withdrawing gives the old bytes back");
    Require(restoredFrom == firstChanged, "withdrawing rewrites from where the insertion began");

    // The input itself as a file changed by someone else: a withdrawal takes
    // out nothing, or one whole piece, and keeps the bytes before it.
    std::unique_ptr<char[]> taken(new char[oldSize]);
    size_t takenFrom = SIZE_MAX;
    const size_t takenSize = RemoveRenameLine(old.get(), oldSize, headerAndLine.get(), headerAndLineLength, insertion,
                                              taken.get(), &takenFrom);
    Require(takenSize == oldSize || takenSize == oldSize - lineLength ||
                takenSize == oldSize - headerAndLineLength - (insertion.lineBreakAdded ? 2 : 0) +
                                 (insertion.intoSection ? kRenameHeaderLength : 0),
            "a withdrawal removes nothing, the line, or the insertion");
    if (takenSize != oldSize) {
        Require(takenFrom <= takenSize, "withdrawal rewrites from inside the file");
        Require(Same(taken.get(), oldBytes, takenFrom), "bytes before the withdrawal are the old ones");
    }
    return 0;
}
