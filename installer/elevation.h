// The restart for administrator rights. The manifest asks for none
// (asInvoker), so that a standard user can start the installer for a
// per-user installation; a machine-wide run needs them.
#pragma once

enum class Elevation {
    NotNeeded,  // elevated already, or a system without elevation (before Vista), or the per-user scope
    Declined,   // the user declined the UAC prompt (ERROR_CANCELLED)
    Failed,     // the restart could not be made
};

// When this run is machine-wide on Vista or later and not elevated,
// restarts the installer elevated through the UAC prompt, once (the
// restarted run carries /ELEVATEDRESTART and never restarts again), with
// the same arguments, waits for it and ends this run with its exit code
// exactly. Runs once the command line is judged, before the one-copy check
// and the log, which are the elevated run's.
Elevation RestartElevatedIfNeeded();

// After a restart that did not happen, with the log open. Declined: a
// person is offered the installation for their account alone (Yes: this run
// goes on in the per-user scope; No: 1602), an unattended run ends with
// 1602. Failed: the reason is logged and the run ends with 1603.
void GoOnWithoutElevation(Elevation elevation);
