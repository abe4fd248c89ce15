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

void StopLog()
{
    if (LogFile && LogFile != INVALID_HANDLE_VALUE)
        CloseHandle(LogFile);
    LogFile = nullptr;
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

const char *LastErrorText()
{
    // The system's texts are a line or two; one that does not fit gets the
    // number instead.
    static char text[512];
    const DWORD code = GetLastError();
    if (!FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text, nullptr))
        // The system has no text for this code: the number at least lets
        // the user look it up.
        wsprintfA(text, "Windows error %lu (no description available).", code);
    return text;
}
