// zlib's inflate refers to crc32 only for gzip-wrapped streams, which the
// installer never carries: its streams are zlib-wrapped and checked with
// Adler-32. The zlib built from source (cmake/zlib-from-source.cmake) leaves
// gzip out and never calls it, and the linker drops this definition; with the
// prebuilt libz-mingw-w64-dev, defining crc32 here keeps crc32.o, with its
// 8 KB of tables, out of the executable.
#include <zlib.h>

extern "C" uLong ZEXPORT crc32(uLong, const Bytef *, uInt)
{
    return 0;
}
