// The probe in the installer's process (installer_probe.cpp): a copy of the
// installer in a folder of its own with the probe beside it as version.dll,
// which Wine's user32 loads before the installer's first instruction.
#pragma once

#include <string>

namespace vorn_test {

// The probe's settings, read from the environment the copy inherits (the
// probe's source says what each does).
constexpr const char *kProbeSettings[] = {"VORN_PROBE_RECORD",     "VORN_PROBE_FAIL_BOX",
                                          "VORN_PROBE_MUTEX",      "VORN_PROBE_ERROR_MODE",
                                          "VORN_PROBE_FIXED_NAME", "VORN_PROBE_DECLINE_ELEVATION"};

// Makes `folder` (unless it is there) with a copy of the installer and the probe beside it, tells Wine to
// prefer that version.dll over its own, and has the probe record into `record`; the copy's path.
std::string PlaceProbedInstaller(const std::string &folder, const std::string &record);

// Clears every probe setting and Wine's preference for the copy's version.dll.
void ForgetProbe();

}  // namespace vorn_test
