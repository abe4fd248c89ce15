// The process heap behind zlib's allocation hooks and every block the
// installer asks for.
#include "base/heap.h"

char *WorkBuffer;

static HANDLE ProcessHeap;

void PrepareHeap()
{
    ProcessHeap = GetProcessHeap();
}

void *HeapAllocZeroed(void *, unsigned int items, unsigned int size)
{
    if (size && items > 0xFFFFFFFFu / size)
        return nullptr;
    return HeapAlloc(ProcessHeap, HEAP_ZERO_MEMORY, items * size);
}

void HeapRelease(void *, void *block)
{
    HeapFree(ProcessHeap, 0, block);
}
