// Replacing the shell extension at the next boot when a running shell holds
// it open. The file writer (fileout/writer.h) calls on this; it calls on
// nothing of the writer's.
#pragma once

#include <windows.h>

enum class Deferral {
    Arranged,             // *temporary is the temporary file; it replaces the DLL at boot
    NotArranged,          // *temporary is the temporary file, but nothing will move it
    TemporaryNotCreated,  // *temporary is INVALID_HANDLE_VALUE
};

// Creates "~vorndll.new" in the current directory into `*temporary` and
// arranges for it to replace "VornShlx.dll" at the next boot; tells the user
// which of the two came about.
Deferral DeferLockedShellExtension(HANDLE *temporary);

// Withdraws this run's replacement at the next boot (the recorded move, or
// the line in wininit.ini) and removes the temporary file, so that neither a
// partly written shell extension nor a later file of the temporary name can
// replace the working one at boot. Says so in a box when the replacement
// cannot be withdrawn.
void DiscardDeferredShellExtension();

// Without administrator rights nothing can be arranged for the next boot,
// but on the NT family a loaded DLL can be renamed: "VornShlx.dll" becomes
// "~vornshx.old" in the same folder, the processes that loaded it keep it,
// and the new one is written under its name. True when it was set aside.
bool SetHeldShellExtensionAside();

// Puts the shell extension this run set aside back under its name (the new
// one, abandoned, is gone), so that the registered server still exists.
void RestoreSetAsideShellExtension();

// Removes the shell extension an earlier run set aside, once nothing holds
// it any more; one still held stays for a later run.
void RemoveSetAsideShellExtension();

// Takes back a replacement at the next boot that an earlier run left pending
// (its temporary file, its recorded move or wininit.ini line), once this run
// has opened "VornShlx.dll" itself: the earlier run's copy would otherwise
// replace the one being written. Logs what it did; the run is incomplete
// when the earlier copy could be neither withdrawn nor removed.
void WithdrawEarlierDeferral();
