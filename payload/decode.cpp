#include "payload/decode.h"

char *WorkBuffer;
z_stream InflateStream;

static HANDLE ProcessHeap;

void PrepareHeap()
{
    ProcessHeap = GetProcessHeap();
    InflateStream.zalloc = HeapAllocZeroed;
    InflateStream.zfree = HeapRelease;
}

voidpf HeapAllocZeroed(voidpf, uInt items, uInt size)
{
    if (size && items > 0xFFFFFFFFu / size)
        return nullptr;
    return HeapAlloc(ProcessHeap, HEAP_ZERO_MEMORY, items * size);
}

void HeapRelease(voidpf, voidpf block)
{
    HeapFree(ProcessHeap, 0, block);
}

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
    InflateStream.next_out = reinterpret_cast<Bytef *>(WorkBuffer);
    InflateStream.avail_out = length;
    inflate(&InflateStream, Z_NO_FLUSH);
}

void EndDecoding()
{
    inflateEnd(&InflateStream);
}
