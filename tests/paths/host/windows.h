// A stand-in for <windows.h> in the native build of base/path.cpp: the one
// call it makes, for a single-byte code page, where every byte is a
// character. The two-byte code pages are tested under Wine (path_text_test).
#pragma once

inline char *CharNextA(const char *text)
{
    return const_cast<char *>(*text ? text + 1 : text);
}
