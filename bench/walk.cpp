// Walks the installer along the default path from another process in the
// same Wine prefix, as a user would: used by bench/run.sh (timings and peak
// memory) and by tools/try-installer.sh (a picture of every window, and the
// shortcuts read back). A console program; it reports on stdout.
//
//   walk.exe bench RUNS SETUP.exe    one row per run: first-window ms, payload ms, peak memory
//   walk.exe silent RUNS NAME EXE SWITCHES DIR [NAME EXE SWITCHES DIR ...]
//                                    one row per run and program: the ms from CreateProcess to the end of
//                                    `"EXE" SWITCHES /D=DIR` (SWITCHES "-": none; DIR "-": no /D=), and its
//                                    exit code
//   walk.exe tour SETUP.exe SHOTDIR  installs with the defaults (plus the Desktop shortcut) and asks the
//                                    host for a picture of each window it meets (see Tour)
//   walk.exe links                   prints the installer's shortcuts: target, arguments, icon
#include <windows.h>

#include <objbase.h>
#include <psapi.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr DWORD kTimeoutMs = 60000;
constexpr const char *kClsidKey = "CLSID\\{7A31C2E4-5B09-4D8F-9E62-A1C3F0B8D754}";

[[noreturn]] void Fail(const std::string &what)
{
    std::fprintf(stderr, "walk: %s\n", what.c_str());
    std::exit(2);
}

double NowMs()
{
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return 1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

std::string Text(HWND window)
{
    char text[512] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

struct Search {
    DWORD pid;
    std::vector<HWND> found;
};

BOOL CALLBACK Collect(HWND window, LPARAM parameter)
{
    auto *search = reinterpret_cast<Search *>(parameter);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == search->pid && IsWindowVisible(window))
        search->found.push_back(window);
    return TRUE;
}

std::vector<HWND> VisibleWindows(DWORD pid)
{
    Search search{pid, {}};
    EnumWindows(Collect, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A visible window of `pid` with that caption whose thread answers messages (dialog set up); polls every
// millisecond so that the time it is seen is close to the time it appeared.
HWND WaitForWindow(DWORD pid, const std::string &caption)
{
    const double start = NowMs();
    while (NowMs() - start < kTimeoutMs) {
        for (HWND window : VisibleWindows(pid)) {
            DWORD_PTR answer;
            if (Text(window) == caption &&
                SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer))
                return window;
        }
        Sleep(1);
    }
    Fail("no window \"" + caption + "\"");
}

void Click(HWND dialog, int id)
{
    PostMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

struct Started {
    PROCESS_INFORMATION info;
    double at;  // NowMs() just before CreateProcess
};

Started Start(const std::string &exe, const std::string &directory)
{
    std::string line = "\"" + exe + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    Started started = {};
    started.at = NowMs();
    if (!CreateProcessA(exe.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, directory.c_str(), &startup,
                        &started.info))
        Fail("cannot start " + exe);
    CloseHandle(started.info.hThread);
    return started;
}

void DeleteTree(const std::string &path)
{
    std::string from = path;
    from.push_back('\0');  // double NUL
    SHFILEOPSTRUCTA operation = {};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
    SHFileOperationA(&operation);
}

// ---------------------------------------------------------------- bench

// One installation into a new directory: the time from CreateProcess to the directory dialog, the time
// from pressing OK in the terms prompt to the finish dialog, and the installer's peak memory.
void BenchRun(int run, const std::string &setup)
{
    // No installed copy: every run takes the same path.
    RegDeleteTreeA(HKEY_CLASSES_ROOT, kClsidKey);
    const std::string directory = "C:\\vorn-bench\\run" + std::to_string(run);
    CreateDirectoryA("C:\\vorn-bench", nullptr);
    DeleteTree(directory);

    Started installer = Start(setup, "C:\\vorn-bench");
    const DWORD pid = installer.info.dwProcessId;
    const HWND dialog = WaitForWindow(pid, "Vorn v2.9");
    const double firstWindow = NowMs() - installer.at;

    SendMessageA(GetDlgItem(dialog, 1000), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(directory.c_str()));
    Click(dialog, IDOK);
    const HWND terms = WaitForWindow(pid, "License agreement?");
    const double pressed = NowMs();
    Click(terms, IDOK);
    const HWND finish = WaitForWindow(pid, "Vorn v2.9 installed");
    const double payload = NowMs() - pressed;

    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    const bool haveMemory = GetProcessMemoryInfo(installer.info.hProcess, &counters, sizeof counters);
    // No shortcuts: the finish dialog's Start Menu box is ticked at first.
    PostMessageA(GetDlgItem(finish, 1000), BM_SETCHECK, BST_UNCHECKED, 0);
    Click(finish, IDOK);
    if (WaitForSingleObject(installer.info.hProcess, kTimeoutMs) != WAIT_OBJECT_0)
        Fail("the installer did not end");
    // The peak after the end, where the system still reports it.
    PROCESS_MEMORY_COUNTERS after = {};
    after.cb = sizeof after;
    if (GetProcessMemoryInfo(installer.info.hProcess, &after, sizeof after) &&
        after.PeakWorkingSetSize >= counters.PeakWorkingSetSize)
        counters = after;
    CloseHandle(installer.info.hProcess);
    DeleteTree(directory);

    std::printf("run %d first_window_ms %.1f payload_ms %.1f peak_working_set_kib %lu peak_pagefile_kib %lu\n", run,
                firstWindow, payload, haveMemory ? static_cast<unsigned long>(counters.PeakWorkingSetSize / 1024) : 0ul,
                haveMemory ? static_cast<unsigned long>(counters.PeakPagefileUsage / 1024) : 0ul);
    std::fflush(stdout);
}

// ---------------------------------------------------------------- silent

struct Timed {
    std::string name, exe, switches, directory;  // "-": none; directory "-": nothing installed
    bool unattended = true;            // false once a run of it did not end by itself
};

// One run of each program, in a rotated order (run r starts with program r mod n), so that no program
// always follows the same one. Before each run, outside the time: no installed copy of Vorn (every run
// takes the same path) and a fresh install directory. The time is the wall clock from just before
// CreateProcess to the process's end, seen from this process in the running Wine session.
void SilentRun(int run, std::vector<Timed> &programs)
{
    for (size_t k = 0; k < programs.size(); ++k) {
        Timed &program = programs[(run + k) % programs.size()];
        if (!program.unattended)
            continue;
        std::string line = "\"" + program.exe + "\"";
        if (program.switches != "-")
            line += " " + program.switches;
        if (program.directory != "-") {
            RegDeleteTreeA(HKEY_CLASSES_ROOT, kClsidKey);
            DeleteTree(program.directory);
            line += " /D=" + program.directory;
        }
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info = {};
        const double start = NowMs();
        if (!CreateProcessA(program.exe.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &info))
            Fail("cannot start " + program.exe);
        const DWORD waited = WaitForSingleObject(info.hProcess, 20000);
        const double ms = NowMs() - start;
        CloseHandle(info.hThread);
        if (waited != WAIT_OBJECT_0) {
            // Not unattended: a window waits for an answer. Name it, end the process, and leave this
            // program out of the later runs.
            std::string shown;
            for (HWND window : VisibleWindows(info.dwProcessId))
                shown += (shown.empty() ? "\"" : ", \"") + Text(window) + "\"";
            TerminateProcess(info.hProcess, 1);
            WaitForSingleObject(info.hProcess, kTimeoutMs);
            CloseHandle(info.hProcess);
            program.unattended = false;
            std::printf("silent run %d name %s unattended no windows %s\n", run, program.name.c_str(),
                        shown.empty() ? "none" : shown.c_str());
            std::fflush(stdout);
            continue;
        }
        DWORD code = 0;
        GetExitCodeProcess(info.hProcess, &code);
        CloseHandle(info.hProcess);
        std::printf("silent run %d name %s ms %.1f exit %lu\n", run, program.name.c_str(), ms,
                    static_cast<unsigned long>(code));
        std::fflush(stdout);
    }
}

// ---------------------------------------------------------------- tour

// Asks the host for a picture of `window`: writes "NAME X Y WIDTH HEIGHT" (screen coordinates) to
// SHOTDIR\request.txt and waits until the host has taken it and deleted the file.
void Picture(const std::string &shots, const std::string &name, HWND window)
{
    RECT r;
    GetWindowRect(window, &r);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Sleep(300);  // let the X server show what was drawn
    const std::string request = shots + "\\request.txt";
    const std::string partial = shots + "\\request.tmp";
    FILE *file = std::fopen(partial.c_str(), "w");
    if (!file)
        Fail("cannot write " + partial);
    std::fprintf(file, "%s %ld %ld %ld %ld\n", name.c_str(), r.left, r.top, r.right - r.left, r.bottom - r.top);
    std::fclose(file);
    MoveFileExA(partial.c_str(), request.c_str(), MOVEFILE_REPLACE_EXISTING);
    std::printf("window \"%s\" -> %s.png\n", Text(window).c_str(), name.c_str());
    std::fflush(stdout);
    const double start = NowMs();
    while (GetFileAttributesA(request.c_str()) != INVALID_FILE_ATTRIBUTES) {
        if (NowMs() - start > kTimeoutMs)
            Fail("the host took no picture");
        Sleep(20);
    }
}

std::string FileName(const std::string &caption)
{
    if (caption == "Vorn v2.9")
        return "directory-dialog";
    if (caption == "License agreement?")
        return "terms";
    if (caption == "Vorn v2.9 installed")
        return "finish";
    std::string name;
    for (char c : caption)
        name += isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(tolower(c)) : '-';
    return name;
}

// Installs with the defaults, plus the Desktop shortcut: every new window gets a picture, then the answer
// that goes on with the installation.
void Tour(const std::string &setup, const std::string &shots)
{
    Started installer = Start(setup, "C:\\");
    const DWORD pid = installer.info.dwProcessId;
    std::set<HWND> seen;
    std::map<std::string, int> names;
    while (WaitForSingleObject(installer.info.hProcess, 20) == WAIT_TIMEOUT) {
        for (HWND window : VisibleWindows(pid)) {
            DWORD_PTR answer;
            if (seen.count(window) || !SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer))
                continue;
            seen.insert(window);
            const std::string caption = Text(window);
            std::string name = FileName(caption);
            if (names[name]++)
                name += "-" + std::to_string(names[name]);
            if (caption == "Vorn v2.9 installed")  // tick the Desktop box too
                SendMessageTimeoutA(GetDlgItem(window, 1001), BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer);
            Picture(shots, name, window);
            if (caption == "Directory exists" || caption == "Newer Vorn installed")
                Click(window, IDYES);
            else if (GetDlgItem(window, IDOK))
                Click(window, IDOK);
            else
                Click(window, IDCANCEL);
        }
    }
    DWORD code = 0;
    GetExitCodeProcess(installer.info.hProcess, &code);
    std::printf("the installer ended with exit code %lu\n", code);
}

// ---------------------------------------------------------------- links

void PrintLink(const std::string &path)
{
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return;
    IShellLinkA *link = nullptr;
    IPersistFile *file = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void **>(&link))))
        Fail("no shell link object");
    WCHAR wide[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
    char target[MAX_PATH] = "", arguments[MAX_PATH] = "", icon[MAX_PATH] = "", directory[MAX_PATH] = "";
    int iconIndex = 0;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file))) &&
        SUCCEEDED(file->Load(wide, STGM_READ))) {
        link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH);
        link->GetArguments(arguments, MAX_PATH);
        link->GetIconLocation(icon, MAX_PATH, &iconIndex);
        link->GetWorkingDirectory(directory, MAX_PATH);
        std::printf("%s\n    target \"%s\"  arguments \"%s\"  icon \"%s\",%d  start in \"%s\"\n", path.c_str(),
                    target, arguments, icon, iconIndex, directory);
    } else {
        std::printf("%s: cannot be read\n", path.c_str());
    }
    if (file)
        file->Release();
    link->Release();
}

std::string Folder(int csidl)
{
    char path[MAX_PATH] = "";
    LPITEMIDLIST list = nullptr;
    if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, csidl, &list))) {
        SHGetPathFromIDListA(list, path);
        CoTaskMemFree(list);
    }
    return path;
}

void Links()
{
    CoInitialize(nullptr);
    const std::string desktop = Folder(CSIDL_DESKTOPDIRECTORY);
    const std::string programs = Folder(CSIDL_PROGRAMS) + "\\Vorn";
    PrintLink(desktop + "\\Vorn.lnk");
    for (const char *name : {"Vorn.lnk", "Readme.lnk", "Uninstall Vorn.lnk"})
        PrintLink(programs + "\\" + name);
    CoUninitialize();
}

}  // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "bench" && argc == 4) {
        const int runs = std::atoi(argv[2]);
        for (int run = 0; run <= runs; ++run)  // run 0 warms the caches up; the host drops it
            BenchRun(run, argv[3]);
        RemoveDirectoryA("C:\\vorn-bench");
        return 0;
    }
    if (mode == "silent" && argc >= 7 && (argc - 3) % 4 == 0) {
        const int runs = std::atoi(argv[2]);
        std::vector<Timed> programs;
        for (int i = 3; i < argc; i += 4)
            programs.push_back({argv[i], argv[i + 1], argv[i + 2], argv[i + 3]});
        for (int run = 0; run <= runs; ++run)  // run 0 warms the caches up; the host drops it
            SilentRun(run, programs);
        return 0;  // the last run's directories stay, for the host to compare with the product files
    }
    if (mode == "tour" && argc == 4) {
        Tour(argv[2], argv[3]);
        return 0;
    }
    if (mode == "links" && argc == 2) {
        Links();
        return 0;
    }
    std::fprintf(stderr, "usage: walk.exe bench RUNS SETUP.exe | silent RUNS NAME EXE SWITCHES DIR... | tour SETUP.exe SHOTDIR | "
                         "links\n");
    return 2;
}
