// Drives the real installer from a test executable running in the same Wine
// prefix: starts it, finds its windows, reads and presses what a user would,
// and checks what it left on disk and in the registry. This header gathers
// the support by topic; include it, or only the topics a test needs.
//
// Conventions: every wait polls (PollUntil) for a condition and gives up after
// a timeout with a googletest failure that says what was awaited and which
// windows the process had; functions that can fail return something testable
// (nullptr, false, an AssertionResult), so that a test can ASSERT on the
// result and stop. Paths are Windows paths (C:\..., Z:\...). Everything is in
// namespace vorn_test; a test file says `using namespace vorn_test;` inside
// its own anonymous namespace.
#pragma once

#include "support/files.h"            // files, held files, scratch directories, stamps
#include "support/installer_facts.h"  // the installer's files, windows, ids and registry entries
#include "support/installer_run.h"    // the installer's run and the reset of the machine
#include "support/message_box.h"      // message boxes: reading and checking them
#include "support/poll.h"             // the one polling helper and the timeouts
#include "support/probe.h"            // the probe in a copy of the installer
#include "support/process_list.h"     // the running processes, by name and parent
#include "support/processes.h"        // processes, windows, controls, key presses
#include "support/registry.h"         // TestReg... helpers
#include "support/snapshot.h"         // the machine before and after a run
#include "support/wine_host.h"        // the build's files through Z:, the shell's folders
