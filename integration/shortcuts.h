// Shell links to the installed program and readme.
#pragma once

// Makes "Vorn.lnk" on the current user's desktop when `desktop` is set,
// and the "Vorn" group with links to the readme, the program and its
// uninstall command in the Start Menu when `startMenu` is set. Targets are
// in the install directory, which is the current directory. A link whose
// name exists is replaced, never written through, and links go only into
// folders that are directories of their own (not links to elsewhere). Logs
// each link with its full path, and what failed; false when any link asked
// for was not made.
bool CreateShortcuts(bool desktop, bool startMenu);
