// Files, read and written through the system: names are UTF-8 on every platform (on Win32 they
// become UTF-16 at the system's door), and a failure keeps the system's number for it, which
// ErrorText turns into words.
#pragma once

#include <cstdint>
#include <string>

#include "platform/SystemError.h"

namespace platform {

// The most bytes one Read, ReadAt or Write asks of the system: larger requests are cut to it, and
// callers go on with the rest.
inline constexpr int64_t kMaxTransferBytes = int64_t{1} << 30;

// A file open for reading. It is shared with every other reader and writer: the viewer never
// keeps another program from changing or removing a file, and a file that changes under it reads
// as whatever it holds at the moment of each read.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile() { Close(); }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens the named file at its first byte. False when it cannot be opened; LastError() says why.
  bool Open(const std::string& name);
  void Close();
  bool IsOpen() const { return handle_ != kNoHandle; }

  // What the open file is now: its size in bytes (0 for what is not a regular file) and whether
  // it is a regular file, whose bytes can be read at any offset. False when the system cannot say.
  struct Info {
    int64_t size = 0;
    bool regular = false;
  };
  bool Query(Info& info);

  // Reads up to count bytes from the position into out and moves the position past them. Returns
  // the bytes read, 0 at the end of the file, or -1 on a failure (LastError()).
  int64_t Read(void* out, int64_t count);
  // The same from the file offset `offset`, leaving the position where it is (regular files).
  int64_t ReadAt(int64_t offset, void* out, int64_t count);
  // Moves the position to `offset`; false for a file that cannot seek.
  bool Seek(int64_t offset);

  SystemError LastError() const { return lastError_; }

 private:
  static constexpr intptr_t kNoHandle = -1;

  bool Failed();  // records the system's last error; returns false

  intptr_t handle_ = kNoHandle;  // a file descriptor, or a Win32 HANDLE
  // Where the next Read starts, for systems whose positioned reads move the file pointer (Win32);
  // unused where the system keeps the position itself.
  int64_t position_ = 0;
  SystemError lastError_ = 0;
};

// A file created (or emptied) for writing, for the renderer's pictures. The viewer writes nothing.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile() { Close(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the named file, or empties it when it exists. False on a failure (LastError()).
  bool Create(const std::string& name);
  // Writes all count bytes; false on a failure.
  bool Write(const void* data, int64_t count);
  // Closes the file; false when the system reports a failure of the writes it had kept back.
  bool Close();

  SystemError LastError() const { return lastError_; }

 private:
  static constexpr intptr_t kNoHandle = -1;

  bool Failed();

  intptr_t handle_ = kNoHandle;
  SystemError lastError_ = 0;
};

// True when both names exist and name the same file, through whatever path, link or spelling
// (device and inode; on Win32 the volume serial number and the file index).
bool SameFile(const std::string& first, const std::string& second);

}  // namespace platform
