// Reading the command line from the system, and creating the log.
#include "installer/arguments.h"

#include "base/file_io.h"
#include "base/heap.h"
#include "base/run.h"
#include "base/system.h"

namespace {

// Every NT-family system has these; Windows 95 may lack them.
using GetCommandLineWFn = LPWSTR(WINAPI *)();
using GetModuleFileNameWFn = DWORD(WINAPI *)(HMODULE, LPWSTR, DWORD);
using GetTempPathWFn = DWORD(WINAPI *)(DWORD, LPWSTR);

// `wide` as UTF-8 into `out` (`capacity` bytes); false when it does not fit.
bool ToUtf8(const WCHAR *wide, char *out, int capacity)
{
    return WideCharToMultiByte(CP_UTF8, 0, wide, -1, out, capacity, nullptr, nullptr) != 0;
}

// The UTF-8 `text` (`capacity` bytes) turned into the ANSI code page in
// place. With `exact`, false when the code page lacks a character: no
// character is bent to a look-alike (where the system can be told so; NT 4
// cannot) or replaced by the default one.
bool ToAnsi(char *text, int capacity, bool exact)
{
    WCHAR *wide = reinterpret_cast<WCHAR *>(WorkBuffer + WorkSlice::kWideValue);
    BOOL usedDefault = FALSE;
    const DWORD flags = exact && LOBYTE(LOWORD(GetVersion())) >= 5 ? WC_NO_BEST_FIT_CHARS : 0;
    return MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, WorkSlice::kWideValueSize / sizeof(WCHAR)) &&
           WideCharToMultiByte(CP_ACP, flags, wide, -1, text, capacity, nullptr, exact ? &usedDefault : nullptr) &&
           !usedDefault;
}

}  // namespace

bool ReadSystemCommandLine(CommandLine *options)
{
    char *self = WorkBuffer + WorkSlice::kOwnPath;
    const auto getCommandLineW = ResolveLoaded<GetCommandLineWFn>("kernel32.dll", "GetCommandLineW");
    const auto getModuleFileNameW = ResolveLoaded<GetModuleFileNameWFn>("kernel32.dll", "GetModuleFileNameW");
    if (IsWindows9x() || !getCommandLineW || !getModuleFileNameW) {
        const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
        if (!length || length >= MAX_PATH)
            self[0] = '\0';
        return ParseCommandLine(GetCommandLineA(), self, options);
    }

    WCHAR *wideSelf = reinterpret_cast<WCHAR *>(WorkBuffer + WorkSlice::kWideValue);
    const DWORD length = getModuleFileNameW(nullptr, wideSelf, MAX_PATH);
    if (!length || length >= MAX_PATH || !ToUtf8(wideSelf, self, WorkSlice::kOwnPathSize))
        self[0] = '\0';
    // The line may be as long as the system allows (32767 characters).
    const WCHAR *wideLine = getCommandLineW();
    const int size = WideCharToMultiByte(CP_UTF8, 0, wideLine, -1, nullptr, 0, nullptr, nullptr);
    char *line = size > 0 ? static_cast<char *>(HeapAllocZeroed(nullptr, 1, static_cast<unsigned int>(size)))
                          : nullptr;
    if (!line)
        EndRun(ExitCode::kNotEnoughMemory);
    bool understood = ToUtf8(wideLine, line, size) && ParseCommandLine(line, self, options);
    // Where the arguments begin in the UTF-16 line, which a restart passes on.
    options->argumentsAt = static_cast<size_t>(
        MultiByteToWideChar(CP_UTF8, 0, line, static_cast<int>(options->argumentsAt), nullptr, 0));
    HeapRelease(nullptr, line);
    if (understood && options->directory[0] && !ToAnsi(options->directory, sizeof options->directory, true)) {
        understood = false;
        for (size_t at = 0; at < sizeof options->directory; ++at)
            options->wrong[at] = options->directory[at];
    } else if (!understood) {
        ToAnsi(options->wrong, sizeof options->wrong, false);
    }
    return understood;
}

HANDLE OpenRequestedLog(const CommandLine &options)
{
    const auto getTempPathW = ResolveLoaded<GetTempPathWFn>("kernel32.dll", "GetTempPathW");
    const bool wide = !IsWindows9x() && getTempPathW;
    // Room for the temporary directory and the name behind it.
    WCHAR widePath[MAX_PATH + 64];
    char path[MAX_PATH + 64];
    if (options.log == LogRequest::AtPath) {
        if (!wide)
            return CreateForWriting(options.logPath);
        return MultiByteToWideChar(CP_UTF8, 0, options.logPath, -1, widePath, MAX_PATH)
                   ? CreateForWritingWide(widePath)
                   : INVALID_HANDLE_VALUE;
    }
    const DWORD length = wide ? getTempPathW(MAX_PATH, widePath) : GetTempPathA(MAX_PATH, path);
    if (length == 0 || length >= MAX_PATH)
        return INVALID_HANDLE_VALUE;
    SYSTEMTIME today;
    GetLocalTime(&today);
    // The temporary directory of LocalSystem is open to every user: a name
    // of the day and a number could be made there in advance, as a file or
    // a link. The process id and the tick count make a name that cannot be
    // known before this moment; one that is taken all the same is passed
    // over, never followed, and never the end of the run.
    HANDLE log = INVALID_HANDLE_VALUE;
    for (DWORD attempt = 0; attempt < 100; ++attempt) {
        // The directory ends in a backslash; the name is ASCII.
        wsprintfA(path + length, "Vorn Setup Log %04u-%02u-%02u %lu-%lu.txt", today.wYear, today.wMonth, today.wDay,
                  GetCurrentProcessId(), GetTickCount() + attempt);
        if (wide)
            log = MultiByteToWideChar(CP_ACP, 0, path + length, -1, widePath + length, 64)
                      ? CreateForWritingWide(widePath, CREATE_NEW)
                      : INVALID_HANDLE_VALUE;
        else
            log = CreateForWriting(path, CREATE_NEW);
        const DWORD error = GetLastError();
        if (log != INVALID_HANDLE_VALUE ||
            (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS && error != ERROR_CANT_RESOLVE_FILENAME))
            break;
    }
    return log;
}
