// The judgement of a file opened for writing, from its handle's facts: write
// through it, replace its name, or refuse it.
#include "base/opened_name.h"

#include "base/path.h"

NameVerdict JudgeOpenedName(DWORD links, DWORD attributes, bool leadsElsewhere, bool createdNow)
{
    if (leadsElsewhere)
        return NameVerdict::Refuse;
    if (!createdNow && (links != 1 || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)))
        return NameVerdict::ReplaceName;
    return NameVerdict::WriteThrough;
}

bool IsFolderFollowedByName(const char *finalPath, const char *folderFinalPath, const char *name)
{
    // Equal bytes up to the folder's NUL leave `finalPath + at` at the start
    // of a character, as in the folder's text.
    size_t at = 0;
    for (; folderFinalPath[at]; ++at)
        if (finalPath[at] != folderFinalPath[at])
            return false;
    if (!EndsWithSeparator(folderFinalPath) && finalPath[at++] != '\\')
        return false;
    return lstrcmpiA(finalPath + at, name) == 0;
}

bool IsFolderOfItsOwn(DWORD attributes, DWORD reparseTag)
{
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    return !(attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !IsReparseTagNameSurrogate(reparseTag);
}
