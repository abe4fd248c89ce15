// What a name opened for writing turns out to be, judged from the facts of
// its handle before a byte is written. The installer runs elevated and
// writes into folders a user without administrator rights may have
// prepared: a name there may be a second link to a system file, or lead out
// of the folder altogether.
#pragma once

#include <windows.h>

enum class NameVerdict {
    WriteThrough,  // a file of its own in its folder: empty it and write it
    ReplaceName,   // a hard link or a link of the file system: delete the name, which removes only that link
    Refuse,        // the name leads out of its folder: deleting it would delete what it leads to
};

// `links` and `attributes` as GetFileInformationByHandle reports them;
// `leadsElsewhere` when the final path of the handle is not the final path
// of its folder followed by its name (IsFolderFollowedByName); `createdNow`
// when CREATE_NEW has just made the file, which is then a file of its own
// whatever links a file system may report for it.
NameVerdict JudgeOpenedName(DWORD links, DWORD attributes, bool leadsElsewhere, bool createdNow);

// True when `finalPath` is `folderFinalPath` followed by a backslash (one
// only, also behind a root) and `name`, all in UTF-16. The folder's text
// must match exactly: both sides are the system's resolution of the same
// directory entries. The name may differ in case (IsSameFileName): a
// directory that tells cases apart gives back the exact name it matched, so
// a name of another case is the same directory entry.
bool IsFolderFollowedByName(const WCHAR *finalPath, const WCHAR *folderFinalPath, const WCHAR *name);

// True when two file names (their first `length` characters, or up to
// their NULs with -1) are the same to the file system: compared without
// regard to case, the same way in every locale.
bool IsSameFileName(const WCHAR *a, const WCHAR *b, int length = -1);

// True when the full path `path` names `folder` (with or without a trailing
// backslash) or something below it, the names compared as IsSameFileName
// compares them; false for an empty folder.
bool IsAtOrBelow(const WCHAR *path, const WCHAR *folder);

// True when a folder with `attributes` (as GetFileAttributes reports them)
// and, for a reparse point, `reparseTag` (FindFirstFile's dwReserved0) may
// take files as a directory of its own. A name surrogate (a junction, a
// symbolic link) would put them somewhere else; any other reparse point,
// such as a cloud-file placeholder of a synchronised Desktop, is the folder
// itself.
bool IsFolderOfItsOwn(DWORD attributes, DWORD reparseTag);
