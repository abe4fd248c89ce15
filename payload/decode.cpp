// The catalogue's streams decoded chunk by chunk into the work buffer
// through one zlib stream.
#include "payload/decode.h"

#include "base/heap.h"

z_stream InflateStream;

// The build makes every stream inflate to exactly its decoded length, but the
// bytes in the image can still be damaged on the way (a bad download, a bad
// disk): DecodeChunk reports whether a chunk really is the file's. The other
// steps need no check of their own: a stream that failed to start or reset
// makes the next inflate fail.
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

bool DecodeChunk(DWORD length, bool last)
{
    InflateStream.next_out = reinterpret_cast<Bytef *>(WorkBuffer + WorkSlice::kChunk);
    InflateStream.avail_out = length;
    const int result = inflate(&InflateStream, Z_NO_FLUSH);
    // With the whole rest of the stream as input, inflate goes on past the
    // file's last byte to the end-of-block code and the checksum; a stream
    // that ends before the last chunk is as damaged as one that ends late.
    return InflateStream.avail_out == 0 && result == (last ? Z_STREAM_END : Z_OK);
}

void EndDecoding()
{
    inflateEnd(&InflateStream);
}
