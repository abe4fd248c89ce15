// The decoding of embedded files into the work buffer.
#pragma once

#include <windows.h>
#include <zlib.h>

#include "payload/catalog.h"

// The one zlib stream through which every embedded file is decoded; it
// allocates from the process heap (base/heap.h).
extern z_stream InflateStream;

// The decoding steps, in the order the main sequence takes them:
// StartDecoding for the first file, BeginPayloadFile for each later one,
// DecodeChunk for each chunk (at most kWorkBufferSize bytes, placed at
// WorkSlice::kChunk of WorkBuffer), EndDecoding once at the end.
void StartDecoding(const PayloadEntry &first);
void BeginPayloadFile(const PayloadEntry &entry);
// True when inflate produced exactly `length` bytes and, for the file's
// `last` chunk, the stream ended there with its Adler-32 checksum verified;
// false for a damaged or truncated stream (the bytes in WorkBuffer are then
// not the file's and must not be written), and for a stream that zlib could
// not be given memory for.
bool DecodeChunk(DWORD length, bool last);
void EndDecoding();
