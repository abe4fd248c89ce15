// The judgement of a file opened for writing, from its handle's facts: write
// through it, replace its name, or refuse it.
#include "base/opened_name.h"


NameVerdict JudgeOpenedName(DWORD links, DWORD attributes, bool leadsElsewhere, bool createdNow)
{
    if (leadsElsewhere)
        return NameVerdict::Refuse;
    if (!createdNow && (links != 1 || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)))
        return NameVerdict::ReplaceName;
    return NameVerdict::WriteThrough;
}

bool IsSameFileName(const WCHAR *a, const WCHAR *b, int length)
{
    // LOCALE_INVARIANT is known from Windows XP on; before that the call
    // fails (and Windows 95 has no CompareStringW to call), and letters
    // compare by their ASCII upper case, everything else exactly. The user's
    // locale would make "VORNGUI.EXE" and "VornGui.exe" two names under a
    // Turkish one, whose upper-case i is dotted.
    using CompareStringWFn = int(WINAPI *)(LCID, DWORD, LPCWSTR, int, LPCWSTR, int);
    const auto compare = reinterpret_cast<CompareStringWFn>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "CompareStringW")));
    const int order = compare ? compare(LOCALE_INVARIANT, NORM_IGNORECASE, a, length, b, length) : 0;
    if (order)
        return order == CSTR_EQUAL;
    for (; length; ++a, ++b, --length) {
        const WCHAR upperA = *a >= L'a' && *a <= L'z' ? static_cast<WCHAR>(*a - 32) : *a;
        const WCHAR upperB = *b >= L'a' && *b <= L'z' ? static_cast<WCHAR>(*b - 32) : *b;
        if (upperA != upperB)
            return false;
        if (!*a)
            return true;
    }
    return true;
}

bool IsFolderFollowedByName(const WCHAR *finalPath, const WCHAR *folderFinalPath, const WCHAR *name)
{
    size_t at = 0;
    for (; folderFinalPath[at]; ++at)
        if (finalPath[at] != folderFinalPath[at])
            return false;
    if ((at == 0 || folderFinalPath[at - 1] != L'\\') && finalPath[at++] != L'\\')
        return false;
    return IsSameFileName(finalPath + at, name);
}

bool IsAtOrBelow(const WCHAR *path, const WCHAR *folder)
{
    int length = 0;
    while (folder[length])
        ++length;
    while (length && folder[length - 1] == L'\\')
        --length;
    for (int at = 0; at < length; ++at)
        if (!path[at])
            return false;
    return length && (!path[length] || path[length] == L'\\') && IsSameFileName(path, folder, length);
}

bool IsFolderOfItsOwn(DWORD attributes, DWORD reparseTag)
{
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    return !(attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !IsReparseTagNameSurrogate(reparseTag);
}
