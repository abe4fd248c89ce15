// Checks of what the registration leaves in the registry, shared by the tests
// that run the installer and the tests that call the registration directly.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/driver.h"

namespace vorn_test {

// The options value before anybody changed it.
extern const std::vector<BYTE> kDefaultOptions;

// "HKCR", "HKLM", "HKCU", or "(scratch root)" for any other key.
std::string RootName(HKEY root);

// The entry is there with exactly its type and data (a REG_SZ with its terminating NUL).
::testing::AssertionResult HasEntry(const RegistryEntry &entry);
void ExpectEntries(const std::vector<RegistryEntry> &entries);

// The options value below `user` holds exactly `bytes` as REG_BINARY.
::testing::AssertionResult HasOptions(const std::vector<BYTE> &bytes, HKEY user = HKEY_CURRENT_USER);

}  // namespace vorn_test
