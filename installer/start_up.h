// The installer's first calls: the defences of its start-up, and what only
// its windows need.
#pragma once

// Before anything else: the system's critical-error boxes off (a directory
// typed on an empty removable drive gets the dialog's own message), system
// DLLs only from the system directory where the system allows it, the
// current directory out of the DLL search order, and the system DLLs of
// installer/system_dlls.h loaded by their full paths. Every run, unattended
// or not, starts so.
void HardenStartUp();

// What the dialogs and boxes need before the first one is created: Common
// Controls 6 for the manifest. An unattended run shows no window at all and
// never calls it.
void PrepareForWindows();
