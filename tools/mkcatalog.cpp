// Host-side build tool: compresses the five product files into zlib streams
// and writes the installer's catalogue source (payload/catalog.h): the
// entries, a check of each extension against kLongestExtension that the
// compiler makes, and the installed size that the Apps & Features entry
// reports.
//
//   mkcatalog OUTPUT.cpp MAIN_PROGRAM SHELL_EXTENSION README MODULE_VN MODULE_PAK
//
// The streams are Zopfli's zlib-format output when the tool is built with
// VORN_WITH_ZOPFLI (a few percent smaller than zlib's best level), else
// zlib's level 9; both begin with the header 0x78 0xDA. Every stream is
// inflated again and compared with its file, so that the installer never
// carries a stream that does not decode to exactly its file; at run time it
// refuses one only when its copy was damaged after the build. The time stamps are this release's, as local wall-clock
// times; nothing here depends on the build machine's clock or time zone.
#include <zlib.h>
#ifdef VORN_WITH_ZOPFLI
#include <zopfli/zopfli.h>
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

std::vector<unsigned char> Deflate(const std::string &path, const std::vector<unsigned char> &data)
{
#ifdef VORN_WITH_ZOPFLI
    (void)path;
    ZopfliOptions options;
    ZopfliInitOptions(&options);
    unsigned char *out = nullptr;
    size_t length = 0;
    ZopfliCompress(&options, ZOPFLI_FORMAT_ZLIB, data.data(), data.size(), &out, &length);
    std::vector<unsigned char> stream(out, out + length);
    std::free(out);
    return stream;
#else
    uLongf length = compressBound(data.size());
    std::vector<unsigned char> stream(length);
    if (compress2(stream.data(), &length, data.data(), data.size(), Z_BEST_COMPRESSION) != Z_OK)
        Refuse(path, "zlib could not compress it");
    stream.resize(length);
    return stream;
#endif
}

std::vector<unsigned char> Compress(const std::string &path, const std::vector<unsigned char> &data)
{
    const std::vector<unsigned char> stream = Deflate(path, data);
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
    return stream;
}

void EmitStream(std::ostream &out, const std::string &name, const std::vector<unsigned char> &stream)
{
    out << "static const unsigned char " << name << "[" << stream.size() << "] = {";
    for (size_t i = 0; i < stream.size(); ++i)
        out << (i % 20 ? "" : "\n    ") << static_cast<unsigned>(stream[i]) << ",";
    out << "\n};\n\n";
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
    uint64_t decodedTotal = 0;
    for (int i = 0; i < kFileCount; ++i) {
        const ProductFile &file = kProductFiles[i];
        const std::string path = argv[2 + i];
        const std::vector<unsigned char> data = ReadWhole(path);
        if (data.empty())
            Refuse(path, std::string("the ") + file.role + " is empty; a product file must hold at least one byte");
        const std::vector<unsigned char> stream = Compress(path, data);
        const std::string streamName = "kStream" + std::to_string(i);
        EmitStream(out, streamName, stream);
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
