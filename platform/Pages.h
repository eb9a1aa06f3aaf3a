// Memory straight from the system in whole pages, zeroed, for buffers too large for the heap to
// be worth it.
#pragma once

#include <cstddef>

namespace platform {

// Reserves and commits `bytes` (a multiple of 4096) of zeroed memory. With hugePages (bytes then
// a multiple of 2 MiB) the memory lies on 2 MiB boundaries and is marked for transparent huge
// pages where the system has them (Linux); elsewhere the hint is dropped. Null when the system
// refuses.
void* MapPages(size_t bytes, bool hugePages);
// Gives back memory from MapPages, with the size it was mapped with.
void UnmapPages(void* data, size_t bytes);

}  // namespace platform
