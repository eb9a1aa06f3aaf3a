// libFuzzer target: any bytes, decoded as a document twice, once onto a small fixed surface and
// once onto the viewer's growing surface. The target's calls cost nothing; the sanitizers and the
// fuzzer's own time and memory limits are the checks, plus the driver's promises to its target
// (the surface handle taken once, at most one message per decode) and a bound on the heap one
// decode holds.
#include <fcntl.h>
#include <sanitizer/allocator_interface.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "canvas/Surface.h"
#include "psd/DecodePsd.h"

namespace {

constexpr canvas::ColorRef kBackground = canvas::Rgb(0xAB, 0xAB, 0xAB);

class QuietTarget final : public psd::Target {
 public:
  explicit QuietTarget(canvas::Surface& s) : surface(s) {}
  canvas::Dc hDC() override {
    ++handles;
    return canvas::Dc(surface);
  }
  void Refresh() override {}
  void PumpEvents() override {}
  void ShowError(const std::string&, psd::MessageKind) override { ++messages; }

  canvas::Surface& surface;
  int handles = 0;
  int messages = 0;
};

// One file per fuzzing process, on tmpfs when the machine has it.
std::string& InputPath() {
  static std::string path = [] {
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/zelbrin-fuzz-" + std::to_string(getpid()) + ".psd";
  }();
  return path;
}

void RemoveInput() {
  unlink(InputPath().c_str());
}

void WriteInput(const uint8_t* data, size_t size) {
  const int fd = open(InputPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    perror("zelbrin-fuzz: cannot write the input file");
    abort();
  }
  size_t written = 0;
  while (written < size) {
    const ssize_t n = write(fd, data + written, size - written);
    if (n <= 0) {
      perror("zelbrin-fuzz: cannot write the input file");
      abort();
    }
    written += static_cast<size_t>(n);
  }
  close(fd);
}

// The heap a decode may hold at once, all of its allocations together; the fuzzer's own limit
// (-malloc_limit_mb) only sees one allocation at a time.
constexpr size_t kMaxDecodeHeapBytes = size_t{256} << 20;

// The heap in use when the decode began, and the most in use since, while a decode runs.
bool measuring = false;
size_t heapAtStart = 0;
size_t heapPeak = 0;

void OnMalloc(const volatile void*, size_t) {
  if (!measuring) return;
  const size_t inUse = __sanitizer_get_current_allocated_bytes();
  if (inUse > heapPeak) heapPeak = inUse;
}

void OnFree(const volatile void*) {}

// The surfaces live for the whole run and are cleared after a decode that painted: setting up or
// clearing the growing surface's quarter million tile slots costs more than most decodes.
void DecodeOnto(canvas::Surface& surface) {
  if (surface.TileBytes() != 0) surface.Clear();
  // The decoder lives for the whole run, as the window's does.
  static psd::Decoder decoder;
  QuietTarget target(surface);
  heapAtStart = heapPeak = __sanitizer_get_current_allocated_bytes();
  measuring = true;
  decoder.Decode(InputPath(), target);
  measuring = false;
  if (heapPeak - heapAtStart > kMaxDecodeHeapBytes) {
    fprintf(stderr, "zelbrin-fuzz: one decode held %zu bytes of heap at once\n",
            heapPeak - heapAtStart);
    abort();
  }
  // The surface's tiles on their own: after the first inputs it paints into tiles kept from
  // earlier ones, which the heap measure above does not see again.
  if (surface.TileBytes() > kMaxDecodeHeapBytes) {
    fprintf(stderr, "zelbrin-fuzz: one decode painted %zu bytes of tiles\n", surface.TileBytes());
    abort();
  }
  if (target.handles != 1 || target.messages > 1) {
    fprintf(stderr, "zelbrin-fuzz: %d surface handles and %d messages in one decode\n",
            target.handles, target.messages);
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  atexit(RemoveInput);
  __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteInput(data, size);
  static canvas::Surface fixed = canvas::Surface::Fixed(64, 64, kBackground);
  static canvas::Surface growing = canvas::Surface::Growing(449, 343, kBackground);
  DecodeOnto(fixed);
  DecodeOnto(growing);
  return 0;
}
