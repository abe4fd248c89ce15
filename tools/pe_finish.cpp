// Host-side build tool: finishes the installer's executable as linked with
// cmake/vorn-setup.ld, in place.
//
//   pe_finish EXECUTABLE LINK_MAP
//
// That layout puts the import tables in .rdata and the base relocations and
// the zero-initialised variables after the resources in .rsrc; ld sets the
// import, resource and relocation directories only from sections of their
// own names, and writes the variables' zeros into the file. This tool reads
// where each part lies from the __vorn_* symbols of the link map, then
// - sets the three directories to exactly their parts, and takes back the
//   "relocations stripped" flag ld sets when no section is named .reloc;
// - leaves the zeros at the end of the last section out of the file (its
//   SizeOfRawData ends at the sector that holds the relocations' end; the
//   loader fills the rest of the section's memory with zeros);
// - computes the header's checksum again.
// It refuses, naming the rule, anything that is not that layout, so that a
// changed script or linker is noticed at build time and never ships.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Refuse(const std::string &what)
{
    std::fprintf(stderr, "pe_finish: %s\n", what.c_str());
    std::exit(1);
}

uint32_t Read32(const std::vector<unsigned char> &image, size_t at)
{
    if (at + 4 > image.size())
        Refuse("the file ends inside its headers");
    return image[at] | image[at + 1] << 8 | image[at + 2] << 16 | static_cast<uint32_t>(image[at + 3]) << 24;
}

uint16_t Read16(const std::vector<unsigned char> &image, size_t at)
{
    if (at + 2 > image.size())
        Refuse("the file ends inside its headers");
    return static_cast<uint16_t>(image[at] | image[at + 1] << 8);
}

void Write32(std::vector<unsigned char> &image, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        image[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// The PE checksum: the 16-bit words of the file (the checksum field counted
// as zero) added with end-around carry, plus the file's length.
uint32_t PeChecksum(const std::vector<unsigned char> &image, size_t checksumAt)
{
    uint64_t sum = 0;
    for (size_t at = 0; at < image.size(); at += 2) {
        if (at == checksumAt || at == checksumAt + 2)
            continue;
        uint32_t word = image[at];
        if (at + 1 < image.size())
            word |= image[at + 1] << 8;
        sum += word;
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint32_t>(sum + image.size());
}

// The __vorn_* symbols of an ld map: "  0x00409000   __vorn_resources_start = ."
std::map<std::string, uint32_t> MapSymbols(const std::string &path)
{
    std::ifstream in(path);
    if (!in)
        Refuse("cannot read the link map " + path);
    const std::regex assignment("^\\s+0x([0-9a-fA-F]+)\\s+(__vorn_[a-z_]+) = \\.");
    std::map<std::string, uint32_t> symbols;
    std::smatch match;
    for (std::string line; std::getline(in, line);)
        if (std::regex_search(line, match, assignment))
            symbols[match[2].str()] = static_cast<uint32_t>(std::stoul(match[1].str(), nullptr, 16));
    return symbols;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: pe_finish EXECUTABLE LINK_MAP\n");
        return 2;
    }
    const std::string path = argv[1];
    std::vector<unsigned char> image;
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            Refuse("cannot read " + path);
        image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::map<std::string, uint32_t> symbols = MapSymbols(argv[2]);
    auto symbol = [&](const char *name) {
        const auto found = symbols.find(name);
        if (found == symbols.end())
            Refuse(std::string("the link map has no ") + name + " (is the executable linked with cmake/vorn-setup.ld?)");
        return found->second;
    };

    if (Read16(image, 0) != 0x5A4D)
        Refuse(path + " is not an MZ executable");
    const size_t pe = Read32(image, 0x3C);
    if (Read32(image, pe) != 0x00004550 || Read16(image, pe + 4) != 0x014C)
        Refuse(path + " is not a PE file for i386");
    const size_t optional = pe + 24;
    if (Read16(image, optional) != 0x10B)
        Refuse(path + " has no PE32 optional header");
    const uint32_t imageBase = Read32(image, optional + 28);
    const uint32_t fileAlignment = Read32(image, optional + 36);
    const size_t checksumAt = optional + 64;
    const uint32_t directoryCount = Read32(image, optional + 92);
    const size_t directories = optional + 96;
    constexpr uint32_t kImport = 1, kResource = 2, kRelocation = 5;
    if (directoryCount <= kRelocation)
        Refuse(path + " has too few data directories");

    const uint16_t sectionCount = Read16(image, pe + 6);
    const size_t sections = optional + Read16(image, pe + 20);
    if (sectionCount == 0)
        Refuse(path + " has no sections");
    const size_t last = sections + 40u * (sectionCount - 1u);
    if (last + 40 > image.size() || std::string(reinterpret_cast<const char *>(&image[last]), 5) != ".rsrc")
        Refuse("the last section is not .rsrc");
    const uint32_t lastAddress = Read32(image, last + 12);
    const uint32_t lastRawSize = Read32(image, last + 16);
    const uint32_t lastRawAt = Read32(image, last + 20);
    // ld may stop writing the file where the last section's zeros begin.
    if (static_cast<uint64_t>(lastRawAt) + lastRawSize < image.size())
        Refuse("the file goes on after the last section's data");

    auto rva = [&](const char *name) {
        const uint32_t address = symbol(name);
        if (address < imageBase)
            Refuse(std::string(name) + " lies below the image base");
        return address - imageBase;
    };
    const uint32_t imports = rva("__vorn_imports_start"), importsEnd = rva("__vorn_imports_end");
    const uint32_t resources = rva("__vorn_resources_start"), resourcesEnd = rva("__vorn_resources_end");
    const uint32_t relocations = rva("__vorn_relocations_start"), relocationsEnd = rva("__vorn_relocations_end");
    const uint32_t zeros = rva("__vorn_zeros_start");
    if (resources != lastAddress)
        Refuse("the resources do not open the .rsrc section");
    if (!(imports < importsEnd && resources < resourcesEnd && resourcesEnd <= relocations &&
          relocations < relocationsEnd && relocationsEnd <= zeros))
        Refuse("the imports, resources, relocations and variables are not in the script's order");

    // The zeros' file bytes go; the sector that holds the relocations' end
    // stays whole (made whole with zeros where ld stopped short of it).
    const uint32_t kept = (zeros - lastAddress + fileAlignment - 1) / fileAlignment * fileAlignment;
    if (image.size() < static_cast<uint64_t>(lastRawAt) + (zeros - lastAddress))
        Refuse("the file ends before the relocations do");
    if (kept < lastRawSize) {
        for (size_t at = lastRawAt + kept; at < image.size(); ++at)
            if (image[at] != 0)
                Refuse("a byte after the relocations is not zero");
        image.resize(lastRawAt + kept, 0);
        Write32(image, last + 16, kept);
    } else if (image.size() != static_cast<uint64_t>(lastRawAt) + lastRawSize)
        Refuse("the file ends inside the last section's data");

    Write32(image, directories + 8 * kImport, imports);
    Write32(image, directories + 8 * kImport + 4, importsEnd - imports);
    Write32(image, directories + 8 * kResource, resources);
    Write32(image, directories + 8 * kResource + 4, resourcesEnd - resources);
    Write32(image, directories + 8 * kRelocation, relocations);
    Write32(image, directories + 8 * kRelocation + 4, relocationsEnd - relocations);
    // ld marks the relocations stripped when it made no section of that
    // name; they are there, and without them the image could not move.
    const size_t characteristics = pe + 22;
    image[characteristics] &= static_cast<unsigned char>(~0x01u);  // IMAGE_FILE_RELOCS_STRIPPED
    Write32(image, checksumAt, PeChecksum(image, checksumAt));

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!out.flush())
        Refuse("cannot write " + path);
    return 0;
}
