// What the built installer declares to the system loader, read back from the
// executable: its manifest (administrator rights, today's common controls,
// the Windows versions it knows) and the PE header flags that make it a
// Windows 95 GUI program with DEP and ASLR.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "support/driver.h"

namespace {

using vorn_test::SetupExePath;

// ------------------------------------------------------------------ manifest

BOOL CALLBACK CollectName(HMODULE, LPCSTR, LPSTR name, LONG_PTR names)
{
    reinterpret_cast<std::vector<std::string> *>(names)->push_back(
        IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name)) : std::string(name));
    return TRUE;
}

BOOL CALLBACK CollectLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR languages)
{
    reinterpret_cast<std::vector<WORD> *>(languages)->push_back(language);
    return TRUE;
}

// The attributes of every element `<tag ...>` in `xml`, as one string each.
std::vector<std::string> Elements(const std::string &xml, const std::string &tag)
{
    std::vector<std::string> found;
    const std::regex element("<" + tag + "(\\s[^>]*)?/?>");
    for (std::sregex_iterator it(xml.begin(), xml.end(), element), end; it != end; ++it)
        found.push_back((*it)[1].str());
    return found;
}

// The value of attribute `name` in an element's attribute text; "" if absent.
std::string Attribute(const std::string &attributes, const std::string &name)
{
    std::smatch match;
    if (std::regex_search(attributes, match, std::regex("(^|\\s)" + name + "\\s*=\\s*\"([^\"]*)\"")))
        return match[2].str();
    return "";
}

class Manifest : public ::testing::Test {
protected:
    void SetUp() override
    {
        module_ = LoadLibraryExA(SetupExePath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(nullptr, module_) << "cannot load " << SetupExePath() << " as data";
    }
    void TearDown() override
    {
        if (module_)
            FreeLibrary(module_);
    }

    std::string Text()
    {
        const HRSRC found = FindResourceA(module_, MAKEINTRESOURCEA(1), RT_MANIFEST);
        if (!found)
            return "";
        const HGLOBAL loaded = LoadResource(module_, found);
        const char *bytes = static_cast<const char *>(LockResource(loaded));
        return bytes ? std::string(bytes, SizeofResource(module_, found)) : "";
    }

    HMODULE module_ = nullptr;
};

TEST_F(Manifest, IsTheOnlyOneWithIdOne)
{
    std::vector<std::string> names;
    EnumResourceNamesA(module_, RT_MANIFEST, CollectName, reinterpret_cast<LONG_PTR>(&names));
    EXPECT_EQ(std::vector<std::string>{"#1"}, names) << "an executable's manifest is resource 1, and only that one";
    std::vector<WORD> languages;
    EnumResourceLanguagesA(module_, RT_MANIFEST, MAKEINTRESOURCEA(1), CollectLanguage,
                           reinterpret_cast<LONG_PTR>(&languages));
    EXPECT_EQ(1u, languages.size()) << "one language of resource 1";
}

// A standard user may start it (for a per-user installation); a machine-wide
// run restarts itself elevated.
TEST_F(Manifest, RunsAsItsInvoker)
{
    const std::vector<std::string> levels = Elements(Text(), "requestedExecutionLevel");
    ASSERT_EQ(1u, levels.size()) << Text();
    EXPECT_EQ("asInvoker", Attribute(levels[0], "level"));
    EXPECT_EQ("false", Attribute(levels[0], "uiAccess"));
}

TEST_F(Manifest, DependsOnCommonControlsSix)
{
    const std::string text = Text();
    const std::regex dependency("<dependentAssembly>\\s*<assemblyIdentity(\\s[^>]*)/?>");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(text, match, dependency)) << text;
    const std::string identity = match[1].str();
    const struct {
        const char *attribute;
        const char *value;
    } expected[] = {
        {"type", "win32"},
        {"name", "Microsoft.Windows.Common-Controls"},
        {"version", "6.0.0.0"},
        {"processorArchitecture", "x86"},
        {"publicKeyToken", "6595b64144ccf1df"},
        {"language", "*"},
    };
    for (const auto &e : expected) {
        SCOPED_TRACE(e.attribute);
        EXPECT_EQ(e.value, Attribute(identity, e.attribute));
    }
}

TEST_F(Manifest, DeclaresEveryWindowsVersionFromVista)
{
    std::vector<std::string> declared;
    for (const std::string &os : Elements(Text(), "supportedOS"))
        declared.push_back(Attribute(os, "Id"));
    const struct {
        const char *system;
        const char *id;
    } expected[] = {
        {"Vista", "{e2011457-1546-43c5-a5fe-008deee3d3f0}"},
        {"7", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"},
        {"8", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"},
        {"8.1", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}"},
        {"10 and 11", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"},
    };
    for (const auto &e : expected) {
        SCOPED_TRACE(e.system);
        EXPECT_EQ(1, std::count(declared.begin(), declared.end(), std::string(e.id)));
    }
    EXPECT_EQ(sizeof expected / sizeof expected[0], declared.size()) << "no other entries";
}

// System-aware: the dialogs are laid out at the screen's scale instead of
// being stretched as a bitmap. Per-monitor awareness (dpiAwareness) would ask
// for WM_DPICHANGED handling that the dialogs do not have, so it must not be
// declared.
TEST_F(Manifest, DeclaresSystemDpiAwareness)
{
    const std::string text = Text();
    const std::regex setting("<application xmlns=\"urn:schemas-microsoft-com:asm\\.v3\">\\s*<windowsSettings>\\s*"
                             "<dpiAware(\\s[^>]*)>\\s*true\\s*</dpiAware>\\s*</windowsSettings>\\s*</application>");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(text, match, setting)) << text;
    EXPECT_EQ("http://schemas.microsoft.com/SMI/2005/WindowsSettings", Attribute(match[1].str(), "xmlns"));
    EXPECT_EQ(1u, Elements(text, "dpiAware").size());
    EXPECT_EQ(0u, Elements(text, "dpiAwareness").size()) << "per-monitor awareness declared";
    EXPECT_EQ(std::string::npos, text.find("<!--")) << "comments are left out of the carried manifest";
}

// The loader reads the manifest as UTF-8 XML: a byte-order mark or a stray
// byte before the declaration makes the executable refuse to start on
// Windows ("side-by-side configuration is incorrect").
TEST_F(Manifest, StartsWithTheXmlDeclaration)
{
    const std::string text = Text();
    EXPECT_EQ(0u, text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>", 0))
        << text.substr(0, 60);
    EXPECT_EQ(1u, Elements(text, "assembly").size());
    EXPECT_NE(std::string::npos, text.find("</assembly>"));
}

// ------------------------------------------------------------------ PE header

class PeHeader : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(vorn_test::ReadFileBytes(SetupExePath(), &image_)) << SetupExePath();
        ASSERT_GE(image_.size(), sizeof(IMAGE_DOS_HEADER));
        IMAGE_DOS_HEADER dos;
        std::memcpy(&dos, image_.data(), sizeof dos);
        ASSERT_EQ(IMAGE_DOS_SIGNATURE, dos.e_magic);
        ASSERT_GE(image_.size(), dos.e_lfanew + sizeof(IMAGE_NT_HEADERS32));
        std::memcpy(&nt_, image_.data() + dos.e_lfanew, sizeof nt_);
        ASSERT_EQ(static_cast<DWORD>(IMAGE_NT_SIGNATURE), nt_.Signature);
        ASSERT_EQ(IMAGE_NT_OPTIONAL_HDR32_MAGIC, nt_.OptionalHeader.Magic);
        const size_t sections = dos.e_lfanew + offsetof(IMAGE_NT_HEADERS32, OptionalHeader) +
                                nt_.FileHeader.SizeOfOptionalHeader;
        for (WORD i = 0; i < nt_.FileHeader.NumberOfSections; ++i) {
            IMAGE_SECTION_HEADER section;
            ASSERT_GE(image_.size(), sections + (i + 1) * sizeof section);
            std::memcpy(&section, image_.data() + sections + i * sizeof section, sizeof section);
            sections_.push_back(section);
        }
    }

    // The file bytes at `rva`, `size` of them; nullptr when they are not in a section's file data.
    const unsigned char *AtRva(DWORD rva, DWORD size) const
    {
        for (const IMAGE_SECTION_HEADER &s : sections_)
            if (rva >= s.VirtualAddress && rva + size <= s.VirtualAddress + s.SizeOfRawData &&
                s.PointerToRawData + (rva - s.VirtualAddress) + size <= image_.size())
                return image_.data() + s.PointerToRawData + (rva - s.VirtualAddress);
        return nullptr;
    }

    std::vector<unsigned char> image_;
    IMAGE_NT_HEADERS32 nt_ = {};
    std::vector<IMAGE_SECTION_HEADER> sections_;
};

// Fixed fields: a 32-bit GUI program that Windows 95 (version 4.0) loads,
// the same bytes from every build (no time stamp).
TEST_F(PeHeader, FixedFields)
{
    const IMAGE_OPTIONAL_HEADER32 &optional = nt_.OptionalHeader;
    const struct {
        const char *field;
        DWORD actual;
        DWORD expected;
    } fields[] = {
        {"Machine", nt_.FileHeader.Machine, IMAGE_FILE_MACHINE_I386},
        {"TimeDateStamp", nt_.FileHeader.TimeDateStamp, 0},
        {"Subsystem", optional.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI},
        {"MajorSubsystemVersion", optional.MajorSubsystemVersion, 4},
        {"MinorSubsystemVersion", optional.MinorSubsystemVersion, 0},
        {"MajorOperatingSystemVersion", optional.MajorOperatingSystemVersion, 4},
        {"MinorOperatingSystemVersion", optional.MinorOperatingSystemVersion, 0},
    };
    for (const auto &f : fields) {
        SCOPED_TRACE(f.field);
        EXPECT_EQ(f.expected, f.actual);
    }
}

// Flags that must be set (DEP, ASLR, an executable) and ones that must not
// (relocations stripped, which would keep ASLR from moving it; a DLL).
TEST_F(PeHeader, Flags)
{
    const struct {
        const char *flag;
        DWORD field;
        DWORD bit;
        bool set;
    } flags[] = {
        {"NX_COMPAT", nt_.OptionalHeader.DllCharacteristics, IMAGE_DLLCHARACTERISTICS_NX_COMPAT, true},
        {"DYNAMIC_BASE", nt_.OptionalHeader.DllCharacteristics, IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE, true},
        {"EXECUTABLE_IMAGE", nt_.FileHeader.Characteristics, IMAGE_FILE_EXECUTABLE_IMAGE, true},
        {"32BIT_MACHINE", nt_.FileHeader.Characteristics, IMAGE_FILE_32BIT_MACHINE, true},
        {"RELOCS_STRIPPED", nt_.FileHeader.Characteristics, IMAGE_FILE_RELOCS_STRIPPED, false},
        {"DLL", nt_.FileHeader.Characteristics, IMAGE_FILE_DLL, false},
    };
    for (const auto &f : flags) {
        SCOPED_TRACE(f.flag);
        EXPECT_EQ(f.set, (f.field & f.bit) != 0) << std::hex << "field 0x" << f.field;
    }
}

// The relocations are kept and well formed: blocks that fill the directory
// exactly, each with 32-bit fixups inside the image.
TEST_F(PeHeader, RelocationsArePresentAndWellFormed)
{
    ASSERT_LT(static_cast<DWORD>(IMAGE_DIRECTORY_ENTRY_BASERELOC), nt_.OptionalHeader.NumberOfRvaAndSizes);
    const IMAGE_DATA_DIRECTORY directory = nt_.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_BASERELOC];
    ASSERT_NE(0u, directory.VirtualAddress);
    ASSERT_NE(0u, directory.Size);
    const unsigned char *data = AtRva(directory.VirtualAddress, directory.Size);
    ASSERT_NE(nullptr, data) << "the relocation directory lies outside the file's sections";

    DWORD offset = 0;
    int fixups = 0;
    while (offset < directory.Size) {
        IMAGE_BASE_RELOCATION block;
        ASSERT_LE(offset + sizeof block, directory.Size) << "truncated block at " << offset;
        std::memcpy(&block, data + offset, sizeof block);
        ASSERT_GE(block.SizeOfBlock, sizeof block) << "block at " << offset;
        ASSERT_EQ(0u, block.SizeOfBlock % 2) << "block at " << offset;
        ASSERT_LE(offset + block.SizeOfBlock, directory.Size) << "block at " << offset;
        for (DWORD at = sizeof block; at < block.SizeOfBlock; at += 2) {
            WORD entry;
            std::memcpy(&entry, data + offset + at, 2);
            const int type = entry >> 12;
            ASSERT_TRUE(type == IMAGE_REL_BASED_HIGHLOW || type == IMAGE_REL_BASED_ABSOLUTE)
                << "type " << type << " in block at " << offset;
            if (type == IMAGE_REL_BASED_HIGHLOW) {
                EXPECT_LE(block.VirtualAddress + (entry & 0xFFF) + 4, nt_.OptionalHeader.SizeOfImage);
                ++fixups;
            }
        }
        offset += block.SizeOfBlock;
    }
    EXPECT_GT(fixups, 0);
}

}  // namespace
