// A stand-in for <windows.h> in the native builds of base/path.cpp and
// base/opened_name.cpp: the calls and names they use, for a single-byte code
// page, where every byte is a character. The two-byte code pages are tested
// under Wine (path_text_test).
#pragma once

#include <strings.h>

using DWORD = unsigned long;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

constexpr bool IsReparseTagNameSurrogate(DWORD tag)
{
    return (tag & 0x20000000) != 0;
}

constexpr DWORD LOCALE_INVARIANT = 0x7F;
constexpr DWORD NORM_IGNORECASE = 0x1;
constexpr int CSTR_EQUAL = 2;

// As on Windows 95, which knows no invariant locale: the caller's own
// comparison is what the native tests see.
inline int CompareStringA(DWORD, DWORD, const char *, int, const char *, int)
{
    return 0;
}

inline char *CharNextA(const char *text)
{
    return const_cast<char *>(*text ? text + 1 : text);
}

inline int lstrcmpiA(const char *a, const char *b)
{
    return strcasecmp(a, b);
}
