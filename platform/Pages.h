// Memory straight from the system in whole pages, zeroed, for buffers too large for the heap to
// be worth it.
#pragma once

#include <cstddef>

namespace platform {

// Reserves and commits `bytes` (a multiple of 4096) of zeroed memory. With hugePages (bytes then
// a multiple of 2 MiB) the memory lies on 2 MiB boundaries, and where the system has transparent
// huge pages (Linux) it is touched whole at once, in huge pages while they come fast and in small
// pages once one has not (posix/Pages.cpp says what was measured); elsewhere the hint is dropped.
// Null when the system refuses, or has not the memory for what it is to touch.
void* MapPages(size_t bytes, bool hugePages);
// Gives back memory from MapPages, with the size it was mapped with.
void UnmapPages(void* data, size_t bytes);

}  // namespace platform
