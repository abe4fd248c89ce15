// The process heap and the one work buffer that every stage borrows.
#pragma once

#include <windows.h>

constexpr DWORD kWorkBufferSize = 65536;

// Allocated once at start and never freed. The stages run one after the
// other, and each may use the whole buffer while it runs; a stage that keeps
// several things in it at once keeps them at the offsets below, and nothing
// in it outlives the stage that put it there.
extern char *WorkBuffer;

// Where each stage keeps what, in the order the installer runs them.
namespace WorkSlice {
// Reading the command line, first of all: the program's own path in the
// line's text, and a text in UTF-16 on its way between code pages.
constexpr DWORD kOwnPath = 0;
constexpr DWORD kOwnPathSize = 3 * MAX_PATH;
constexpr DWORD kWideValue = kOwnPathSize;
constexpr DWORD kWideValueSize = 4 * 3 * MAX_PATH;
// Detecting the installed copy: the main program's version block.
constexpr DWORD kVersionBlock = 0;
constexpr DWORD kVersionBlockSize = 4096;
// Writing a file: the decoded chunk, up to the whole buffer.
constexpr DWORD kChunk = 0;
// A box about a failed creation or a chunk that did not decode: its formatted
// message (wsprintfA writes at most 1024 bytes). Written while no chunk that
// is still to be written is in the buffer.
constexpr DWORD kMessage = 0;
// Deferring the locked shell extension, before its first chunk: the path of
// wininit.ini, then the text to add to it.
constexpr DWORD kWininitPath = 0;
constexpr DWORD kWininitText = MAX_PATH;
// Withdrawing that deferral again after the shell extension was abandoned:
// on NT the recorded name of the temporary file or of the shell extension,
// formed one after the other (2 * MAX_PATH bytes); on Windows 9x the two
// wininit.ini slices above.
constexpr DWORD kRecordedName = 0;
constexpr DWORD kRecordedNameSize = 2 * MAX_PATH;
}  // namespace WorkSlice

// Takes the process heap; must run before anything is allocated.
void PrepareHeap();

// Zeroed blocks from the process heap, nullptr when the size overflows or
// the heap refuses. The signatures are zlib's allocation hooks.
void *HeapAllocZeroed(void *opaque, unsigned int items, unsigned int size);
void HeapRelease(void *opaque, void *block);
