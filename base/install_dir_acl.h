// The security an install directory outside the system's protected folders
// gets, as bytes built at compile time by pure functions: the owner, and the
// protected DACL of the kind Program Files has. Every user may read and run
// what is installed; only administrators and the system may change it.
// Without it a directory in a drive's root inherits "Authenticated Users:
// Modify", and any user could replace the shell extension that every
// user's Explorer loads, administrators' too.
#pragma once

#include <stddef.h>

namespace InstallDirAcl {

// The access masks of the DACL's entries.
constexpr unsigned long kFullControl = 0x001F01FF;    // FILE_ALL_ACCESS
constexpr unsigned long kReadAndExecute = 0x001200A9;  // FILE_GENERIC_READ | FILE_GENERIC_EXECUTE
// Each entry is inherited by files (OBJECT_INHERIT_ACE) and folders
// (CONTAINER_INHERIT_ACE) below the directory.
constexpr unsigned char kInheritedBelow = 0x03;

// Well-known SIDs: revision 1, the NT authority (5), and their
// sub-authorities.
constexpr size_t kBuiltinSidSize = 16;  // S-1-5-32-5xx: two sub-authorities
constexpr size_t kSystemSidSize = 12;   // S-1-5-18: one
constexpr size_t kAceHeaderAndMask = 8;
constexpr size_t kAclHeader = 8;
constexpr size_t kDaclSize = kAclHeader + 3 * kAceHeaderAndMask + 2 * kBuiltinSidSize + kSystemSidSize;

struct alignas(4) Bytes {
    unsigned char owner[kBuiltinSidSize];  // Administrators, S-1-5-32-544
    // An ACL of revision 2: Administrators and SYSTEM full control, Users
    // read and execute, each inherited below.
    unsigned char dacl[kDaclSize];
    // An ACL without entries: given to a file with its DACL unprotected, it
    // leaves the file the entries it inherits from its directory, nothing
    // else.
    unsigned char inheritedOnly[kAclHeader];
};

constexpr void PutWord(unsigned char *at, unsigned value)
{
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
}

constexpr void PutLong(unsigned char *at, unsigned long value)
{
    PutWord(at, static_cast<unsigned>(value & 0xFFFF));
    PutWord(at + 2, static_cast<unsigned>(value >> 16));
}

// S-1-5-<first>[-<second>] at `at`; returns its size.
constexpr size_t PutNtSid(unsigned char *at, unsigned long first, unsigned long second)
{
    at[0] = 1;                      // revision
    at[1] = second ? 2 : 1;         // sub-authorities
    for (int i = 2; i < 7; ++i)     // the authority, six bytes big-endian
        at[i] = 0;
    at[7] = 5;
    PutLong(at + 8, first);
    if (second)
        PutLong(at + 12, second);
    return second ? kBuiltinSidSize : kSystemSidSize;
}

// An ACL header of revision 2 for `size` bytes and `count` entries.
constexpr void PutAclHeader(unsigned char *at, size_t size, unsigned count)
{
    at[0] = 2;  // ACL_REVISION
    at[1] = 0;
    PutWord(at + 2, static_cast<unsigned>(size));
    PutWord(at + 4, count);
    PutWord(at + 6, 0);
}

// An access-allowed entry for S-1-5-<first>[-<second>]; returns its size.
constexpr size_t PutAllowed(unsigned char *at, unsigned long mask, unsigned long first, unsigned long second)
{
    const size_t size = kAceHeaderAndMask + PutNtSid(at + kAceHeaderAndMask, first, second);
    at[0] = 0;  // ACCESS_ALLOWED_ACE_TYPE
    at[1] = kInheritedBelow;
    PutWord(at + 2, static_cast<unsigned>(size));
    PutLong(at + 4, mask);
    return size;
}

constexpr Bytes Build()
{
    Bytes bytes = {};
    PutNtSid(bytes.owner, 32, 544);
    size_t at = kAclHeader;
    at += PutAllowed(bytes.dacl + at, kFullControl, 32, 544);   // BUILTIN\Administrators
    at += PutAllowed(bytes.dacl + at, kFullControl, 18, 0);     // NT AUTHORITY\SYSTEM
    at += PutAllowed(bytes.dacl + at, kReadAndExecute, 32, 545);  // BUILTIN\Users
    PutAclHeader(bytes.dacl, at, 3);
    PutAclHeader(bytes.inheritedOnly, kAclHeader, 0);
    return bytes;
}

}  // namespace InstallDirAcl
