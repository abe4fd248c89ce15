/*
 * Test helpers that drive the installer as a separate process and check what it leaves behind.
 * Process starts, waits for and kills the program; the window helpers find its dialogs by process
 * id and caption and act on their controls through posted or time-limited messages. Message-box
 * reading compares the shown icon pixel by pixel with the stock system icons. File, time-stamp and
 * registry helpers compare results with the product files and with stored times, and clear earlier
 * installs. InstallerRun goes through the dialogs in a fixed order: directory dialog, optional
 * "exists" question, terms, finish dialog, then exit.
 */
#include "support/driver.h"

#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#ifndef VORN_SETUP_EXE
#error "VORN_SETUP_EXE (Windows path of the installer) must be defined by the build"
#endif
#ifndef VORN_PRODUCT_DIR
#error "VORN_PRODUCT_DIR (Windows path of the product files) must be defined by the build"
#endif

namespace vorn_test {

// Expected product files. Only the names are read below: they are used to build paths and to
// compare copies byte for byte.
const ProductFile kProductFiles[5] = {
    {"VornGui.exe", 89600}, {"vorn_vn.dll", 32256}, {"vorn_pak.dll", 4096},
    {"VornShlx.dll", 6656}, {"VornGui.txt", 18602},
};

// Wall-clock times by file name. ExpectedStamp turns them into the UTC last-write time that an
// installed copy should carry.
const StoredTime kStoredTimes[5] = {
    {"VornGui.exe", 2003, 5, 6, 0, 30, 20},   {"vorn_vn.dll", 2003, 1, 19, 2, 13, 52},
    {"vorn_pak.dll", 2003, 1, 19, 2, 13, 52}, {"VornShlx.dll", 2003, 1, 9, 23, 29, 24},
    {"VornGui.txt", 2003, 5, 6, 2, 58, 12},
};

// Copies the stored fields into a SYSTEMTIME. The day of week and the milliseconds stay zero,
// which SystemTimeToFileTime accepts.
SYSTEMTIME StoredTime::Local() const
{
    SYSTEMTIME local = {};
    local.wYear = year;
    local.wMonth = month;
    local.wDay = day;
    local.wHour = hour;
    local.wMinute = minute;
    local.wSecond = second;
    return local;
}

namespace {

// Pause between two looks in every polling loop below.
constexpr DWORD kPollMs = 50;
// Longest wait for a window to answer a sent message. SMTO_ABORTIFHUNG returns sooner if the
// window's thread is seen as hung.
constexpr UINT kMessageTimeoutMs = 5000;

// Formats a value as upper-case hex with a 0x prefix, so 0xBD prints as "0xBD". 16 characters hold
// any 32-bit value.
std::string Hex(DWORD value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%lX", static_cast<unsigned long>(value));
    return text;
}

// Milliseconds since `start`, wrap-safe.
DWORD Since(DWORD start) { return GetTickCount() - start; }

}  // namespace

// VORN_SETUP_EXE and VORN_PRODUCT_DIR come from the build; the #error checks above stop
// compilation when either is missing.
std::string SetupExePath() { return VORN_SETUP_EXE; }

// Path of a product file under VORN_PRODUCT_DIR; for example "VornGui.exe" becomes that directory
// plus "\VornGui.exe".
std::string ProductFilePath(const std::string &name) { return JoinPath(VORN_PRODUCT_DIR, name); }

// Joins with exactly one backslash: "C:\dir" and "a" give "C:\dir\a", and "C:\" and "a" give
// "C:\a". Passing an empty name yields the directory with a trailing backslash.
std::string JoinPath(const std::string &directory, const std::string &name)
{
    // An empty directory would otherwise give "\name", a path at the root of the current drive.
    if (directory.empty())
        return name;
    // The last character, not the last byte: in a two-byte code page a
    // character may end in 0x5C.
    const char *last = CharPrevA(directory.c_str(), directory.c_str() + directory.size());
    // The backslash only counts when it is a single-byte character that ends the string; a trail
    // byte of a double-byte character fails this test.
    if (*last == '\\' && last + 1 == directory.c_str() + directory.size())
        return directory + name;
    return directory + "\\" + name;
}

// ------------------------------------------------------------------ Process

Process::~Process()
{
    // A child still running when its Process goes out of scope is terminated first, so a failed
    // test leaves no installer behind.
    Kill();
    if (handle_)
        CloseHandle(handle_);
}

::testing::AssertionResult Process::Start(const std::string &exe, const std::string &arguments,
                                          const std::string &workingDirectory)
{
    // One Process object holds at most one child; it is never restarted.
    if (handle_)
        return ::testing::AssertionFailure() << "Process::Start called twice";
    // The program is quoted so that a path with spaces stays one argument in the command line.
    std::string commandLine = "\"" + exe + "\"";
    if (!arguments.empty())
        commandLine += " " + arguments;
    // CreateProcessA may write into its command-line argument, so it gets a writable,
    // NUL-terminated copy instead of the string's buffer.
    std::vector<char> mutableLine(commandLine.begin(), commandLine.end());
    mutableLine.push_back('\0');

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    // The child inherits no handles, gets the default environment, and starts in the caller's
    // current directory when workingDirectory is empty.
    if (!CreateProcessA(exe.c_str(), mutableLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        workingDirectory.empty() ? nullptr : workingDirectory.c_str(), &startup, &info))
        return ::testing::AssertionFailure() << "cannot start " << commandLine << " in '" << workingDirectory
                                             << "': error " << GetLastError();
    // Only the process handle is needed, for waits and the exit code, so the thread handle is
    // closed at once.
    CloseHandle(info.hThread);
    handle_ = info.hProcess;
    id_ = info.dwProcessId;
    return ::testing::AssertionSuccess();
}

// A zero-timeout wait: WAIT_TIMEOUT means the child has not ended yet. Without a handle the answer
// is false.
bool Process::IsRunning() const { return handle_ && WaitForSingleObject(handle_, 0) == WAIT_TIMEOUT; }

// Returns the child's exit code. On every failure it records a test failure and returns ~0u, which
// callers compare against 0.
DWORD Process::WaitForExit(DWORD timeoutMs)
{
    if (!handle_) {
        ADD_FAILURE() << "WaitForExit: the process was never started";
        return ~0u;
    }
    // On a timeout the child's visible windows are listed, to show which dialog it stopped at, and
    // then the child is killed.
    if (WaitForSingleObject(handle_, timeoutMs) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "process " << id_ << " still runs after " << timeoutMs << " ms; its windows:\n"
                      << DescribeWindowsOf(id_);
        Kill();
        return ~0u;
    }
    // Keeps ~0u if GetExitCodeProcess fails.
    DWORD code = ~0u;
    GetExitCodeProcess(handle_, &code);
    return code;
}

// Safe to call more than once and on a child that never started, since IsRunning is false in both
// cases.
void Process::Kill()
{
    if (!IsRunning())
        return;
    // 0xDEAD is the exit code a killed child reports. The wait after it lets the process finish
    // ending before its files are touched or its handle closed.
    TerminateProcess(handle_, 0xDEAD);
    WaitForSingleObject(handle_, 10000);
}

// ------------------------------------------------------------------ windows

namespace {

// State that FindWindows passes through EnumWindows' LPARAM to CollectWindow.
struct WindowSearch {
    // Process whose top-level windows are wanted.
    DWORD pid;
    const std::vector<std::string> *captions;  // nullptr: every visible window
    // A window to skip, for example a dialog already handled that may still be visible; null skips
    // nothing.
    HWND exclude;
    // Matches in the order EnumWindows reports them.
    std::vector<HWND> found;
};

// Always returns TRUE, so the enumeration covers every top-level window and never stops early.
BOOL CALLBACK CollectWindow(HWND window, LPARAM parameter)
{
    auto *search = reinterpret_cast<WindowSearch *>(parameter);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    // Windows of other processes, the excluded window and hidden windows are all skipped.
    if (pid != search->pid || window == search->exclude || !IsWindowVisible(window))
        return TRUE;
    // Captions must match exactly and in full. Text longer than 511 characters is cut off and so
    // never matches.
    if (search->captions) {
        char text[512] = {};
        GetWindowTextA(window, text, sizeof text);
        if (std::find(search->captions->begin(), search->captions->end(), text) == search->captions->end())
            return TRUE;
    }
    search->found.push_back(window);
    return TRUE;
}

// Top-level visible windows of `pid`, filtered by caption when `captions` is not null.
std::vector<HWND> FindWindows(DWORD pid, const std::vector<std::string> *captions, HWND exclude)
{
    WindowSearch search = {pid, captions, exclude, {}};
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The exit code if process `pid` has ended, for a quick, clear failure.
bool HasEnded(HANDLE process, DWORD *exitCode)
{
    // False both for a null handle (OpenProcess failed) and for a process still running.
    if (!process || WaitForSingleObject(process, 0) != WAIT_OBJECT_0)
        return false;
    // The exit code is only read after the process is known to have ended, so it is never
    // STILL_ACTIVE.
    GetExitCodeProcess(process, exitCode);
    return true;
}

// WaitForWindow and WaitForAnyWindow: the first window of `pid` captioned one of `captions` (other than `exclude`)
// that answers a message.
HWND WaitForCaptions(DWORD pid, const std::vector<std::string> &captions, HWND exclude, DWORD timeoutMs,
                     std::string *which)
{
    // Opened only to notice an early exit; when this fails, the loop simply waits out the timeout.
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid);
    const DWORD start = GetTickCount();
    HWND result = nullptr;
    DWORD exitCode = 0;
    bool ended = false;
    // Each pass searches first and checks the time second, so even a zero timeout gets one search.
    for (;;) {
        // Windows are tried in enumeration order; the first one that answers WM_NULL in time and
        // is still visible wins.
        for (HWND window : FindWindows(pid, &captions, exclude)) {
            DWORD_PTR answer;
            // Returns once the window's thread pumps messages again, i.e. after WM_INITDIALOG.
            if (SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs, &answer) &&
                IsWindowVisible(window)) {
                result = window;
                break;
            }
        }
        // A window that appears and ends the process in the same pass still counts as found,
        // because `result` is checked before HasEnded.
        if (result || Since(start) >= timeoutMs)
            break;
        // A process that has ended cannot open the window, so the wait stops without using up the
        // rest of the timeout.
        if (HasEnded(process, &exitCode)) {
            ended = true;
            break;
        }
        Sleep(kPollMs);
    }
    // A null handle means OpenProcess failed; there is nothing to close.
    if (process)
        CloseHandle(process);
    // Builds the list of wanted captions for messages, for example {"Setup", "Error"} gives
    // "Setup" or "Error" with each in double quotes.
    std::string wanted;
    for (const std::string &caption : captions)
        wanted += std::string(wanted.empty() ? "\"" : " or \"") + caption + "\"";
    // At most one failure is recorded: an early exit takes precedence over a plain timeout.
    if (ended)
        ADD_FAILURE() << "process " << pid << " ended (exit code " << exitCode << ") while waiting for window "
                      << wanted;
    else if (!result)
        ADD_FAILURE() << "no window " << wanted << " of process " << pid << " within " << timeoutMs
                      << " ms; its visible windows:\n"
                      << DescribeWindowsOf(pid);
    // The caption of the matched window, so callers of WaitForAnyWindow know which one appeared.
    if (result && which) {
        char text[512] = {};
        GetWindowTextA(result, text, sizeof text);
        *which = text;
    }
    return result;
}

}  // namespace

// Records a failure and returns null when the window does not appear in time.
HWND WaitForWindow(DWORD pid, const std::string &caption, DWORD timeoutMs, HWND exclude)
{
    return WaitForCaptions(pid, {caption}, exclude, timeoutMs, nullptr);
}

// Unlike WaitForWindow, nothing is excluded.
HWND WaitForAnyWindow(DWORD pid, const std::vector<std::string> &captions, std::string *which, DWORD timeoutMs)
{
    return WaitForCaptions(pid, captions, nullptr, timeoutMs, which);
}

// A window counts as gone once it is destroyed or hidden. Returns false, with a recorded failure,
// after timeoutMs.
bool WaitForWindowGone(HWND window, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    // IsWindow comes first because a destroyed handle may be reused; IsWindowVisible then catches
    // dialogs that hide before they are destroyed.
    while (IsWindow(window) && IsWindowVisible(window)) {
        if (Since(start) >= timeoutMs) {
            ADD_FAILURE() << "window \"" << WindowText(window) << "\" is still there after " << timeoutMs << " ms";
            return false;
        }
        Sleep(kPollMs);
    }
    return true;
}

// Every visible top-level window of `pid`, with no caption filter.
std::vector<HWND> VisibleWindowsOf(DWORD pid) { return FindWindows(pid, nullptr, nullptr); }

// One line per visible window: its caption, its class and, where it has a kIdBoxText child, that
// text. For example: "Error" (#32770): cannot write. When there are no windows the result is "
// (none)".
std::string DescribeWindowsOf(DWORD pid)
{
    std::string lines;
    for (HWND window : VisibleWindowsOf(pid)) {
        lines += "  \"" + WindowText(window) + "\" (" + WindowClass(window) + ")";
        // kIdBoxText is the message-box text control, so message boxes show their text in the
        // list.
        if (HWND text = GetDlgItem(window, kIdBoxText))
            lines += ": " + WindowText(text);
        lines += "\n";
    }
    return lines.empty() ? "  (none)\n" : lines;
}

// Reads text by message rather than GetWindowTextA, so the text of controls in another process can
// be read too. A hung or failing window gives an empty string.
std::string WindowText(HWND window)
{
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutA(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs, &length))
        return std::string();
    // One extra character for the terminating NUL that WM_GETTEXT writes.
    std::vector<char> text(length + 1);
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutA(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                             SMTO_ABORTIFHUNG, kMessageTimeoutMs, &copied))
        return std::string();
    // Limited to both the reported copy count and the first length, in case the text changed
    // between the two messages.
    return std::string(text.data(), std::min<size_t>(copied, length));
}

// Names are cut off at 255 characters; on failure the result is an empty string.
std::string WindowClass(HWND window)
{
    char name[256] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

// Null when the dialog has no child with this id.
HWND Control(HWND dialog, int id) { return GetDlgItem(dialog, id); }

// Empty both for a missing control and for one without text.
std::string ControlText(HWND dialog, int id)
{
    HWND control = Control(dialog, id);
    return control ? WindowText(control) : std::string();
}

// False for a missing control, for a timeout, and for BST_INDETERMINATE.
bool IsChecked(HWND dialog, int id)
{
    DWORD_PTR state = 0;
    HWND control = Control(dialog, id);
    return control &&
           SendMessageTimeoutA(control, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs, &state) &&
           state == BST_CHECKED;
}

// A missing control counts as disabled.
bool IsControlEnabled(HWND dialog, int id)
{
    HWND control = Control(dialog, id);
    return control && IsWindowEnabled(control);
}

// Sent, not posted, so the text is already set when the call returns and ControlText can read it
// back at once.
void SetControlText(HWND dialog, int id, const std::string &text)
{
    DWORD_PTR result;
    SendMessageTimeoutA(Control(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                        SMTO_ABORTIFHUNG, kMessageTimeoutMs, &result);
}

// Returns whether the box ends up in the wanted state; a missing control gives false.
bool SetChecked(HWND dialog, int id, bool checked)
{
    HWND control = Control(dialog, id);
    if (!control)
        return false;
    // BM_CLICK toggles, so it is only sent when the state differs from the wanted one.
    if (IsChecked(dialog, id) != checked) {
        // A check box opens nothing, so the click may be sent and is done when it returns.
        DWORD_PTR result;
        SendMessageTimeoutA(control, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs, &result);
    }
    // Read back, because a disabled box or a handler in the program can leave the state unchanged.
    return IsChecked(dialog, id) == checked;
}

// Posted, not sent: a button that opens a modal box would make a sent BM_CLICK block until that
// box closed. Callers therefore wait for the dialog that follows, or for this one to go.
void ClickButton(HWND dialog, int id) { PostMessageA(Control(dialog, id), BM_CLICK, 0, 0); }

// Posts WM_KEYDOWN and WM_KEYUP straight to `window`, with no real keyboard input, so the result
// does not depend on focus or on the foreground window.
void PressEnter(HWND window)
{
    // The scan code goes into bits 16 to 23 of lParam; bit 0 holds a repeat count of 1.
    const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyA(VK_RETURN, 0)) << 16;
    PostMessageA(window, WM_KEYDOWN, VK_RETURN, 1 | scan);
    // 0xC0000000 sets the previous-state and transition bits that every key-up carries.
    PostMessageA(window, WM_KEYUP, VK_RETURN, 1 | scan | 0xC0000000);
}

// Same as PressEnter, but with no scan code; the key-up again sets the two top bits.
void PressEscape(HWND window)
{
    PostMessageA(window, WM_KEYDOWN, VK_ESCAPE, 1);
    PostMessageA(window, WM_KEYUP, VK_ESCAPE, 0xC0000001);
}

// The same command as clicking the title-bar close box, posted to the window.
void PressCloseBox(HWND window) { PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0); }

// Posted as system keys, the way Alt+F4 reaches a window.
void PressAltF4(HWND window)
{
    const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyA(VK_F4, 0)) << 16;
    // 0x20000000 is the context bit, which says Alt is held down.
    PostMessageA(window, WM_SYSKEYDOWN, VK_F4, 1 | scan | 0x20000000);
    PostMessageA(window, WM_SYSKEYUP, VK_F4, 1 | scan | 0x20000000 | 0xC0000000);
}

// ------------------------------------------------------------ message boxes

const char *ToString(BoxIcon icon)
{
    // Text for failure messages.
    switch (icon) {
    case BoxIcon::None: return "no icon";
    case BoxIcon::Error: return "error icon";
    case BoxIcon::Warning: return "warning icon";
    case BoxIcon::Information: return "information icon";
    case BoxIcon::Question: return "question icon";
    case BoxIcon::Other: return "unknown icon";
    }
    // Only reached for a value outside the enumerators.
    return "?";
}

// True when a visible button with this id was read.
bool MessageBoxContent::Has(int id) const
{
    return std::any_of(buttons.begin(), buttons.end(), [id](const BoxButton &b) { return b.id == id; });
}

// Ids in the order of kButtonIds in ReadMessageBox, which lets tests compare with a fixed list.
std::vector<int> MessageBoxContent::ButtonIds() const
{
    std::vector<int> ids;
    for (const BoxButton &button : buttons)
        ids.push_back(button.id);
    return ids;
}

// Reads the caption, text and visible buttons of a message box by window messages.
MessageBoxContent ReadMessageBox(HWND box)
{
    MessageBoxContent content;
    content.caption = WindowText(box);
    content.text = ControlText(box, kIdBoxText);
    // The standard message-box button ids. Each is looked up separately, and this list fixes the
    // order of `buttons`.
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
    // Sizes in pixels; `data` holds width times height values, row by row from the top.
    int width = 0, height = 0;
    std::vector<DWORD> data;
};

// Copies what the screen shows in `area` (screen coordinates).
Pixels CaptureScreen(const RECT &area)
{
    // `area` must not be empty; MessageBoxIcon checks this before calling.
    Pixels pixels;
    pixels.width = area.right - area.left;
    pixels.height = area.bottom - area.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = pixels.width;
    // A negative height asks for a top-down DIB, so row 0 of `data` is the top row of the area.
    info.bmiHeader.biHeight = -pixels.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, pixels.width, pixels.height, screen, area.left, area.top, SRCCOPY);
    // Makes sure the BitBlt has finished before the section's bits are read directly.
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
    // Same layout as CaptureScreen, so the two can be compared pixel by pixel.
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
    // The background is filled in first so that the icon's transparent pixels look as they do on
    // screen.
    std::fill(first, first + width * height, background);
    // DI_NORMAL draws with the icon's mask, stretched to width x height like the icon control it
    // is compared with.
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
    // Different sizes and empty images count as wholly different.
    if (a.data.size() != b.data.size() || a.data.empty())
        return 1.0;
    size_t differing = 0;
    for (size_t i = 0; i < a.data.size(); ++i) {
        // The low three bytes only, the colour channels of a 32-bit DIB pixel; the top byte is
        // ignored.
        for (int shift = 0; shift < 24; shift += 8) {
            const int x = static_cast<int>((a.data[i] >> shift) & 0xFF);
            const int y = static_cast<int>((b.data[i] >> shift) & 0xFF);
            // A pixel differs when any one channel differs by more than 24. For example 0x808080
            // against 0x80A080 differs by 32 in one channel, so it counts.
            if (std::abs(x - y) > 24) {
                ++differing;
                break;
            }
        }
    }
    // For a 32x32 icon, 30 differing pixels give 30/1024, about 0.029, which is still under the
    // 0.03 used by MessageBoxIcon.
    return static_cast<double>(differing) / static_cast<double>(a.data.size());
}

}  // namespace

// Tells which standard icon a message box shows by comparing its icon control on screen with each
// stock icon drawn over the same background. Returns None when there is no visible icon control,
// and Other when nothing matches within about 3 seconds.
BoxIcon MessageBoxIcon(HWND box)
{
    HWND iconStatic = Control(box, kIdBoxIcon);
    if (!iconStatic || !IsWindowVisible(iconStatic))
        return BoxIcon::None;
    RECT area;
    // The client area in client coordinates, that is (0, 0) to (width, height).
    GetClientRect(iconStatic, &area);
    // Converts both corners to screen coordinates, which CaptureScreen needs.
    MapWindowPoints(iconStatic, nullptr, reinterpret_cast<POINT *>(&area), 2);
    if (area.right <= area.left || area.bottom <= area.top)
        return BoxIcon::None;

    struct Candidate {
        BoxIcon kind;
        LPCSTR id;
    };
    // Stock icons in the order they are tried; the first that matches is returned.
    static const Candidate kCandidates[] = {{BoxIcon::Error, IDI_HAND},
                                            {BoxIcon::Warning, IDI_EXCLAMATION},
                                            {BoxIcon::Information, IDI_ASTERISK},
                                            {BoxIcon::Question, IDI_QUESTION}};
    // The box may not be painted yet: look again until an icon matches.
    const DWORD start = GetTickCount();
    do {
        // Captured again on each pass, because a box that is still painting shows a partial icon.
        const Pixels shown = CaptureScreen(area);
        // The icons leave their corners transparent: that pixel is the background.
        const DWORD background = shown.data.empty() ? 0 : shown.data[0];
        // Each candidate is drawn at the captured size, so a stretched icon is compared with a
        // stretched icon.
        for (const Candidate &candidate : kCandidates) {
            const Pixels expected = RenderIcon(LoadIconA(nullptr, candidate.id), shown.width, shown.height,
                                               background);
            // Below 3% differing pixels counts as the same icon, which allows for small rendering
            // differences.
            if (Difference(shown, expected) < 0.03)
                return candidate.kind;
        }
        Sleep(kPollMs);
    } while (Since(start) < 3000);
    // Also returned for an icon that stays unpainted for the whole 3 seconds.
    return BoxIcon::Other;
}

// The system's description of an error code, including its line ending. An unknown code gives a
// fixed fallback text naming the number.
std::string SystemText(DWORD code)
{
    char *text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the function allocates the text itself, so the address
    // of the pointer is passed where a buffer would go.
    if (!FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                        nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char *>(&text), 0,
                        nullptr))
        return "Windows error " + std::to_string(code) + " (no description available).";
    // The text is copied before LocalFree releases the buffer.
    std::string result = text;
    LocalFree(text);
    return result;
}

// -------------------------------------------------------------------- files

bool FileExists(const std::string &path)
{
    // False for a missing path and for a directory.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// False for a missing path and for a plain file.
bool DirectoryExists(const std::string &path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// -1 for a missing path and for a directory, so a zero-byte file can be told apart from no file.
LONGLONG FileSize(const std::string &path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return -1;
    // Joins the two 32-bit halves of the size.
    return (static_cast<LONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Reads the whole file in 64 KiB chunks. `bytes` is cleared first, so it is empty when opening
// fails and may be partly filled when a read fails.
bool ReadFileBytes(const std::string &path, std::vector<unsigned char> *bytes)
{
    bytes->clear();
    // The wide sharing lets the file be read while another process holds it open for writing or
    // deletion.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    unsigned char chunk[65536];
    // ReadFile reports end of file as success with zero bytes read, which ends the loop.
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file, chunk, sizeof chunk, &read, nullptr)) {
            ok = false;
            break;
        }
        if (!read)
            break;
        bytes->insert(bytes->end(), chunk, chunk + read);
    }
    CloseHandle(file);
    return ok;
}

// Replaces or creates the file with `bytes`, in a single WriteFile call.
bool WriteFileBytes(const std::string &path, const std::string &bytes)
{
    // CREATE_ALWAYS cuts an existing file down to zero length before writing; share mode 0 keeps
    // others out during the write.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    // A short write counts as failure even when WriteFile succeeds.
    return ok && written == bytes.size();
}

// Leaves `utc` untouched when the attributes cannot be read.
bool LastWriteTime(const std::string &path, FILETIME *utc)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return false;
    *utc = data.ftLastWriteTime;
    return true;
}

::testing::AssertionResult SameAsProductFile(const std::string &path, const std::string &name)
{
    // The product file is read first, so a broken test setup is reported before the file under
    // test.
    std::vector<unsigned char> actual, expected;
    if (!ReadFileBytes(ProductFilePath(name), &expected))
        return ::testing::AssertionFailure() << "cannot read the product file " << ProductFilePath(name);
    if (!ReadFileBytes(path, &actual))
        return ::testing::AssertionFailure() << "cannot read " << path << " (error " << GetLastError() << ")";
    // Only the common prefix is compared, so the iterators never run past the shorter file.
    const size_t common = std::min(actual.size(), expected.size());
    const auto mismatch = std::mismatch(actual.begin(), actual.begin() + common, expected.begin());
    const size_t at = static_cast<size_t>(mismatch.first - actual.begin());
    // The first differing byte is reported before any size difference. For example, actual 10
    // bytes and expected 12 with the same first 10 bytes give the size message instead.
    if (at < common)
        return ::testing::AssertionFailure()
               << path << " differs from " << name << " at byte " << at << " (" << Hex(actual[at]) << " instead of "
               << Hex(expected[at]) << ")";
    // Reached only when one file is a prefix of the other.
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << path << " is " << actual.size() << " bytes, " << name << " is "
                                             << expected.size();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult HasAllProductFiles(const std::string &directory)
{
    // Stops at the first missing or differing file and returns its message.
    for (const ProductFile &file : kProductFiles) {
        const ::testing::AssertionResult same = SameAsProductFile(JoinPath(directory, file.name), file.name);
        if (!same)
            return same;
    }
    return ::testing::AssertionSuccess();
}

// Deletes every entry and then lists again, so the result is true only when the directory exists
// and is really empty.
bool EmptyDirectory(const std::string &directory)
{
    for (const std::string &name : DirectoryEntries(directory))
        RemoveTree(JoinPath(directory, name));
    // A missing directory gives false, even though it has no entries.
    return DirectoryExists(directory) && DirectoryEntries(directory).empty();
}

// Deletes a file or a whole directory tree. A path that is already missing counts as removed.
bool RemoveTree(const std::string &path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // The attributes are read before being reset, so the directory bit below is the original one.
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return true;
    // Clears read-only and the other attributes that would make the delete fail.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    // Success also when the delete failed but the file is gone anyway.
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return DeleteFileA(path.c_str()) || GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES;
    WIN32_FIND_DATAA entry;
    // The children are deleted first, because RemoveDirectoryA only removes empty directories. The
    // result of each recursive call is not used; the final check covers them.
    HANDLE find = FindFirstFileA(JoinPath(path, "*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = entry.cFileName;
            if (name != "." && name != "..")
                RemoveTree(JoinPath(path, name));
        } while (FindNextFileA(find, &entry));
        FindClose(find);
    }
    // Fails when something inside could not be deleted and the directory is still there.
    return RemoveDirectoryA(path.c_str()) || GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

// Names only, without the "." and ".." entries. A missing or unreadable directory gives an empty
// list.
std::vector<std::string> DirectoryEntries(const std::string &directory)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA entry;
    const HANDLE find = FindFirstFileA(JoinPath(directory, "*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::string name = entry.cFileName;
        if (name != "." && name != "..")
            names.push_back(name);
    } while (FindNextFileA(find, &entry));
    FindClose(find);
    // Sorted so tests can compare with a fixed list whatever order FindFirstFile returns.
    std::sort(names.begin(), names.end());
    return names;
}

::testing::AssertionResult PlaceMainProgram(const std::string &path, WORD major, WORD minor, WORD build,
                                            WORD revision)
{
    // Writes a copy of the product's main program with the given fixed file version, so tests can
    // place a program of any version.
    std::vector<unsigned char> image;
    if (!ReadFileBytes(ProductFilePath("VornGui.exe"), &image))
        return ::testing::AssertionFailure() << "cannot read " << ProductFilePath("VornGui.exe");
    // VS_FIXEDFILEINFO, DWORD-aligned: dwSignature 0xFEEF04BD, dwStrucVersion, dwFileVersionMS, dwFileVersionLS, ...
    const unsigned char signature[] = {0xBD, 0x04, 0xEF, 0xFE};
    // The signature is searched at 4-byte steps only, since the structure is DWORD-aligned in the
    // file.
    size_t at = 0;
    // `at + 16 <= size` keeps the signature and the two version DWORDs, at offsets 8 to 15, inside
    // the image.
    while (at + 16 <= image.size() && !std::equal(signature, signature + 4, image.begin() + at))
        at += 4;
    if (at + 16 > image.size())
        return ::testing::AssertionFailure() << "no fixed version information in the product's main program";
    const DWORD words[2] = {static_cast<DWORD>(major) << 16 | minor, static_cast<DWORD>(build) << 16 | revision};
    // Stored little-endian: i / 4 picks the DWORD and i % 4 its byte, so 0x00020009 is written as
    // 09 00 02 00 at offsets 8 to 11.
    for (size_t i = 0; i < 8; ++i)
        image[at + 8 + i] = static_cast<unsigned char>(words[i / 4] >> (8 * (i % 4)));
    // Only the first signature found is changed; the rest of the image is the product file
    // unchanged.
    if (!WriteFileBytes(path, std::string(image.begin(), image.end())))
        return ::testing::AssertionFailure() << "cannot write " << path << " (error " << GetLastError() << ")";
    return ::testing::AssertionSuccess();
}

// Opens the file with share mode 0 and keeps it open, so no other process can open it until
// Release or destruction. `disposition` is passed straight to CreateFileA; on failure the handle
// is INVALID_HANDLE_VALUE.
HeldFile::HeldFile(const std::string &path, DWORD disposition)
    : handle_(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                          nullptr))
{
}

// Can be called more than once; only the first call closes the handle.
void HeldFile::Release()
{
    // Also covers a file that could not be opened.
    if (handle_ != INVALID_HANDLE_VALUE)
        CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
}

namespace {
// Parent of the per-test scratch directories.
constexpr const char *kScratchRoot = "C:\\vorn-scratch";
}

// Gives each test a fresh, empty directory under kScratchRoot, named after the running test, or
// "no-test" outside a test.
ScratchDir::ScratchDir()
{
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "no-test";
    // Every character other than letters, digits, '.' and '-' becomes '_'. For example suite
    // "Install/Runs" and test "Case/0" give "Install_Runs.Case_0".
    for (char &c : name)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-')
            c = '_';
    // Named after the test, so a directory left over from an earlier run of the same test is
    // removed and made again below.
    path_ = JoinPath(kScratchRoot, name);
    // Fails harmlessly when the root exists already.
    CreateDirectoryA(kScratchRoot, nullptr);
    // Any leftover from an earlier run is removed before the directory is created, so the test
    // starts empty.
    if (!RemoveTree(path_) || !CreateDirectoryA(path_.c_str(), nullptr))
        ADD_FAILURE() << "cannot make a fresh scratch directory " << path_ << " (error " << GetLastError() << ")";
}

// Fails the test when the directory cannot be removed, which shows files left open by the test or
// by the installer.
ScratchDir::~ScratchDir()
{
    if (!RemoveTree(path_))
        ADD_FAILURE() << "cannot remove the scratch directory " << path_ << " (a file still open?)";
    // RemoveDirectoryA only removes an empty directory, so the root stays while any other scratch
    // directory exists.
    RemoveDirectoryA(kScratchRoot);  // only if no other scratch directory is left
}

// ------------------------------------------------------------------- stamps

ULONGLONG Ticks(const FILETIME &time)
{
    // The 64-bit count of 100 ns units that FILETIME holds in two halves.
    return static_cast<ULONGLONG>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

namespace {

// Readable UTC time with milliseconds, for failure messages.
std::string DescribeTime(const FILETIME &time)
{
    SYSTEMTIME s;
    // Times that cannot be converted are shown as the raw tick count.
    if (!FileTimeToSystemTime(&time, &s))
        return "(invalid time " + std::to_string(Ticks(time)) + ")";
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u UTC", s.wYear, s.wMonth, s.wDay, s.wHour,
                  s.wMinute, s.wSecond, s.wMilliseconds);
    return text;
}

// Minutes to add to local time to get UTC, as in force at this moment (daylight saving time included when it is
// in force now).
LONG CurrentBiasMinutes()
{
    // The return value tells whether standard or daylight time applies now.
    TIME_ZONE_INFORMATION zone;
    const DWORD state = GetTimeZoneInformation(&zone);
    // For UTC+1 in standard time, Bias is -60 and StandardBias is usually 0, which gives -60.
    return zone.Bias + (state == TIME_ZONE_ID_DAYLIGHT ? zone.DaylightBias : zone.StandardBias);
}

}  // namespace

// The UTC time a file should carry when its stored wall-clock time is read as local time under the
// bias in force now. A name without a stored time fails the test and gives a zeroed FILETIME.
FILETIME ExpectedStamp(const std::string &name)
{
    // A plain linear search; the first entry with the same name wins.
    for (const StoredTime &stored : kStoredTimes) {
        if (name != stored.name)
            continue;
        // The wall-clock time read as if it were UTC, i.e. before any conversion.
        const SYSTEMTIME local = stored.Local();
        FILETIME wallClock = {};
        SystemTimeToFileTime(&local, &wallClock);
        // One minute is 600000000 ticks of 100 ns. With a bias of -60 this subtracts 36000000000
        // ticks, one hour, from the wall-clock value.
        const ULONGLONG ticks =
            Ticks(wallClock) + static_cast<ULONGLONG>(static_cast<LONGLONG>(CurrentBiasMinutes()) * 600000000LL);
        FILETIME time;
        time.dwLowDateTime = static_cast<DWORD>(ticks);
        time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
        return time;
    }
    // Reached only when no stored entry has this name.
    ADD_FAILURE() << "no stored time for " << name;
    return FILETIME{};
}

::testing::AssertionResult HasStoredStamp(const std::string &path, const std::string &name)
{
    FILETIME actual;
    if (!LastWriteTime(path, &actual))
        return ::testing::AssertionFailure() << "cannot read the time of " << path;
    const FILETIME expected = ExpectedStamp(name);
    // Exact to the tick; a difference of one 100 ns tick fails.
    if (Ticks(actual) != Ticks(expected))
        return ::testing::AssertionFailure() << path << " was last written " << DescribeTime(actual) << ", expected "
                                             << DescribeTime(expected);
    return ::testing::AssertionSuccess();
}

// ------------------------------------------------------------------ registry

std::string RegistryValue::AsString() const
{
    // Bytes taken as they are, with no code-page conversion.
    std::string text(data.begin(), data.end());
    // Drops any number of trailing NULs, so a REG_SZ stored with or without a terminator gives the
    // same string.
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

// Little-endian; any size other than 4 bytes gives 0.
DWORD RegistryValue::AsDword() const
{
    if (data.size() != 4)
        return 0;
    return static_cast<DWORD>(data[0]) | static_cast<DWORD>(data[1]) << 8 | static_cast<DWORD>(data[2]) << 16 |
           static_cast<DWORD>(data[3]) << 24;
}

// Returns a default RegistryValue, with found false, when the key or the value cannot be read.
RegistryValue ReadRegistryValue(HKEY root, const std::string &subKey, const std::string &name)
{
    RegistryValue value;
    HKEY key;
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return value;
    // The first query only asks for the size, so the second gets a buffer of the right length.
    DWORD size = 0;
    if (RegQueryValueExA(key, name.c_str(), nullptr, &value.type, nullptr, &size) == ERROR_SUCCESS) {
        value.data.resize(size);
        // The size is applied again because the second read may report fewer bytes.
        if (RegQueryValueExA(key, name.c_str(), nullptr, &value.type, value.data.data(), &size) == ERROR_SUCCESS) {
            value.data.resize(size);
            value.found = true;
        }
    }
    RegCloseKey(key);
    // A failed second read also clears `type`, which the first query may have set.
    if (!value.found)
        value = RegistryValue();
    return value;
}

// Uses KEY_READ, so a key that exists but denies read access counts as missing.
bool RegistryKeyExists(HKEY root, const std::string &subKey)
{
    HKEY key;
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Creates the key and any missing parents as needed, then sets one value.
bool WriteRegistryValue(HKEY root, const std::string &subKey, const std::string &name, DWORD type, const void *data,
                        DWORD size)
{
    HKEY key;
    if (RegCreateKeyExA(root, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    const LONG result = RegSetValueExA(key, name.c_str(), 0, type, static_cast<const BYTE *>(data), size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

// The size includes the terminating NUL, as REG_SZ expects.
bool WriteRegistryString(HKEY root, const std::string &subKey, const std::string &name, const std::string &text)
{
    return WriteRegistryValue(root, subKey, name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

// A missing key or value counts as deleted, so the call also succeeds after an earlier cleanup.
bool DeleteRegistryValue(HKEY root, const std::string &subKey, const std::string &name)
{
    HKEY key;
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return true;
    const LONG result = RegDeleteValueA(key, name.c_str());
    RegCloseKey(key);
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

// Splits REG_MULTI_SZ data at NUL bytes. Empty strings are dropped, so runs of NULs and the final
// double NUL add no entries.
std::vector<std::string> MultiStrings(const RegistryValue &value)
{
    std::vector<std::string> strings;
    std::string current;
    for (BYTE b : value.data) {
        if (b) {
            current += static_cast<char>(b);
        } else if (!current.empty()) {
            // Pushed only when a NUL ends a non-empty string.
            strings.push_back(current);
            current.clear();
        }
    }
    // Also keeps a last string that has no terminating NUL.
    if (!current.empty())
        strings.push_back(current);
    return strings;
}

// Writes `dllPath` as the default value of the extension's InProcServer32 key, creating the key
// when needed.
bool RegisterShellExtension(const std::string &dllPath)
{
    // An empty value name, used below, means the key's default value.
    const std::string serverKey = std::string("CLSID\\") + kShellExtensionClsid + "\\InProcServer32";
    return WriteRegistryString(HKEY_CLASSES_ROOT, serverKey, "", dllPath);
}

namespace {

// Open flag that opens a link key itself instead of the key it points to.
constexpr DWORD kOpenLink = 0x00000008;  // REG_OPTION_OPEN_LINK

// Opens `subKey` itself, also when it is a symbolic link.
bool OpenLinkKey(HKEY root, const std::string &subKey, REGSAM access, HKEY *key)
{
    // A missing key or denied access gives false.
    return RegOpenKeyExA(root, subKey.c_str(), kOpenLink, access, key) == ERROR_SUCCESS;
}

}  // namespace

// Creates a volatile symbolic link under HKEY_LOCAL_MACHINE that points at `target`, a path under
// the same root. It fails when the key exists already, as the disposition check shows.
bool CreateRegistryLink(const std::string &subKey, const std::string &target)
{
    HKEY key;
    DWORD disposition = 0;
    // REG_OPTION_VOLATILE keeps the link in memory only, so it is gone after the next boot.
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, nullptr, REG_OPTION_CREATE_LINK | REG_OPTION_VOLATILE,
                        KEY_ALL_ACCESS | KEY_CREATE_LINK, nullptr, &key, &disposition) != ERROR_SUCCESS)
        return false;
    // The target as the kernel names it, UTF-16 without a terminating NUL.
    const std::string ntPath = "\\REGISTRY\\MACHINE\\" + target;
    // Each byte is widened on its own into one wchar_t, so the target is expected in plain ASCII.
    const std::wstring wide(ntPath.begin(), ntPath.end());
    const LONG set = RegSetValueExW(key, L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE *>(wide.data()),
                                    static_cast<DWORD>(wide.size() * sizeof(wchar_t)));
    RegCloseKey(key);
    // Also false when a key of that name existed already, even if the value could be set.
    return disposition == REG_CREATED_NEW_KEY && set == ERROR_SUCCESS;
}

// True only when the key itself, opened without following a link, carries a SymbolicLinkValue of
// type REG_LINK.
bool IsRegistryLink(HKEY root, const std::string &subKey)
{
    HKEY key;
    // A missing key gives false.
    if (!OpenLinkKey(root, subKey, KEY_READ, &key))
        return false;
    DWORD type = REG_NONE;
    // Only the type is asked for, with no data buffer.
    const bool link = RegQueryValueExA(key, "SymbolicLinkValue", nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS &&
                      type == REG_LINK;
    RegCloseKey(key);
    return link;
}

// Deletes a key and all its subkeys, or a link key itself. Returns whether the key is gone
// afterwards; a key that was already missing counts as deleted.
bool DeleteRegistryTree(HKEY root, const std::string &subKey)
{
    // A link goes as the link itself, never what it points to.
    if (IsRegistryLink(root, subKey)) {
        using NtDeleteKeyFn = LONG(WINAPI *)(HANDLE);
        // Taken from ntdll at run time because RegDeleteKey would act on the link's target and not
        // on the link.
        const auto ntDeleteKey = reinterpret_cast<NtDeleteKeyFn>(
            reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtDeleteKey")));
        HKEY link;
        // Opened with the open-link flag and DELETE access, so the handle is the link itself.
        if (ntDeleteKey && OpenLinkKey(root, subKey, DELETE | KEY_READ, &link)) {
            ntDeleteKey(link);
            RegCloseKey(link);
        }
        // Both checks are needed: the first opens without following the link and the second
        // follows it.
        return !IsRegistryLink(root, subKey) && !RegistryKeyExists(root, subKey);
    }
    HKEY key;
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return !RegistryKeyExists(root, subKey);
    // The names are collected before any deletion, because deleting while enumerating by index
    // would shift the indices and skip keys.
    std::vector<std::string> children;
    char name[512];
    // The loop stops at ERROR_NO_MORE_ITEMS and also at any other error, such as a name longer
    // than 511 characters.
    for (DWORD index = 0;; ++index) {
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        children.push_back(name);
    }
    RegCloseKey(key);
    // Depth first: RegDeleteKeyA cannot delete a key that still has subkeys.
    for (const std::string &child : children)
        DeleteRegistryTree(root, subKey + "\\" + child);
    // The result is not used; the existence check below decides the outcome.
    RegDeleteKeyA(root, subKey.c_str());
    return !RegistryKeyExists(root, subKey);
}

namespace {

// Current path of a shell folder, or an empty string when it cannot be found.
std::string FolderPath(int csidl)
{
    char path[MAX_PATH] = {};
    // SHGFP_TYPE_CURRENT asks for the folder's present location, not the default one.
    if (FAILED(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)))
        return std::string();
    return path;
}

// True only for a key that exists, can be opened, and has neither subkeys nor values.
bool KeyIsEmpty(HKEY root, const std::string &subKey)
{
    HKEY key;
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    // Only the counts of subkeys and values are asked for.
    DWORD subKeys = 0, values = 0;
    const bool empty = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                                        nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
                       subKeys == 0 && values == 0;
    RegCloseKey(key);
    return empty;
}

}  // namespace

// Empty string when the folder cannot be found.
std::string DesktopDirectory() { return FolderPath(CSIDL_DESKTOPDIRECTORY); }

// The per-user Programs folder of the Start menu.
std::string ProgramsDirectory() { return FolderPath(CSIDL_PROGRAMS); }

// Removes what an earlier install may have left: file classes, the shell extension's keys,
// settings, pending rename operations, the program directory, the boot-time rename files and the
// shortcuts. Every step uses EXPECT, so one failure does not stop the rest.
void ResetInstallerState()
{
    const std::string clsid = kShellExtensionClsid;
    // Keys under HKEY_CLASSES_ROOT, each deleted with all its subkeys.
    const std::string classesKeys[] = {
        ".vn",
        ".pak",
        "Vorn_ext_vn",
        "Vorn_ext_pak",
        "vnfile",  // the class of 2.x before 2.9
        "CLSID\\" + clsid,
        "*\\shellex\\ContextMenuHandlers\\Vorn",
        "Drive\\shellex\\DragDropHandlers\\Vorn",
        "Folder\\shellex\\ContextMenuHandlers\\Vorn",
        "Folder\\shellex\\DragDropHandlers\\Vorn",
    };
    // Keys that are already missing count as deleted, so the call also passes on a clean system.
    for (const std::string &key : classesKeys)
        EXPECT_TRUE(DeleteRegistryTree(HKEY_CLASSES_ROOT, key)) << "HKCR\\" << key;
    EXPECT_TRUE(DeleteRegistryValue(HKEY_LOCAL_MACHINE,
                                    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved", clsid));
    EXPECT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, "SOFTWARE\\Gorbel\\Vorn"));
    // The parent key of the product's settings is removed only when nothing else is left under it.
    if (KeyIsEmpty(HKEY_CURRENT_USER, "SOFTWARE\\Gorbel"))
        DeleteRegistryTree(HKEY_CURRENT_USER, "SOFTWARE\\Gorbel");
    EXPECT_TRUE(DeleteRegistryValue(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager",
                                    "PendingFileRenameOperations"));

    // Fixed paths; RemoveTree treats missing ones as removed.
    std::vector<std::string> paths = {"C:\\Program Files\\Vorn", "C:\\windows\\wininit.ini",
                                      "C:\\windows\\wininit.bak"};
    const std::string desktop = DesktopDirectory();
    const std::string programs = ProgramsDirectory();
    EXPECT_FALSE(desktop.empty());
    EXPECT_FALSE(programs.empty());
    if (!desktop.empty())
        paths.push_back(JoinPath(desktop, "Vorn.lnk"));
    if (!programs.empty())
        paths.push_back(JoinPath(programs, "Vorn"));
    // Each path is tried even after an earlier one failed.
    for (const std::string &path : paths)
        EXPECT_TRUE(RemoveTree(path)) << "cannot remove " << path;
}

// ------------------------------------------------------------------ the boot

void RebootWine()
{
    // Runs wineboot with -r, which performs Wine's boot steps; they include the pending rename
    // operations that tests set up.
    Process wineboot;
    ASSERT_TRUE(wineboot.Start("C:\\windows\\system32\\wineboot.exe", "-r"));
    // ASSERT returns from this function on failure; the test itself carries on unless it checks
    // for fatal failures.
    ASSERT_EQ(0u, wineboot.WaitForExit());
}

// Short (8.3) form of a directory, ending in a backslash.
std::string ShortDirectory(const std::string &directory)
{
    // Adding an empty name makes JoinPath append the backslash, which the short form keeps.
    const std::string withSlash = JoinPath(directory, "");
    char shortPath[MAX_PATH] = {};
    const DWORD length = GetShortPathNameA(withSlash.c_str(), shortPath, MAX_PATH);
    EXPECT_TRUE(length > 0 && length < MAX_PATH) << "GetShortPathNameA(" << withSlash << ") failed";
    return shortPath;
}

// -------------------------------------------------------------- InstallerRun

bool InstallerRun::Start(const std::string &workingDirectory, const std::string &arguments)
{
    // The Process object belongs to this run, so a second Start on the same run fails.
    const ::testing::AssertionResult started = process_.Start(exe_, arguments, workingDirectory);
    if (!started) {
        ADD_FAILURE() << started.message();
        return false;
    }
    // Start only succeeds once the directory dialog answers messages, so the next steps can use it
    // at once.
    directoryDialog_ = WaitForWindow(process_.Id(), kDirectoryCaption);
    return directoryDialog_ != nullptr;
}

// Types `directory` into the directory field, checks that the field shows it, then presses OK.
bool InstallerRun::ChooseDirectory(const std::string &directory)
{
    if (!directoryDialog_) {
        ADD_FAILURE() << "ChooseDirectory: no directory dialog (call Start first)";
        return false;
    }
    // Sent, so the text is set before it is read back below.
    SetControlText(directoryDialog_, kIdDirectoryEdit, directory);
    const std::string shown = ControlText(directoryDialog_, kIdDirectoryEdit);
    // Catches a field that cut off or changed the text, for example one with a length limit.
    if (shown != directory) {
        ADD_FAILURE() << "the directory field shows \"" << shown << "\" after typing \"" << directory << "\"";
        return false;
    }
    // Posted: returns before the dialog acts on OK, and the next step waits for whatever follows.
    ClickButton(directoryDialog_, IDOK);
    return true;
}

// For a directory that exists already: answers Yes to the question the installer then asks, and
// waits for the question to close.
bool InstallerRun::ConfirmDirectoryExists()
{
    const HWND question = WaitForWindow(process_.Id(), kDirectoryExistsCaption);
    if (!question)
        return false;
    // Pressing Yes without waiting; WaitForWindowGone below waits for the box to go.
    ClickButton(question, IDYES);
    return WaitForWindowGone(question);
}

// The directory is confirmed only after typing it succeeded, because && stops at the first false.
bool InstallerRun::ChooseExistingDirectory(const std::string &directory)
{
    return ChooseDirectory(directory) && ConfirmDirectoryExists();
}

// Keeps the box so AcceptTerms can use it; null on timeout.
HWND InstallerRun::WaitForTerms()
{
    termsBox_ = WaitForWindow(process_.Id(), kTermsCaption);
    return termsBox_;
}

// Waits for the terms box, presses OK, and waits until it closes, so a later step cannot find it
// still on screen.
bool InstallerRun::AcceptTerms()
{
    if (!WaitForTerms())
        return false;
    // Posted, so the wait below is what keeps the order.
    ClickButton(termsBox_, IDOK);
    return WaitForWindowGone(termsBox_);
}

// Keeps the dialog so Finish can set its check boxes; null on timeout.
HWND InstallerRun::WaitForFinish()
{
    finishDialog_ = WaitForWindow(process_.Id(), kFinishCaption);
    return finishDialog_;
}

// Sets the three check boxes of the finish dialog and presses OK. It does not wait for the
// installer to exit.
bool InstallerRun::Finish(bool startMenu, bool desktop, bool readme)
{
    if (!WaitForFinish())
        return false;
    const struct {
        int id;
        bool checked;
    } boxes[] = {{kIdStartMenu, startMenu}, {kIdDesktop, desktop}, {kIdReadme, readme}};
    // Stops at the first box that cannot be set, so OK is never pressed with the boxes in a wrong
    // state.
    for (const auto &box : boxes) {
        if (!SetChecked(finishDialog_, box.id, box.checked)) {
            ADD_FAILURE() << "cannot set check box " << box.id << " of the finish dialog to " << box.checked;
            return false;
        }
    }
    // Posted; InstallTo then waits for the process to exit.
    ClickButton(finishDialog_, IDOK);
    return true;
}

// A full default install to `directory`: directory, terms, no shortcuts and no readme, then a zero
// exit code. Works both before and after Start.
bool InstallerRun::InstallTo(const std::string &directory)
{
    // Start is called only when no directory dialog is known yet, so it is never run twice.
    if (!directoryDialog_ && !Start())
        return false;
    // The steps run in order and stop at the first failure; each step records its own failure.
    if (!ChooseDirectory(directory) || !AcceptTerms() || !Finish(false, false, false))
        return false;
    // WaitForExit comes from the InstallerRun class.
    const DWORD code = WaitForExit();
    EXPECT_EQ(0u, code) << "exit code of the installer";
    return code == 0;
}

}  // namespace vorn_test
