// Registry access for the shell and file-type registration. Both helpers
// return exactly 1 or 0, so that their results can be added up.
#pragma once

#include <windows.h>

// Reads `valueName` ("" for the default value) of `subKey` below `root` into
// `buffer`; 1 when the value exists and fits into `size` bytes. A null
// `root` (a key that could not be opened) reads nothing.
int ReadRegistryValue(HKEY root, const char *subKey, const char *valueName, void *buffer, DWORD size);

// Stores `text` as the REG_SZ value `valueName` of `subKey` below `root`,
// creating the key and every missing level above it; 1 on success, 0 for a
// null `root`.
int WriteRegistryString(HKEY root, const char *subKey, const char *valueName, const char *text);

// Deletes `subKey` below `root` with everything below it, down to 32 levels.
// A symbolic link in the tree (also `subKey` itself) is deleted as a link;
// what it points to is never touched. Keys that cannot be deleted stay.
void DeleteRegistryTree(HKEY root, const char *subKey);
