// A target for tests: a surface to inspect, every call counted, every message kept, and hooks
// that run inside each refresh and each event pump.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "canvas/Surface.h"
#include "psd/Module1.h"
#include "tests/support/PsdBuilder.h"
#include "tests/support/System.h"

namespace psdtest {

class TestTarget final : public psd::Target {
 public:
  explicit TestTarget(canvas::Surface s = canvas::Surface::Fixed(16, 16, 0xABABAB))
      : surface(std::move(s)) {}

  canvas::Dc hDC() override {
    ++hdcCalls;
    return canvas::Dc(surface);
  }
  void Refresh() override {
    ++refreshes;
    events += 'R';
    if (onRefresh) onRefresh();
  }
  void PumpEvents() override {
    ++pumps;
    events += 'P';
    if (onPump) onPump();
  }
  void ShowError(const std::string& text, psd::MessageKind kind) override {
    messages.push_back(text);
    kinds.push_back(kind);
  }

  canvas::Surface surface;
  int hdcCalls = 0;
  int refreshes = 0;
  int pumps = 0;
  std::string events;  // every refresh (R) and pump (P), in order
  std::vector<std::string> messages;
  std::vector<psd::MessageKind> kinds;
  std::function<void()> onRefresh;
  std::function<void()> onPump;
};

// A file in the test's own temporary folder, removed with the object.
class TempFile {
 public:
  explicit TempFile(const Bytes& bytes, const std::string& name = "doc.psd") {
    static int serial = 0;
    path_ = Utf8Of(std::filesystem::temp_directory_path() /
                   PathOf("zelbrin-test-" + std::to_string(ProcessId()) + "-" +
                          std::to_string(serial++) + "-" + name));
    std::ofstream out(PathOf(path_), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  ~TempFile() {
    std::error_code ignored;
    std::filesystem::remove(PathOf(path_), ignored);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The bytes a file holds (none when it cannot be read).
inline Bytes FileBytes(const std::string& name) {
  std::ifstream in(PathOf(name), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Decodes the bytes as a file onto the target: once, or with a decoder that keeps what it keeps
// from one decode to the next.
inline void Decode(const Bytes& bytes, TestTarget& target) {
  TempFile file(bytes);
  psd::DecodePsd(file.path(), target);
}
inline void Decode(psd::Decoder& decoder, const Bytes& bytes, TestTarget& target,
                   const psd::DecodeOptions& options = {}) {
  TempFile file(bytes);
  decoder.Decode(file.path(), target, options);
}

}  // namespace psdtest
