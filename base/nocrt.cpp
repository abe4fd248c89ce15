// The few C runtime functions that the compiler and zlib call, for a
// program linked without any C runtime.
//
// This file must be built with -fno-tree-loop-distribute-patterns: otherwise
// GCC recognises the loops below as memset/memcpy and compiles them into
// calls to themselves.
#include <windows.h>
#include <stddef.h>

extern "C" {

void *memcpy(void *dest, const void *src, size_t count)
{
    unsigned char *to = static_cast<unsigned char *>(dest);
    const unsigned char *from = static_cast<const unsigned char *>(src);
    while (count--)
        *to++ = *from++;
    return dest;
}

void *memset(void *dest, int value, size_t count)
{
    unsigned char *to = static_cast<unsigned char *>(dest);
    while (count--)
        *to++ = static_cast<unsigned char>(value);
    return dest;
}

// zlib's zcalloc/zcfree reference these; they are never called because the
// installer always sets the stream's own allocation hooks.
void *malloc(size_t size)
{
    return HeapAlloc(GetProcessHeap(), 0, size);
}

void free(void *block)
{
    if (block)
        HeapFree(GetProcessHeap(), 0, block);
}

}
