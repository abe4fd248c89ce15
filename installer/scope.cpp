// The scope of an installation.
#include "installer/scope.h"

#include "base/system.h"

LinkFolders LinkFoldersOfThisRun()
{
    return IsWindows9x() ? kOwnLinkFolders : kCommonLinkFolders;
}
