// Removing a registry tree without following the links in it.
#pragma once

#include <windows.h>

// Deletes `subKey` below `root` with everything below it, down to 32 levels.
// A symbolic link in the tree (also `subKey` itself) is deleted as a link;
// what it points to is never touched. Keys that cannot be deleted stay.
void DeleteRegistryTree(HKEY root, const char *subKey);
