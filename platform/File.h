// Files, read and written through the system: names are UTF-8 on every platform (on Win32 they
// become UTF-16 at the system's door), and a failure keeps the system's number for it, which
// ErrorText turns into words.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/SystemError.h"

namespace platform {

// The most bytes one Read, ReadAt or Write asks of the system: larger requests are cut to it, and
// callers go on with the rest.
inline constexpr int64_t kMaxTransferBytes = int64_t{1} << 30;

// The most bytes held in memory for an input that is not a regular file (see InputFile::Open):
// more than any PSD file holds (its section lengths are 32-bit numbers), and a bound on what a
// stream without end (a device such as /dev/zero) can take.
inline constexpr int64_t kMaxHeldInputBytes = int64_t{4} << 30;

// The name that opens the program's standard input as an InputFile: "/dev/stdin" on POSIX
// systems, where the system itself gives that name; on Win32, which has none, a name that no
// file can have there (it holds '<' and '>'), taken by InputFile::Open.
std::string StandardInputName();

// Bytes kept in memory in pieces of a fixed size, so that growing never copies what is held and
// a read at any offset finds its piece at once.
class HeldBytes {
 public:
  static constexpr int64_t kPieceBytes = int64_t{1} << 20;

  int64_t Size() const { return size_; }
  // Room for the bytes that come next, at least one byte and at most to the end of a piece;
  // nullptr when no memory can be had for it.
  uint8_t* Room(int64_t& count);
  // The first count bytes of the room are now held.
  void Added(int64_t count) { size_ += count; }
  // Copies up to count bytes from offset on; returns the bytes copied, 0 at or past the end.
  int64_t CopyAt(int64_t offset, void* out, int64_t count) const;
  void Clear();

 private:
  std::vector<std::unique_ptr<uint8_t[]>> pieces_;
  int64_t size_ = 0;
};

// A file open for reading. It is shared with every other reader and writer: the viewer never
// keeps another program from changing or removing a file, and a file that changes under it reads
// as whatever it holds at the moment of each read.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile() { Close(); }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens the named file at its first byte. False when it cannot be opened; LastError() says why,
  // or OutOfMemory() that its bytes could not be held. What is not a regular file (a pipe, a
  // terminal, a device, a socket; on Win32 anything that is not a disk file) is read to its end
  // here and held in memory, at most kMaxHeldInputBytes, so that every open file has a size and
  // reads at any offset: a stream decodes as the same bytes in a file would.
  bool Open(const std::string& name);
  void Close();
  bool IsOpen() const { return handle_ != kNoHandle; }
  // True when Open failed because the bytes of a stream could not be held.
  bool OutOfMemory() const { return outOfMemory_; }

  // What the open file is now: its size in bytes and whether its bytes can be read at any offset
  // (always, for a regular file and for one held in memory). False when the system cannot say.
  struct Info {
    int64_t size = 0;
    bool regular = false;
  };
  bool Query(Info& info);

  // Reads up to count bytes from the position into out and moves the position past them. Returns
  // the bytes read, 0 at the end of the file, or -1 on a failure (LastError()).
  int64_t Read(void* out, int64_t count);
  // The same from the file offset `offset`, leaving the position where it is.
  int64_t ReadAt(int64_t offset, void* out, int64_t count);
  // Moves the position to `offset`; false when the system refuses.
  bool Seek(int64_t offset);

  SystemError LastError() const { return lastError_; }

 private:
  static constexpr intptr_t kNoHandle = -1;

  bool Failed();  // records the system's last error; returns false
  // Reads what is not a regular file to its end into held_; false on a failure.
  bool HoldWhole();

  intptr_t handle_ = kNoHandle;  // a file descriptor, or a Win32 HANDLE
  // Where the next Read starts, for a file held in memory and for systems whose positioned reads
  // move the file pointer (Win32); unused where the system keeps the position itself.
  int64_t position_ = 0;
  bool held_ = false;
  HeldBytes bytes_;
  bool outOfMemory_ = false;
  SystemError lastError_ = 0;
};

// A file written for the renderer's pictures; the viewer writes nothing. A file is written under
// a name of its own in the same folder and takes its name only when it is whole (Close), so that
// the name never shows part of a picture: a file not closed (Discard, or the destructor) is
// removed, and what the name held before stays as it was.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile() { Discard(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Starts the named file. Where the name is something other than a regular file (a pipe, a
  // terminal, a device), it is written directly. False on a failure (LastError()).
  bool Create(const std::string& name);
  // Writes to the program's standard output, directly.
  bool CreateStandardOutput();
  // Writes all count bytes; false on a failure.
  bool Write(const void* data, int64_t count);
  // Ends the file and gives it its name; false on a failure (the system's reason for writes it
  // had kept back, or for the renaming), the file then removed.
  bool Close();
  // Ends the file without giving it its name, and removes it.
  void Discard();

  SystemError LastError() const { return lastError_; }

 private:
  static constexpr intptr_t kNoHandle = -1;

  bool Failed();

  intptr_t handle_ = kNoHandle;
  std::string name_;
  // The name written under until Close; empty when the name is written directly.
  std::string temporaryName_;
  SystemError lastError_ = 0;
};

// True when both names exist and name the same file, through whatever path, link or spelling
// (device and inode; on Win32 the volume serial number and the file index).
bool SameFile(const std::string& first, const std::string& second);

}  // namespace platform
