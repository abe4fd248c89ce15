// Host-side build tool: compresses the five product files into zlib streams
// and writes the installer's catalogue source (payload/catalog.h): the
// entries, a check of each extension against kLongestExtension that the
// compiler makes, and the installed size that the Apps & Features entry
// reports.
//
//   mkcatalog OUTPUT.cpp MAIN_PROGRAM SHELL_EXTENSION README MODULE_VN MODULE_PAK
//
// Beside OUTPUT.cpp it writes each file's stream, OUTPUT.stream0.z to
// OUTPUT.stream4.z in the order of the command line, which OUTPUT.cpp has
// the assembler include.
//
// The streams are Zopfli's deflate when the tool is built with
// VORN_WITH_ZOPFLI (about 4 % smaller than zlib's best level on executables),
// else zlib's level 9; both begin with the header 0x78 0xDA. Zopfli works
// through a file in parts of a megabyte, each part seeing the bytes before
// it as its window; the parts of all five files are compressed at the same
// time on every processor of the build machine, each part ends on a byte
// boundary (an empty stored block, five bytes, after each but the last), so
// a part's bits never depend on where the one before it ended, and the
// stream is the same whatever the number of processors. One Zopfli
// iteration (VORN_ZOPFLI_ITERATIONS) gives streams 0.4 % larger than its
// default fifteen, for half the processor time. Every stream is
// inflated again and compared with its file, so that the installer never
// carries a stream that does not decode to exactly its file; at run time it
// refuses one only when its copy was damaged after the build. The time stamps are this release's, as local wall-clock
// times; nothing here depends on the build machine's clock or time zone.
#include <zlib.h>
#ifdef VORN_WITH_ZOPFLI
#include <zopfli/deflate.h>
#include <zopfli/zopfli.h>

#include <atomic>
#include <thread>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct ReleaseTime {
    int year, month, day, hour, minute, second;
};

struct ProductFile {
    const char *role;       // what the file is, for messages
    const char *symbol;     // C++ name of its catalogue constant
    const char *extension;  // format modules only
    ReleaseTime time;
};

// In the order of the command line.
const ProductFile kProductFiles[] = {
    {"main program", "MainProgramEntry", nullptr, {2003, 5, 6, 0, 30, 20}},
    {"shell extension", "ShellExtensionEntry", nullptr, {2003, 1, 9, 23, 29, 24}},
    {"readme", "ReadmeEntry", nullptr, {2003, 5, 6, 2, 58, 12}},
    {"format module", nullptr, "vn", {2003, 1, 19, 2, 13, 52}},
    {"format module", nullptr, "pak", {2003, 1, 19, 2, 13, 52}},
};
constexpr int kFileCount = sizeof kProductFiles / sizeof kProductFiles[0];

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int m, int d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// FILETIME: 100-nanosecond intervals since 1601-01-01.
uint64_t FileTimeOf(const ReleaseTime &t)
{
    constexpr int64_t kDays1601To1970 = 134774;
    const int64_t days = DaysFromCivil(t.year, t.month, t.day) + kDays1601To1970;
    const int64_t seconds = days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
    return static_cast<uint64_t>(seconds) * 10000000u;
}

[[noreturn]] void Refuse(const std::string &path, const std::string &rule)
{
    std::fprintf(stderr, "mkcatalog: %s: %s\n", path.c_str(), rule.c_str());
    std::exit(1);
}

std::vector<unsigned char> ReadWhole(const std::string &path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        Refuse(path, "is not a file; every product file must be present");
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > 0xFFFFFFFFu)
        Refuse(path, "longer than 4 GB or of unknown size; the catalogue records lengths in 32 bits");
    std::vector<unsigned char> data(static_cast<size_t>(size));
    std::ifstream in(path, std::ios::binary);
    if (!in.read(reinterpret_cast<char *>(data.data()), static_cast<std::streamsize>(data.size())))
        Refuse(path, "cannot be read whole; every product file must be readable");
    return data;
}

#ifdef VORN_WITH_ZOPFLI
#ifndef VORN_ZOPFLI_ITERATIONS
#define VORN_ZOPFLI_ITERATIONS 1
#endif

// One part of a file, compressed on its own: a run of deflate blocks that
// ends on a byte boundary (non-final parts with an empty stored block).
struct Part {
    const std::vector<unsigned char> *data;
    size_t start, end;
    bool last;
    std::vector<unsigned char> bits;
};

void CompressPart(Part &part)
{
    ZopfliOptions options;
    ZopfliInitOptions(&options);
    options.numiterations = VORN_ZOPFLI_ITERATIONS;
    unsigned char bp = 0;
    unsigned char *out = nullptr;
    size_t length = 0;
    ZopfliDeflatePart(&options, 2, part.last, part.data->data(), part.start, part.end, &bp, &out, &length);
    part.bits.assign(out, out + length);
    std::free(out);
    if (!part.last) {
        // BFINAL 0 and BTYPE 00 are three zero bits: in the byte in hand if
        // it has room, else in a new one; then LEN 0 and NLEN 0xFFFF.
        if (bp == 0 || bp > 5)
            part.bits.push_back(0);
        part.bits.insert(part.bits.end(), {0x00, 0x00, 0xFF, 0xFF});
    }
}

// The deflate data of every file, in parts of Zopfli's own master block size,
// compressed by as many threads as the machine has processors.
std::vector<std::vector<unsigned char>> DeflateAll(const std::vector<std::vector<unsigned char>> &files)
{
    std::vector<Part> parts;
    std::vector<size_t> firstPart;
    for (const std::vector<unsigned char> &data : files) {
        firstPart.push_back(parts.size());
        for (size_t start = 0; start < data.size(); start += ZOPFLI_MASTER_BLOCK_SIZE) {
            const size_t end = std::min(data.size(), start + ZOPFLI_MASTER_BLOCK_SIZE);
            parts.push_back({&data, start, end, end == data.size(), {}});
        }
    }
    firstPart.push_back(parts.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next++) < parts.size();)
            CompressPart(parts[i]);
    };
    std::vector<std::thread> threads;
    const unsigned count = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 1; i < count; ++i)
        threads.emplace_back(work);
    work();
    for (std::thread &thread : threads)
        thread.join();

    std::vector<std::vector<unsigned char>> deflated(files.size());
    for (size_t file = 0; file < files.size(); ++file)
        for (size_t i = firstPart[file]; i < firstPart[file + 1]; ++i)
            deflated[file].insert(deflated[file].end(), parts[i].bits.begin(), parts[i].bits.end());
    return deflated;
}
#endif

// The zlib streams of the files, in their order.
std::vector<std::vector<unsigned char>> Deflate(const std::vector<std::string> &paths,
                                                const std::vector<std::vector<unsigned char>> &files)
{
    std::vector<std::vector<unsigned char>> streams;
#ifdef VORN_WITH_ZOPFLI
    (void)paths;
    std::vector<std::vector<unsigned char>> deflated = DeflateAll(files);
    for (size_t i = 0; i < files.size(); ++i) {
        std::vector<unsigned char> stream = {0x78, 0xDA};
        stream.insert(stream.end(), deflated[i].begin(), deflated[i].end());
        const uLong adler = adler32(adler32(0, nullptr, 0), files[i].data(), static_cast<uInt>(files[i].size()));
        for (int shift = 24; shift >= 0; shift -= 8)
            stream.push_back(static_cast<unsigned char>(adler >> shift));
        streams.push_back(std::move(stream));
    }
#else
    for (size_t i = 0; i < files.size(); ++i) {
        uLongf length = compressBound(files[i].size());
        std::vector<unsigned char> stream(length);
        if (compress2(stream.data(), &length, files[i].data(), files[i].size(), Z_BEST_COMPRESSION) != Z_OK)
            Refuse(paths[i], "zlib could not compress it");
        stream.resize(length);
        streams.push_back(std::move(stream));
    }
#endif
    return streams;
}

// Every stream must inflate to exactly its file.
void Check(const std::string &path, const std::vector<unsigned char> &data, const std::vector<unsigned char> &stream)
{
    if (stream.size() < 2 || stream[0] != 0x78 || stream[1] != 0xDA)
        Refuse(path, "its stream does not begin with the zlib header 0x78 0xDA");

    std::vector<unsigned char> check(data.size() + 1);
    z_stream z{};
    inflateInit(&z);
    z.next_in = const_cast<Bytef *>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = check.data();
    z.avail_out = static_cast<uInt>(check.size());
    const int result = inflate(&z, Z_FINISH);
    const bool exact = result == Z_STREAM_END && z.avail_in == 0 && z.total_out == data.size() &&
                       std::equal(data.begin(), data.end(), check.begin());
    inflateEnd(&z);
    if (!exact)
        Refuse(path, "its stream does not inflate to exactly the file");
}

// A stream in a file of its own beside the catalogue, which the assembler
// includes whole: a compiler reading megabytes of numbers from a source file
// takes longer than Zopfli does to make them.
std::string StreamPath(const std::string &catalog, int index)
{
    const std::string stem = catalog.size() > 4 && catalog.compare(catalog.size() - 4, 4, ".cpp") == 0
                                 ? catalog.substr(0, catalog.size() - 4)
                                 : catalog;
    return stem + ".stream" + std::to_string(index) + ".z";
}

void EmitStream(std::ostream &out, const std::string &name, const std::string &path,
                const std::vector<unsigned char> &stream)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char *>(stream.data()), static_cast<std::streamsize>(stream.size()));
    if (!file.flush())
        Refuse(path, "cannot be written");
    std::string quoted;
    for (const char c : std::filesystem::absolute(path).string()) {
        if (c == '\\' || c == '"')
            quoted += '\\';
        quoted += c;
    }
    const std::string symbol = "vorn_" + name;
    out << "extern const unsigned char " << name << "[" << stream.size() << "] asm(\"" << symbol << "\");\n"
        << "asm(\".section .rdata$" << symbol << ",\\\"dr\\\"\\n.globl " << symbol << "\\n" << symbol
        << ":\\n.incbin \\\"" << quoted << "\\\"\\n.text\");\n\n";
}

std::string EntryFields(const ProductFile &file, const std::string &streamName, size_t compressed,
                        size_t decoded)
{
    const uint64_t time = FileTimeOf(file.time);
    std::ostringstream out;
    out << "{{0x" << std::hex << static_cast<uint32_t>(time) << "u, 0x"
        << static_cast<uint32_t>(time >> 32) << std::dec << "u}, " << compressed << "u, " << decoded
        << "u, " << streamName << "}";
    return out.str();
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2 + kFileCount) {
        std::fprintf(stderr,
                     "usage: mkcatalog OUTPUT.cpp MAIN_PROGRAM SHELL_EXTENSION README MODULE_VN "
                     "MODULE_PAK\n");
        return 2;
    }

    std::ostringstream out;
    out << "// Generated by mkcatalog from the product files; do not edit.\n"
           "#include \"payload/catalog.h\"\n\n";
    std::string entries, modules, checks;
    std::vector<std::string> paths;
    std::vector<std::vector<unsigned char>> files;
    for (int i = 0; i < kFileCount; ++i) {
        paths.push_back(argv[2 + i]);
        files.push_back(ReadWhole(paths.back()));
        if (files.back().empty())
            Refuse(paths.back(), std::string("the ") + kProductFiles[i].role +
                                     " is empty; a product file must hold at least one byte");
    }
    const std::vector<std::vector<unsigned char>> streams = Deflate(paths, files);
    for (int i = 0; i < kFileCount; ++i)
        Check(paths[i], files[i], streams[i]);
    uint64_t decodedTotal = 0;
    for (int i = 0; i < kFileCount; ++i) {
        const ProductFile &file = kProductFiles[i];
        const std::vector<unsigned char> &data = files[i];
        const std::vector<unsigned char> &stream = streams[i];
        const std::string streamName = "kStream" + std::to_string(i);
        EmitStream(out, streamName, StreamPath(argv[1], i), stream);
        const std::string fields = EntryFields(file, streamName, stream.size(), data.size());
        decodedTotal += data.size();
        if (file.extension) {
            const std::string extension = file.extension;
            modules += "    {\"" + extension + "\", " + fields + "},\n";
            checks += "static_assert(sizeof \"" + extension + "\" - 1 <= kLongestExtension, \"the extension " +
                      extension + " is longer than kLongestExtension\");\n";
        } else
            entries += std::string("const PayloadEntry ") + file.symbol + " = " + fields + ";\n";
    }
    out << entries << "\nconst FormatModule FormatModuleTable[kFormatModuleCount] = {\n"
        << modules << "};\n" << checks << "\nconst DWORD InstalledKilobytes = " << (decodedTotal + 1023) / 1024
        << "u;\n";

    std::ofstream file(argv[1], std::ios::binary);
    file << out.str();
    if (!file.flush()) {
        std::fprintf(stderr, "mkcatalog: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
