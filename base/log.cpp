// The log file and the system's error texts.
#include "base/log.h"

#include <stdarg.h>

#include "base/file_io.h"

// nullptr until a log is started.
static HANDLE LogFile;

void StartLog(HANDLE file)
{
    LogFile = file;
}

void Log(const char *format, ...)
{
    if (!LogFile)
        return;
    // The time stamp, up to 1024 formatted characters, CR LF.
    static char line[24 + 1024 + 3];
    SYSTEMTIME now;
    GetLocalTime(&now);
    int length = wsprintfA(line, "%04u-%02u-%02u %02u:%02u:%02u.%03u ", now.wYear, now.wMonth, now.wDay, now.wHour,
                           now.wMinute, now.wSecond, now.wMilliseconds);
    va_list arguments;
    va_start(arguments, format);
    length += wvsprintfA(line + length, format, arguments);
    va_end(arguments);
    // CR and LF are single-byte characters in every code page and never the
    // second byte of a two-byte one, so this byte-wise pass is safe.
    for (int at = 0; at < length; ++at)
        if (line[at] == '\r' || line[at] == '\n')
            line[at] = ' ';
    while (length && line[length - 1] == ' ')
        --length;
    line[length++] = '\r';
    line[length++] = '\n';
    WriteAll(LogFile, line, static_cast<DWORD>(length));
}

// The latest text from FormatMessageA, released at the next LastErrorText.
static char *SystemErrorText;

const char *LastErrorText()
{
    const DWORD code = GetLastError();
    if (SystemErrorText) {
        LocalFree(SystemErrorText);
        SystemErrorText = nullptr;
    }
    if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                       nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                       reinterpret_cast<char *>(&SystemErrorText), 0, nullptr))
        return SystemErrorText;

    // The system has no text for this code: the number at least lets the
    // user look it up.
    SystemErrorText = nullptr;
    static char unknown[64];
    wsprintfA(unknown, "Windows error %lu (no description available).", code);
    return unknown;
}
