// The decoding steps judge each chunk by what inflate reports: a chunk
// counts only when it was filled, and a file's last chunk only when its
// stream ended there with the checksum verified. The streams here are made
// by zlib in the test and then damaged on purpose; the code under test is the
// installer's own payload library.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/heap.h"
#include "payload/decode.h"

namespace {

// Text-like bytes: compressible, but not so regular that a damaged stream
// could still come out right by chance.
std::vector<unsigned char> SampleFile(size_t length, unsigned seed)
{
    static const char *const kWords[] = {"vorn ", "shell ", "extension ", "module\r\n", "archive ", "2.9 "};
    std::vector<unsigned char> bytes;
    unsigned state = seed;
    while (bytes.size() < length) {
        state = state * 1103515245u + 12345u;
        const char *word = kWords[(state >> 16) % 6];
        for (const char *c = word; *c && bytes.size() < length; ++c)
            bytes.push_back(static_cast<unsigned char>(*c));
        bytes.push_back(static_cast<unsigned char>('a' + (state >> 24) % 26));
    }
    bytes.resize(length);
    return bytes;
}

std::vector<unsigned char> Compress(const std::vector<unsigned char> &data)
{
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    std::vector<unsigned char> stream(length);
    EXPECT_EQ(Z_OK, compress2(stream.data(), &length, data.data(), static_cast<uLong>(data.size()), 9));
    stream.resize(length);
    return stream;
}

constexpr DWORD kFileLength = 20000;

// One way of feeding a file to the decoder, and what each chunk must give.
struct Case {
    const char *what;
    long flipAt;          // offset of a byte to invert; negative counts from the end; 0 = none
    DWORD inputCut;       // bytes taken off the end of the stream
    DWORD statedLength;   // the decoded length the catalogue would state
    std::vector<DWORD> chunks;
    std::vector<bool> decoded;  // DecodeChunk's result for each chunk
};

const Case kCases[] = {
    {"whole stream, one chunk", 0, 0, kFileLength, {kFileLength}, {true}},
    {"whole stream, two chunks", 0, 0, kFileLength, {12000, 8000}, {true, true}},
    {"zlib header damaged", 1, 0, kFileLength, {kFileLength}, {false}},
    {"deflate data damaged in the middle", 600, 0, kFileLength, {kFileLength}, {false}},
    {"checksum damaged: the data come out, the check fails", -2, 0, kFileLength, {kFileLength}, {false}},
    {"checksum damaged, two chunks: only the last fails", -1, 0, kFileLength, {12000, 8000}, {true, false}},
    {"last checksum byte missing", 0, 1, kFileLength, {kFileLength}, {false}},
    {"checksum missing", 0, 4, kFileLength, {kFileLength}, {false}},
    {"stream 300 bytes short", 0, 300, kFileLength, {kFileLength}, {false}},
    {"stream 300 bytes short, two chunks: the first is whole", 0, 300, kFileLength, {12000, 8000}, {true, false}},
    {"catalogue states one byte more", 0, 0, kFileLength + 1, {kFileLength + 1}, {false}},
    {"catalogue states one byte less", 0, 0, kFileLength - 1, {kFileLength - 1}, {false}},
    {"stream ends with the first of two chunks", 0, 0, kFileLength + 10, {kFileLength, 10}, {false, false}},
};

class DecodeTable : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        PrepareHeap();
        WorkBuffer = static_cast<char *>(HeapAllocZeroed(nullptr, 1, kWorkBufferSize));
    }
    void SetUp() override { ASSERT_NE(nullptr, WorkBuffer); }
};

TEST_F(DecodeTable, EachChunkCountsOnlyWhenInflateSaysSo)
{
    const std::vector<unsigned char> file = SampleFile(kFileLength, 7);
    const std::vector<unsigned char> whole = Compress(file);
    ASSERT_GT(whole.size(), 700u);
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> stream(whole.begin(), whole.end() - c.inputCut);
        if (c.flipAt)
            stream[c.flipAt > 0 ? c.flipAt : stream.size() + c.flipAt] ^= 0xFF;
        const PayloadEntry entry = {{0, 0}, static_cast<DWORD>(stream.size()), c.statedLength, stream.data()};

        StartDecoding(entry);
        DWORD offset = 0;
        for (size_t i = 0; i < c.chunks.size(); ++i) {
            SCOPED_TRACE("chunk " + std::to_string(i + 1));
            const bool last = i + 1 == c.chunks.size();
            const bool decoded = DecodeChunk(c.chunks[i], last);
            EXPECT_EQ(c.decoded[i], decoded);
            if (decoded && offset + c.chunks[i] <= file.size()) {
                EXPECT_EQ(0, memcmp(WorkBuffer, file.data() + offset, c.chunks[i])) << "a chunk taken as decoded";
            }
            offset += c.chunks[i];
        }
        EndDecoding();
    }
}

// A file that did not decode leaves the stream in an error state; the next
// file, begun as the main sequence begins it, must still come out whole.
TEST_F(DecodeTable, FileAfterADamagedOneDecodes)
{
    const std::vector<unsigned char> first = SampleFile(kFileLength, 1);
    const std::vector<unsigned char> second = SampleFile(5000, 2);
    std::vector<unsigned char> damaged = Compress(first);
    damaged[damaged.size() / 2] ^= 0x55;
    const std::vector<unsigned char> good = Compress(second);
    const PayloadEntry damagedEntry = {{0, 0}, static_cast<DWORD>(damaged.size()), kFileLength, damaged.data()};
    const PayloadEntry goodEntry = {{0, 0}, static_cast<DWORD>(good.size()), 5000, good.data()};

    StartDecoding(damagedEntry);
    EXPECT_FALSE(DecodeChunk(kFileLength, true));
    BeginPayloadFile(goodEntry);
    ASSERT_TRUE(DecodeChunk(5000, true));
    EXPECT_EQ(0, memcmp(WorkBuffer, second.data(), second.size()));
    EndDecoding();
}

// The inflate these cases run is the one the installer ships, not the
// prebuilt library linked beside it for deflate: built from zlib's sources
// without gzip support, it refuses a gzip wrapper that the prebuilt one
// accepts. (Where the build had no sources, the prebuilt one ships.)
TEST(DecoderUnderTest, IsTheInflateThatShips)
{
    const auto allocate = [](voidpf, uInt items, uInt size) -> voidpf { return calloc(items, size); };
    const auto release = [](voidpf, voidpf block) { free(block); };
    for (const bool gzip : {false, true}) {
        SCOPED_TRACE(gzip ? "gzip wrapper" : "zlib wrapper");
        z_stream stream = {};
        stream.zalloc = allocate;
        stream.zfree = release;
        const int result = inflateInit2(&stream, gzip ? 16 + MAX_WBITS : MAX_WBITS);
        EXPECT_EQ(gzip && VORN_SHIPPED_INFLATE_WITHOUT_GZIP ? Z_STREAM_ERROR : Z_OK, result);
        if (result == Z_OK)
            inflateEnd(&stream);
    }
}

}  // namespace
