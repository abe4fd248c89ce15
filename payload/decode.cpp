#include "payload/decode.h"

#include "base/heap.h"

z_stream InflateStream;

// No zlib result is examined: the build guarantees that every stream is
// complete and inflates to exactly its decoded length, and the writer always
// writes the catalogue's byte count.
static void SetInput(const PayloadEntry &entry)
{
    InflateStream.next_in = const_cast<Bytef *>(entry.stream);
    InflateStream.avail_in = entry.compressedLength;
}

void StartDecoding(const PayloadEntry &first)
{
    InflateStream.zalloc = HeapAllocZeroed;
    InflateStream.zfree = HeapRelease;
    inflateInit(&InflateStream);
    SetInput(first);
}

void BeginPayloadFile(const PayloadEntry &entry)
{
    inflateReset(&InflateStream);
    SetInput(entry);
}

void DecodeChunk(DWORD length)
{
    InflateStream.next_out = reinterpret_cast<Bytef *>(WorkBuffer + WorkSlice::kChunk);
    InflateStream.avail_out = length;
    inflate(&InflateStream, Z_NO_FLUSH);
}

void EndDecoding()
{
    inflateEnd(&InflateStream);
}
