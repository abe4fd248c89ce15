#include "registration/entries.h"

namespace vorn_test {

const std::vector<BYTE> kDefaultOptions = {0x4F, 0xFD};

std::string RootName(HKEY root)
{
    return root == HKEY_CLASSES_ROOT    ? "HKCR"
           : root == HKEY_LOCAL_MACHINE ? "HKLM"
           : root == HKEY_CURRENT_USER  ? "HKCU"
                                        : "(scratch root)";
}

::testing::AssertionResult HasEntry(const RegistryEntry &entry)
{
    const TestRegValue value = TestRegRead(entry.root, entry.key, entry.name);
    const std::string where = RootName(entry.root) + "\\" + entry.key + " [" + entry.name + "]";
    if (!value.found)
        return ::testing::AssertionFailure() << where << " is missing";
    if (entry.type == REG_DWORD) {
        if (value.type != REG_DWORD || value.data.size() != 4 || value.AsDword() != entry.number)
            return ::testing::AssertionFailure() << where << " holds " << value.AsDword() << " (type " << value.type
                                                 << ", " << value.data.size() << " bytes), expected REG_DWORD "
                                                 << entry.number;
        return ::testing::AssertionSuccess();
    }
    const std::string stored(value.data.begin(), value.data.end());
    if (value.type != REG_SZ || stored != entry.data + std::string(1, '\0'))
        return ::testing::AssertionFailure() << where << " holds \"" << value.AsString() << "\" (type " << value.type
                                             << ", " << value.data.size() << " bytes), expected REG_SZ \""
                                             << entry.data << "\"";
    return ::testing::AssertionSuccess();
}

void ExpectEntries(const std::vector<RegistryEntry> &entries)
{
    for (const RegistryEntry &entry : entries)
        EXPECT_TRUE(HasEntry(entry));
}

::testing::AssertionResult HasOptions(const std::vector<BYTE> &bytes, HKEY user)
{
    const TestRegValue value = TestRegRead(user, kOptionsKey, "options");
    if (!value.found)
        return ::testing::AssertionFailure() << "\"options\" is missing";
    if (value.type != REG_BINARY || value.data != bytes) {
        ::testing::AssertionResult failure = ::testing::AssertionFailure();
        failure << "\"options\" is of type " << value.type << " with bytes";
        for (BYTE b : value.data)
            failure << " " << std::hex << static_cast<int>(b);
        return failure;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace vorn_test
