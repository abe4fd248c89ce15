// The embedded catalogue decodes, through the installer's own decoding code
// and in the installer's chunking, to exactly the build's product files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/heap.h"
#include "payload/catalog.h"
#include "payload/decode.h"
#include "support/driver.h"

namespace {

using vorn_test::ProductFilePath;
using vorn_test::ReadFileBytes;

struct CatalogFile {
    const char *name;
    const PayloadEntry *entry;
    DWORD releaseLength;
};

// The catalogue's entries and the product file each stands for, in the
// order the installer writes them.
std::vector<CatalogFile> CatalogFiles()
{
    return {
        {"VornGui.exe", &MainProgramEntry, 89600},
        {"vorn_vn.dll", &FormatModuleTable[0].entry, 32256},
        {"vorn_pak.dll", &FormatModuleTable[1].entry, 4096},
        {"VornShlx.dll", &ShellExtensionEntry, 6656},
        {"VornGui.txt", &ReadmeEntry, 18602},
    };
}

std::vector<unsigned char> ProductBytes(const char *name)
{
    std::vector<unsigned char> bytes;
    EXPECT_TRUE(ReadFileBytes(ProductFilePath(name), &bytes)) << ProductFilePath(name);
    return bytes;
}

// The chunks the installer decodes a file in: WorkBuffer-sized, the last
// one shorter.
std::vector<DWORD> InstallerChunks(DWORD length)
{
    std::vector<DWORD> chunks;
    for (DWORD left = length; left;) {
        const DWORD chunk = left < kWorkBufferSize ? left : kWorkBufferSize;
        chunks.push_back(chunk);
        left -= chunk;
    }
    return chunks;
}

class CatalogRoundTrip : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        PrepareHeap();
        WorkBuffer = static_cast<char *>(HeapAllocZeroed(nullptr, 1, kWorkBufferSize));
    }

    void SetUp() override { ASSERT_NE(nullptr, WorkBuffer); }

    // Decodes `chunks` of the current file and compares each with the product
    // file's bytes from `offset` on.
    static void DecodeAndCompare(const CatalogFile &file, const std::vector<DWORD> &chunks)
    {
        const std::vector<unsigned char> expected = ProductBytes(file.name);
        DWORD offset = 0;
        for (DWORD chunk : chunks) {
            SCOPED_TRACE(std::string(file.name) + " chunk at " + std::to_string(offset));
            ASSERT_LE(offset + chunk, expected.size());
            std::memset(WorkBuffer, 0xCC, kWorkBufferSize);
            EXPECT_TRUE(DecodeChunk(chunk, offset + chunk == file.entry->decodedLength))
                << "the chunk did not decode, or the file's stream did not end with it";
            EXPECT_EQ(0u, InflateStream.avail_out) << "the chunk was not filled";
            EXPECT_EQ(0, std::memcmp(WorkBuffer, expected.data() + offset, chunk)) << "decoded bytes differ";
            offset += chunk;
        }
        EXPECT_EQ(offset, InflateStream.total_out) << "bytes decoded since the file began";
    }
};

TEST_F(CatalogRoundTrip, EntriesMatchTheProductFiles)
{
    ASSERT_STREQ("vn", FormatModuleTable[0].extension);
    ASSERT_STREQ("pak", FormatModuleTable[1].extension);
    for (const CatalogFile &file : CatalogFiles()) {
        SCOPED_TRACE(file.name);
        const std::vector<unsigned char> bytes = ProductBytes(file.name);
        EXPECT_EQ(file.releaseLength, bytes.size()) << "product file length";
        EXPECT_EQ(file.releaseLength, file.entry->decodedLength) << "catalogue's decoded length";
        ASSERT_GE(file.entry->compressedLength, 2u);
        ASSERT_NE(nullptr, file.entry->stream);
        // zlib stream, best compression.
        EXPECT_EQ(0x78, file.entry->stream[0]);
        EXPECT_EQ(0xDA, file.entry->stream[1]);
    }
}

TEST_F(CatalogRoundTrip, EveryFileDecodesExactlyInTheInstallersChunks)
{
    const std::vector<CatalogFile> files = CatalogFiles();
    // The main program takes two chunks; that is the case the chunking is for.
    ASSERT_EQ((std::vector<DWORD>{65536, 24064}), InstallerChunks(MainProgramEntry.decodedLength));
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].name);
        if (i == 0)
            StartDecoding(*files[i].entry);
        else
            BeginPayloadFile(*files[i].entry);
        DecodeAndCompare(files[i], InstallerChunks(files[i].entry->decodedLength));
    }
    EndDecoding();
}

// A file whose creation failed is skipped (begun, or not even begun) and a
// cancelled write leaves a file part-decoded; the next file must still come
// out exact.
TEST_F(CatalogRoundTrip, FileAfterASkippedOrUnfinishedOneIsExact)
{
    const std::vector<CatalogFile> files = CatalogFiles();
    struct Step {
        size_t file;
        size_t chunksToDecode;  // of the installer's chunks; SIZE_MAX = all
    };
    struct Case {
        const char *what;
        std::vector<Step> steps;
    };
    const size_t all = SIZE_MAX;
    const Case cases[] = {
        {"module vn begun, not decoded", {{0, all}, {1, 0}, {2, all}, {3, all}, {4, all}}},
        {"main program's first chunk only", {{0, 1}, {1, all}}},
        {"main program begun, not decoded", {{0, 0}, {3, all}}},
        {"two files in a row not decoded", {{0, all}, {1, 0}, {2, 0}, {3, all}, {4, all}}},
        {"modules left out, shell extension next", {{0, all}, {3, all}, {4, all}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const CatalogFile &file = files[c.steps[i].file];
            SCOPED_TRACE(file.name);
            if (i == 0)
                StartDecoding(*file.entry);
            else
                BeginPayloadFile(*file.entry);
            std::vector<DWORD> chunks = InstallerChunks(file.entry->decodedLength);
            if (c.steps[i].chunksToDecode < chunks.size())
                chunks.resize(c.steps[i].chunksToDecode);
            DecodeAndCompare(file, chunks);
        }
        EndDecoding();
    }
}

}  // namespace
