#include "support/message_box.h"

#include <algorithm>
#include <cstdlib>

#include "support/poll.h"
#include "support/processes.h"

namespace vorn_test {

// ------------------------------------------------------------ message boxes

const char *ToString(BoxIcon icon)
{
    switch (icon) {
    case BoxIcon::None: return "no icon";
    case BoxIcon::Error: return "error icon";
    case BoxIcon::Warning: return "warning icon";
    case BoxIcon::Information: return "information icon";
    case BoxIcon::Question: return "question icon";
    case BoxIcon::Other: return "unknown icon";
    }
    return "?";
}

bool MessageBoxContent::Has(int id) const
{
    return std::any_of(buttons.begin(), buttons.end(), [id](const BoxButton &b) { return b.id == id; });
}

std::vector<int> MessageBoxContent::ButtonIds() const
{
    std::vector<int> ids;
    for (const BoxButton &button : buttons)
        ids.push_back(button.id);
    return ids;
}

MessageBoxContent ReadMessageBox(HWND box)
{
    MessageBoxContent content;
    content.caption = WindowText(box);
    content.text = ControlText(box, kIdBoxText);
    static const int kButtonIds[] = {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO, IDHELP,
                                     IDTRYAGAIN, IDCONTINUE};
    for (int id : kButtonIds) {
        HWND button = Control(box, id);
        // Wine's box template has every button; those not asked for are hidden.
        if (button && IsWindowVisible(button))
            content.buttons.push_back({id, WindowText(button)});
    }
    return content;
}

namespace {

// 32-bit top-down pixels of a width x height area.
struct Pixels {
    int width = 0, height = 0;
    std::vector<DWORD> data;
};

// Copies what the screen shows in `area` (screen coordinates).
Pixels CaptureScreen(const RECT &area)
{
    Pixels pixels;
    pixels.width = area.right - area.left;
    pixels.height = area.bottom - area.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = pixels.width;
    info.bmiHeader.biHeight = -pixels.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, pixels.width, pixels.height, screen, area.left, area.top, SRCCOPY);
    GdiFlush();
    const DWORD *first = static_cast<const DWORD *>(bits);
    pixels.data.assign(first, first + pixels.width * pixels.height);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

// `icon` drawn over `background` at the given size, as an icon static draws it.
Pixels RenderIcon(HICON icon, int width, int height, DWORD background)
{
    Pixels pixels;
    pixels.width = width;
    pixels.height = height;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    DWORD *first = static_cast<DWORD *>(bits);
    std::fill(first, first + width * height, background);
    DrawIconEx(memory, 0, 0, icon, width, height, 0, nullptr, DI_NORMAL);
    GdiFlush();
    pixels.data.assign(first, first + width * height);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

// Share of pixels that differ visibly, 0..1.
double Difference(const Pixels &a, const Pixels &b)
{
    if (a.data.size() != b.data.size() || a.data.empty())
        return 1.0;
    size_t differing = 0;
    for (size_t i = 0; i < a.data.size(); ++i) {
        for (int shift = 0; shift < 24; shift += 8) {
            const int x = static_cast<int>((a.data[i] >> shift) & 0xFF);
            const int y = static_cast<int>((b.data[i] >> shift) & 0xFF);
            if (std::abs(x - y) > 24) {
                ++differing;
                break;
            }
        }
    }
    return static_cast<double>(differing) / static_cast<double>(a.data.size());
}

}  // namespace

BoxIcon MessageBoxIcon(HWND box)
{
    HWND iconStatic = Control(box, kIdBoxIcon);
    if (!iconStatic || !IsWindowVisible(iconStatic))
        return BoxIcon::None;
    RECT area;
    GetClientRect(iconStatic, &area);
    MapWindowPoints(iconStatic, nullptr, reinterpret_cast<POINT *>(&area), 2);
    if (area.right <= area.left || area.bottom <= area.top)
        return BoxIcon::None;

    struct Candidate {
        BoxIcon kind;
        LPCSTR id;
    };
    static const Candidate kCandidates[] = {{BoxIcon::Error, IDI_HAND},
                                            {BoxIcon::Warning, IDI_EXCLAMATION},
                                            {BoxIcon::Information, IDI_ASTERISK},
                                            {BoxIcon::Question, IDI_QUESTION}};
    // The box may not be painted yet: look again until an icon matches.
    BoxIcon found = BoxIcon::Other;
    PollUntil(
        [&] {
            const Pixels shown = CaptureScreen(area);
            // The icons leave their corners transparent: that pixel is the background.
            const DWORD background = shown.data.empty() ? 0 : shown.data[0];
            for (const Candidate &candidate : kCandidates) {
                const Pixels expected = RenderIcon(LoadIconA(nullptr, candidate.id), shown.width, shown.height,
                                                   background);
                if (Difference(shown, expected) < 0.03) {
                    found = candidate.kind;
                    return true;
                }
            }
            return false;
        },
        3000);
    return found;
}

std::string SystemText(DWORD code)
{
    char *text = nullptr;
    if (!FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                        nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char *>(&text), 0,
                        nullptr))
        return "Windows error " + std::to_string(code) + " (no description available).";
    std::string result = text;
    LocalFree(text);
    return result;
}

void ExpectBox(HWND box, const std::string &caption, const std::string &text, const std::vector<int> &buttons,
               BoxIcon icon)
{
    const MessageBoxContent content = ReadMessageBox(box);
    EXPECT_EQ(caption, content.caption);
    EXPECT_EQ(text, content.text);
    std::vector<int> expected = buttons;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, content.ButtonIds());
    EXPECT_STREQ(ToString(icon), ToString(MessageBoxIcon(box)));
}

bool Answer(HWND box, int button)
{
    ClickButton(box, button);
    return WaitForWindowGone(box);
}

}  // namespace vorn_test
