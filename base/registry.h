// The registry calls every layer makes: open, read and write, each in one
// place. A null root (a key that could not be opened) makes each of them fail.
#pragma once

#include <windows.h>

// Opens `subKey` below `root` with `access` (and `options`, such as the
// option to open a link as itself); nullptr when it cannot be opened.
HKEY OpenRegistryKey(HKEY root, const char *subKey, REGSAM access, DWORD options = 0);

// Opens `subKey` below `root` with `access`, creating it and every missing
// level above it; an existing key is opened as it stands. nullptr when it
// can be neither.
HKEY CreateRegistryKey(HKEY root, const char *subKey, REGSAM access);

// Closes a key from OpenRegistryKey or CreateRegistryKey; nullptr is ignored.
void CloseRegistryKey(HKEY key);

// Reads `valueName` ("" for the default value) of `subKey` below `root` (of
// `root` itself when `subKey` is nullptr) into `buffer`, which holds `*size`
// bytes; `*size` becomes the length read and `*type`, unless nullptr, the
// value's type. False when the key or value is missing or does not fit.
bool ReadRegistryValue(HKEY root, const char *subKey, const char *valueName, DWORD *type, void *buffer,
                       DWORD *size);

// Stores `size` bytes of `data` as the value `valueName` of type `type` of
// `subKey` below `root`, creating the key and every missing level above it.
bool WriteRegistryValue(HKEY root, const char *subKey, const char *valueName, DWORD type, const void *data,
                        DWORD size);

// WriteRegistryValue of `text` and its NUL as REG_SZ.
bool WriteRegistryString(HKEY root, const char *subKey, const char *valueName, const char *text);
