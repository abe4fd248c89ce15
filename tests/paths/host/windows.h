// A stand-in for <windows.h> in the native builds of base/path.cpp and
// base/opened_name.cpp: the calls and names they use, for a single-byte code
// page, where every byte is a character. The two-byte code pages are tested
// under Wine (path_text_test).
#pragma once

#include <strings.h>
#include <wchar.h>
#include <wctype.h>

#define WINAPI
using DWORD = unsigned long;
constexpr DWORD MAX_PATH = 260;
using LCID = DWORD;
using WCHAR = wchar_t;
using LPCWSTR = const WCHAR *;
using HMODULE = void *;
using FARPROC = void (*)();

constexpr LCID LOCALE_INVARIANT = 0x7F;
constexpr DWORD NORM_IGNORECASE = 0x1;
constexpr int CSTR_LESS_THAN = 1;
constexpr int CSTR_EQUAL = 2;
constexpr int CSTR_GREATER_THAN = 3;

// Whether the stand-in system has CompareStringW with LOCALE_INVARIANT (XP
// and later), or lacks it, as Windows 95 lacks the function and NT 4 the
// locale. A test sets it.
inline bool StandInHasInvariantLocale = true;

constexpr LCID LOCALE_USER_DEFAULT = 0x0400;

// A letter in lower case as a Turkish user's locale has it: the lower case
// of I is the dotless i (U+0131), that of the dotted capital (U+0130) is i.
inline wchar_t TurkishLower(wchar_t c)
{
    return c == L'I' ? L'\x0131' : c == L'\x0130' ? L'i' : towlower(c);
}

// The invariant locale's comparison without regard to case, for ASCII
// names; and the stand-in user's locale, which is Turkish.
// A count of -1 stands for the text up to its NUL.
inline int WINAPI StandInCompareStringW(LCID locale, DWORD flags, LPCWSTR a, int aCount, LPCWSTR b, int bCount)
{
    if (flags != NORM_IGNORECASE || (locale != LOCALE_INVARIANT && locale != LOCALE_USER_DEFAULT))
        return 0;
    const size_t aLength = aCount < 0 ? wcslen(a) : static_cast<size_t>(aCount);
    const size_t bLength = bCount < 0 ? wcslen(b) : static_cast<size_t>(bCount);
    int order = 0;
    for (size_t at = 0; !order && (at < aLength || at < bLength); ++at) {
        const wchar_t charA = at < aLength ? a[at] : 0;
        const wchar_t charB = at < bLength ? b[at] : 0;
        order = locale == LOCALE_INVARIANT
                    ? static_cast<int>(towlower(charA)) - static_cast<int>(towlower(charB))
                    : static_cast<int>(TurkishLower(charA)) - static_cast<int>(TurkishLower(charB));
    }
    return order < 0 ? CSTR_LESS_THAN : order > 0 ? CSTR_GREATER_THAN : CSTR_EQUAL;
}

inline HMODULE GetModuleHandleA(const char *)
{
    return reinterpret_cast<HMODULE>(1);
}

inline FARPROC GetProcAddress(HMODULE, const char *name)
{
    return StandInHasInvariantLocale && !strcasecmp(name, "CompareStringW")
               ? reinterpret_cast<FARPROC>(&StandInCompareStringW)
               : nullptr;
}

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

constexpr bool IsReparseTagNameSurrogate(DWORD tag)
{
    return (tag & 0x20000000) != 0;
}

inline char *CharNextA(const char *text)
{
    return const_cast<char *>(*text ? text + 1 : text);
}

inline int lstrcmpiA(const char *a, const char *b)
{
    return strcasecmp(a, b);
}
