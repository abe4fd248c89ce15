// Shows the icon of the program named on its command line as Windows 98's
// shell would: the large (32-pixel) and small (16-pixel) icons extracted from
// the file, each drawn over white. The test runs it in Wine's Windows 98 mode
// and reads the exit code:
//   0 both icons drawn with the arrow's green where the picture has it
//   1 not told Windows 98
//   2 no large or no small icon
//   3 an icon of another size than asked for
//   4 the 32-pixel icon lacks the green
//   5 the 16-pixel icon lacks the green
#include <windows.h>
#include <shellapi.h>

namespace {

constexpr COLORREF kArrowGreen = RGB(0, 255, 0);

int IconWidth(HICON icon)
{
    ICONINFO info = {};
    if (!GetIconInfo(icon, &info))
        return 0;
    BITMAP bitmap = {};
    GetObjectA(info.hbmMask, sizeof bitmap, &bitmap);
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return bitmap.bmWidth;
}

// Draws `icon` at `size` pixels over white and reads the pixel at (x, y).
COLORREF PixelOfDrawnIcon(HICON icon, int size, int x, int y)
{
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP canvas = CreateCompatibleBitmap(screen, size, size);
    HGDIOBJ old = SelectObject(memory, canvas);
    RECT all = {0, 0, size, size};
    FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    DrawIconEx(memory, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
    const COLORREF pixel = GetPixel(memory, x, y);
    SelectObject(memory, old);
    DeleteObject(canvas);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixel;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    if (!(GetVersion() & 0x80000000u) || LOBYTE(GetVersion()) != 4 || HIBYTE(LOWORD(GetVersion())) != 10)
        return 1;
    int count = 0;
    LPWSTR *arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments || count < 2)
        return 2;
    HICON large = nullptr, small = nullptr;
    if (ExtractIconExW(arguments[1], 0, &large, &small, 1) == 0 || !large || !small)
        return 2;
    if (IconWidth(large) != 32 || IconWidth(small) != 16)
        return 3;
    // The arrow's shaft, green at both sizes (see tools/make_icon.py).
    if (PixelOfDrawnIcon(large, 32, 16, 5) != kArrowGreen)
        return 4;
    if (PixelOfDrawnIcon(small, 16, 8, 3) != kArrowGreen)
        return 5;
    return 0;
}
