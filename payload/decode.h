// Heap hooks, the shared work buffer and the decoding of embedded files.
#pragma once

#include <windows.h>
#include <zlib.h>

#include "payload/catalog.h"

constexpr DWORD kWorkBufferSize = 65536;

// Every stage borrows this buffer in turn: decoded chunks, formatted
// messages, paths. Allocated once at start and never freed.
extern char *WorkBuffer;

// The one zlib stream through which every embedded file is decoded.
extern z_stream InflateStream;

// Takes the process heap and hands the heap hooks to InflateStream; must run
// before anything is allocated.
void PrepareHeap();

// zlib's allocation hooks; the installer also calls HeapAllocZeroed directly.
voidpf HeapAllocZeroed(voidpf opaque, uInt items, uInt size);
void HeapRelease(voidpf opaque, voidpf block);

// The decoding steps, in the order the main sequence takes them:
// StartDecoding for the first file, BeginPayloadFile for each later one,
// DecodeChunk for each chunk (at most kWorkBufferSize bytes, placed at the
// start of WorkBuffer), EndDecoding once at the end.
void StartDecoding(const PayloadEntry &first);
void BeginPayloadFile(const PayloadEntry &entry);
// True when inflate produced exactly `length` bytes and, for the file's
// `last` chunk, the stream ended there with its Adler-32 checksum verified;
// false for a damaged or truncated stream (the bytes in WorkBuffer are then
// not the file's and must not be written), and for a stream that zlib could
// not be given memory for.
bool DecodeChunk(DWORD length, bool last);
void EndDecoding();
