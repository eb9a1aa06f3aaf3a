// VirtualAlloc: committed memory reads as zero. Windows has no transparent huge pages (its large
// pages need a privilege the viewer does not ask for), so the huge-page hint is dropped.
#include <windows.h>

#include "platform/Pages.h"

namespace platform {

void* MapPages(size_t bytes, bool /*hugePages*/) {
  return ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void UnmapPages(void* data, size_t /*bytes*/) {
  if (data != nullptr) ::VirtualFree(data, 0, MEM_RELEASE);
}

}  // namespace platform
