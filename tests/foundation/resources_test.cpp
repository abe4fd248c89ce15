// The resources of the built installer, read back from the executable:
// both dialog templates, the icon and the version information, exactly as the
// installer must carry them.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "resources/ids.h"
#include "support/driver.h"

namespace {

constexpr WORD kEnglishUs = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

// Predefined control classes, as atoms in a template.
constexpr WORD kButton = 0x0080;
constexpr WORD kEdit = 0x0081;
constexpr WORD kStatic = 0x0082;

struct Control {
    WORD classAtom;
    WORD id;
    std::string text;
    DWORD style;
    short x, y, cx, cy;
};

struct Dialog {
    DWORD style;
    DWORD exStyle;
    short x, y, cx, cy;
    std::string menu;       // "" = none
    std::string className;  // "" = the default dialog class
    std::string caption;
    WORD pointSize;
    std::string font;
    std::vector<Control> controls;
};

std::string Narrow(const std::wstring &wide)
{
    std::string text;
    for (wchar_t c : wide)
        text += c < 0x80 ? static_cast<char>(c) : '?';
    return text;
}

// Reads a classic DLGTEMPLATE (not DLGTEMPLATEEX) field by field.
class TemplateReader {
public:
    TemplateReader(const BYTE *data, DWORD size) : data_(data), size_(size) {}

    bool Failed() const { return failed_; }

    WORD Word()
    {
        if (at_ + 2 > size_) {
            failed_ = true;
            return 0;
        }
        WORD value;
        std::memcpy(&value, data_ + at_, 2);
        at_ += 2;
        return value;
    }
    DWORD Dword()
    {
        const DWORD low = Word();
        return low | static_cast<DWORD>(Word()) << 16;
    }
    short Short() { return static_cast<short>(Word()); }
    std::wstring String()
    {
        std::wstring text;
        while (WORD c = Word())
            text += static_cast<wchar_t>(c);
        return text;
    }
    // sz_Or_Ord: 0 = none, 0xFFFF + ordinal, or a string. Ordinals come back
    // as "#<number>".
    std::string NameOrOrdinal()
    {
        const WORD first = Word();
        if (first == 0)
            return std::string();
        if (first == 0xFFFF)
            return "#" + std::to_string(Word());
        at_ -= 2;
        return Narrow(String());
    }
    void AlignToDword() { at_ = (at_ + 3) & ~static_cast<DWORD>(3); }

private:
    const BYTE *data_;
    DWORD size_;
    DWORD at_ = 0;
    bool failed_ = false;
};

// A predefined control class is stored as its atom (0xFFFF, 0x0080..0x0082),
// as the classic resource compiler writes it; a class given by name, even
// "Button", is not the same template.
WORD ClassAtom(const std::string &name)
{
    if (name.size() > 1 && name[0] == '#')
        return static_cast<WORD>(std::stoi(name.substr(1)));
    return 0;
}

// `classNames` gets each control's class as stored: "#<atom>" or the name.
Dialog ParseDialog(const BYTE *data, DWORD size, std::vector<std::string> *classNames, std::string *error)
{
    TemplateReader in(data, size);
    Dialog dialog = {};
    dialog.style = in.Dword();
    dialog.exStyle = in.Dword();
    if (HIWORD(dialog.style) == 0xFFFF && LOWORD(dialog.style) == 1) {
        *error = "the template is a DLGTEMPLATEEX";
        return dialog;
    }
    const WORD count = in.Word();
    dialog.x = in.Short();
    dialog.y = in.Short();
    dialog.cx = in.Short();
    dialog.cy = in.Short();
    dialog.menu = in.NameOrOrdinal();
    dialog.className = in.NameOrOrdinal();
    dialog.caption = Narrow(in.String());
    if (dialog.style & DS_SETFONT) {
        dialog.pointSize = in.Word();
        dialog.font = Narrow(in.String());
    }
    for (WORD i = 0; i < count && !in.Failed(); ++i) {
        in.AlignToDword();
        Control control = {};
        control.style = in.Dword();
        const DWORD exStyle = in.Dword();
        if (exStyle)
            *error += "control " + std::to_string(i) + " has an extended style; ";
        control.x = in.Short();
        control.y = in.Short();
        control.cx = in.Short();
        control.cy = in.Short();
        control.id = in.Word();
        const std::string className = in.NameOrOrdinal();
        control.classAtom = ClassAtom(className);
        classNames->push_back(className);
        control.text = in.NameOrOrdinal();
        const WORD extra = in.Word();
        for (WORD skip = 0; skip < (extra + 1) / 2; ++skip)
            in.Word();
        dialog.controls.push_back(control);
    }
    if (in.Failed())
        *error += "the template ends early";
    return dialog;
}

class BuiltInstaller : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        module_ = LoadLibraryExA(vorn_test::SetupExePath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    }
    static void TearDownTestSuite()
    {
        if (module_)
            FreeLibrary(module_);
        module_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(nullptr, module_) << "cannot load " << vorn_test::SetupExePath() << " as data";
    }

    // The bytes of a resource in US English; empty if it is not there.
    static std::vector<BYTE> Resource(LPCSTR type, WORD id)
    {
        HRSRC found = FindResourceExA(module_, type, MAKEINTRESOURCEA(id), kEnglishUs);
        if (!found)
            return {};
        const BYTE *data = static_cast<const BYTE *>(LockResource(LoadResource(module_, found)));
        const DWORD size = SizeofResource(module_, found);
        return data ? std::vector<BYTE>(data, data + size) : std::vector<BYTE>();
    }

    static BOOL CALLBACK CollectLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR list)
    {
        reinterpret_cast<std::vector<WORD> *>(list)->push_back(language);
        return TRUE;
    }
    static std::vector<WORD> Languages(LPCSTR type, WORD id)
    {
        std::vector<WORD> languages;
        EnumResourceLanguagesA(module_, type, MAKEINTRESOURCEA(id), CollectLanguage,
                               reinterpret_cast<LONG_PTR>(&languages));
        return languages;
    }

    static BOOL CALLBACK CollectName(HMODULE, LPCSTR, LPSTR name, LONG_PTR list)
    {
        reinterpret_cast<std::vector<std::string> *>(list)->push_back(
            IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name)) : std::string(name));
        return TRUE;
    }
    static std::vector<std::string> Names(LPCSTR type)
    {
        std::vector<std::string> names;
        EnumResourceNamesA(module_, type, CollectName, reinterpret_cast<LONG_PTR>(&names));
        return names;
    }

    static HMODULE module_;
};

HMODULE BuiltInstaller::module_ = nullptr;

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

struct DialogCase {
    WORD id;
    Dialog expected;
};

std::vector<DialogCase> DialogCases()
{
    return {
        {IDD_INSTALL_DIR,
         {WS_CAPTION | WS_SYSMENU | DS_CENTER | DS_MODALFRAME | DS_SETFONT,
          0, 0, 0, 178, 61, "", "", "Vorn v2.9", 8, "MS Sans Serif",
          {
              {kStatic, 0xFFFF, vorn_test::kDirectoryLabelText, kChild | WS_GROUP | SS_LEFT, 7, 7, 116, 8},
              {kEdit, 1000, "", kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_LEFT, 7, 20, 164, 12},
              {kButton, IDOK, vorn_test::kOkText, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 7, 40, 50, 14},
              {kButton, IDCANCEL, vorn_test::kCancelText, kChild | WS_TABSTOP | BS_PUSHBUTTON, 65, 40, 50, 14},
              {kButton, 1001, vorn_test::kBrowseText, kChild | WS_TABSTOP | BS_PUSHBUTTON, 121, 40, 50, 14},
          }}},
        {IDD_FINISH,
         {WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER | DS_MODALFRAME | DS_SETFONT,
          0, 0, 0, 162, 82, "", "", "Vorn v2.9 installed", 8, "MS Sans Serif",
          {
              {kStatic, 0xFFFF, vorn_test::kFinishLabelText, kChild | WS_GROUP | SS_LEFT, 7, 9, 54, 8},
              {kButton, 1000, vorn_test::kStartMenuText, kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 21, 22,
               127, 10},
              {kButton, 1001, vorn_test::kDesktopText, kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 21, 34, 125,
               10},
              {kButton, 1002, vorn_test::kReadmeText, kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 21, 46, 79, 10},
              {kButton, IDOK, vorn_test::kOkText, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 55, 61, 50, 14},
          }}},
    };
}

std::string Hex(DWORD value)
{
    char text[16];
    wsprintfA(text, "0x%08lX", value);
    return text;
}

TEST_F(BuiltInstaller, DialogTemplatesAreExact)
{
    for (const DialogCase &c : DialogCases()) {
        SCOPED_TRACE("dialog " + std::to_string(c.id));
        EXPECT_EQ(std::vector<WORD>{kEnglishUs}, Languages(RT_DIALOG, c.id)) << "languages of the dialog";
        const std::vector<BYTE> bytes = Resource(RT_DIALOG, c.id);
        ASSERT_FALSE(bytes.empty()) << "no US English dialog template";
        std::string error;
        std::vector<std::string> classNames;
        const Dialog actual = ParseDialog(bytes.data(), static_cast<DWORD>(bytes.size()), &classNames, &error);
        ASSERT_EQ("", error);
        const Dialog &expected = c.expected;
        EXPECT_EQ(Hex(expected.style), Hex(actual.style)) << "dialog style";
        EXPECT_EQ(Hex(expected.exStyle), Hex(actual.exStyle)) << "dialog extended style";
        EXPECT_EQ(expected.x, actual.x);
        EXPECT_EQ(expected.y, actual.y);
        EXPECT_EQ(expected.cx, actual.cx);
        EXPECT_EQ(expected.cy, actual.cy);
        EXPECT_EQ(expected.menu, actual.menu);
        EXPECT_EQ(expected.className, actual.className);
        EXPECT_EQ(expected.caption, actual.caption);
        EXPECT_EQ(expected.pointSize, actual.pointSize);
        EXPECT_EQ(expected.font, actual.font);
        ASSERT_EQ(expected.controls.size(), actual.controls.size()) << "number of controls";
        for (size_t i = 0; i < expected.controls.size(); ++i) {
            const Control &want = expected.controls[i];
            const Control &got = actual.controls[i];
            SCOPED_TRACE("control " + std::to_string(i) + " \"" + want.text + "\"");
            EXPECT_EQ(want.classAtom, got.classAtom) << "class, stored as \"" << classNames[i] << "\"";
            EXPECT_EQ(want.id, got.id) << "id";
            EXPECT_EQ(want.text, got.text) << "text";
            EXPECT_EQ(Hex(want.style), Hex(got.style)) << "style";
            EXPECT_EQ(want.x, got.x) << "x";
            EXPECT_EQ(want.y, got.y) << "y";
            EXPECT_EQ(want.cx, got.cx) << "width";
            EXPECT_EQ(want.cy, got.cy) << "height";
        }
    }
}

#pragma pack(push, 2)
struct GroupIconHeader {
    WORD reserved;
    WORD type;
    WORD count;
};
struct GroupIconEntry {
    BYTE width;
    BYTE height;
    BYTE colorCount;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytesInResource;
    WORD id;
};
#pragma pack(pop)

// 16 and 32 pixels in 16 colours, as bitmaps every Windows reads; 24 and 48
// pixels in 32-bit colour for scaled screens, PNG-compressed (read from Vista
// on). Each image agrees with its directory entry.
TEST_F(BuiltInstaller, IconGroupIsTheOnlyOneWithItsFourImages)
{
    EXPECT_EQ(std::vector<std::string>{"#" + std::to_string(IDI_SETUP)}, Names(RT_GROUP_ICON))
        << "icon groups in the executable";
    EXPECT_EQ(std::vector<WORD>{kEnglishUs}, Languages(RT_GROUP_ICON, IDI_SETUP)) << "languages of the icon group";
    const std::vector<BYTE> group = Resource(RT_GROUP_ICON, IDI_SETUP);
    ASSERT_GE(group.size(), sizeof(GroupIconHeader));
    GroupIconHeader header;
    std::memcpy(&header, group.data(), sizeof header);
    EXPECT_EQ(0, header.reserved);
    EXPECT_EQ(1, header.type) << "1 = icon";

    const struct {
        BYTE size;
        BYTE colorCount;
        WORD bitCount;
        bool png;
    } images[] = {{48, 0, 32, true}, {32, 16, 4, false}, {24, 0, 32, true}, {16, 16, 4, false}};
    constexpr WORD kImages = sizeof images / sizeof images[0];
    ASSERT_EQ(kImages, header.count);
    ASSERT_EQ(sizeof header + kImages * sizeof(GroupIconEntry), group.size());
    for (WORD i = 0; i < kImages; ++i) {
        SCOPED_TRACE("image " + std::to_string(i) + ", " + std::to_string(images[i].size) + " pixels");
        GroupIconEntry entry;
        std::memcpy(&entry, group.data() + sizeof header + i * sizeof entry, sizeof entry);
        EXPECT_EQ(images[i].size, entry.width);
        EXPECT_EQ(images[i].size, entry.height);
        EXPECT_EQ(images[i].colorCount, entry.colorCount);
        EXPECT_EQ(1, entry.planes);
        EXPECT_EQ(images[i].bitCount, entry.bitCount);

        const std::vector<BYTE> image = Resource(RT_ICON, entry.id);
        ASSERT_EQ(entry.bytesInResource, image.size()) << "RT_ICON " << entry.id;
        if (images[i].png) {
            // The signature, then IHDR: width, height, bit depth 8, colour type 6 (RGBA).
            ASSERT_GE(image.size(), 8u + 8u + 13u);
            EXPECT_EQ(0, std::memcmp(image.data(), "\x89PNG\r\n\x1a\n", 8)) << "PNG signature";
            EXPECT_EQ(0, std::memcmp(image.data() + 12, "IHDR", 4));
            const BYTE *ihdr = image.data() + 16;
            EXPECT_EQ(images[i].size, (ihdr[0] << 24) | (ihdr[1] << 16) | (ihdr[2] << 8) | ihdr[3]) << "width";
            EXPECT_EQ(images[i].size, (ihdr[4] << 24) | (ihdr[5] << 16) | (ihdr[6] << 8) | ihdr[7]) << "height";
            EXPECT_EQ(8, ihdr[8]) << "bits per sample";
            EXPECT_EQ(6, ihdr[9]) << "colour type RGBA";
            // What the system makes of it: an icon of that size.
            HICON icon = CreateIconFromResourceEx(const_cast<BYTE *>(image.data()), static_cast<DWORD>(image.size()),
                                                  TRUE, 0x00030000, 0, 0, LR_DEFAULTCOLOR);
            ASSERT_NE(nullptr, icon) << "the image does not decode";
            ICONINFO info = {};
            ASSERT_TRUE(GetIconInfo(icon, &info));
            BITMAP bitmap = {};
            GetObjectA(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
            EXPECT_EQ(images[i].size, bitmap.bmWidth);
            if (info.hbmColor)
                DeleteObject(info.hbmColor);
            DeleteObject(info.hbmMask);
            DestroyIcon(icon);
        } else {
            ASSERT_GE(image.size(), sizeof(BITMAPINFOHEADER));
            BITMAPINFOHEADER bitmap;
            std::memcpy(&bitmap, image.data(), sizeof bitmap);
            EXPECT_EQ(images[i].size, bitmap.biWidth);
            EXPECT_EQ(2 * images[i].size, bitmap.biHeight) << "colour and mask";
            EXPECT_EQ(1, bitmap.biPlanes);
            EXPECT_EQ(4, bitmap.biBitCount);
        }
    }
}

// In Windows 98 mode the installer's file still shows its icon at the two
// sizes that system asks for, drawn from its 16-colour images: a probe of its
// own name, told it runs on Windows 98, extracts both icons and draws them.
TEST_F(BuiltInstaller, IconShowsInWindows98Mode)
{
    const std::string modeKey = "Software\\Wine\\AppDefaults\\icon_probe.exe";
    ASSERT_TRUE(vorn_test::TestRegWriteString(HKEY_CURRENT_USER, modeKey, "Version", "win98"));
    vorn_test::Process run;
    ASSERT_TRUE(run.Start(ICON_PROBE_EXE, "\"" + vorn_test::SetupExePath() + "\""));
    const DWORD result = run.WaitForExit();
    EXPECT_TRUE(vorn_test::TestRegDeleteTree(HKEY_CURRENT_USER, modeKey));
    const char *const meanings[] = {
        "shown at 32 and 16 pixels",
        "the probe was not told Windows 98",
        "no large or no small icon extracted",
        "an icon of the wrong size",
        "the 32-pixel icon does not show the arrow's green",
        "the 16-pixel icon does not show the arrow's green",
    };
    ASSERT_LT(result, sizeof meanings / sizeof meanings[0]) << "probe exit code " << result;
    EXPECT_EQ(0u, result) << meanings[result];
}

// The version information, read back the way Explorer's Details tab reads it:
// through version.dll, from the file on disk.
TEST_F(BuiltInstaller, VersionInformationNamesTheRelease)
{
    EXPECT_EQ(std::vector<std::string>{"#1"}, Names(RT_VERSION)) << "version resources in the executable";
    EXPECT_EQ(std::vector<WORD>{kEnglishUs}, Languages(RT_VERSION, 1)) << "languages of the version resource";

    const std::string path = vorn_test::SetupExePath();
    DWORD handle = 0xdeadbeef;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    ASSERT_NE(0u, size) << "no version information, error " << GetLastError();
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, block.data())) << "error " << GetLastError();

    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void **>(&fixed), &length));
    ASSERT_EQ(sizeof *fixed, length);
    EXPECT_EQ(Hex(VS_FFI_SIGNATURE), Hex(fixed->dwSignature));
    EXPECT_EQ(Hex(MAKELONG(9, 2)), Hex(fixed->dwFileVersionMS)) << "file version 2.9";
    EXPECT_EQ(Hex(0), Hex(fixed->dwFileVersionLS)) << "file version .0.0";
    EXPECT_EQ(Hex(MAKELONG(9, 2)), Hex(fixed->dwProductVersionMS)) << "product version 2.9";
    EXPECT_EQ(Hex(0), Hex(fixed->dwProductVersionLS)) << "product version .0.0";
    EXPECT_EQ(Hex(0), Hex(fixed->dwFileFlags & fixed->dwFileFlagsMask)) << "no debug, pre-release or patched flag";
    EXPECT_EQ(Hex(VOS__WINDOWS32), Hex(fixed->dwFileOS));
    EXPECT_EQ(Hex(VFT_APP), Hex(fixed->dwFileType));

    struct Translation {
        WORD language;
        WORD codePage;
    } *translations = nullptr;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void **>(&translations),
                               &length));
    ASSERT_EQ(sizeof *translations, length) << "one translation";
    EXPECT_EQ(kEnglishUs, translations->language);
    EXPECT_EQ(1200, translations->codePage) << "Unicode strings";

    // The file name the installer is built under, from the path the tests run it by.
    const std::string fileName = vorn_test::NameOf(path);
    const struct {
        const char *name;
        std::string value;
    } strings[] = {
        {"FileDescription", "Vorn 2.9 Setup"},
        {"FileVersion", "2.9.0.0"},
        {"ProductName", "Vorn"},
        {"ProductVersion", "2.9.0.0"},
        {"OriginalFilename", fileName},
        {"CompanyName", "Gorbel"},  // the vendor, as in the key SOFTWARE\Gorbel\Vorn
        {"LegalCopyright", "Copyright (C) Gorbel"},
    };
    for (const auto &want : strings) {
        SCOPED_TRACE(want.name);
        const std::string query = std::string("\\StringFileInfo\\040904B0\\") + want.name;
        char *value = nullptr;
        length = 0;
        ASSERT_TRUE(VerQueryValueA(block.data(), query.c_str(), reinterpret_cast<void **>(&value), &length))
            << "no such string";
        ASSERT_NE(nullptr, value);
        EXPECT_EQ(want.value, std::string(value));
    }
}

}  // namespace
