// The PNG is written here from its parts: the signature, the header chunk, the palette for a
// palette PNG, the rows as one zlib stream in data chunks, and the end chunk.
//
// The rows are cut into pieces of about kPieceBytes, whole bands of the surface's tiles, each
// filtered and compressed on its own (tools/Deflate.h) by whichever thread takes it, and written
// in order as they are done: each piece is one data chunk, the first led by the zlib header, the
// last followed by the Adler-32 of all the rows, combined from the pieces' own. At most
// kPiecesInFlightPerThread pieces a thread wait to be written, which bounds the memory.
//
// Filters, measured on the benchmark's documents: Sub on every row of a gray or RGB picture
// compresses within 4 % of the best of the five filters chosen row by row (by the least sum of
// magnitudes), smaller than that choice on gray and layered pictures, at a fifth of the work. A
// palette's indexes have no order that a difference could use, so its rows are left unfiltered.
//
// A small picture (kSmallPictureBytes of rows in its kind at most), where time hardly counts but a
// few bytes are a large share of the file, is written in one piece the slow way instead: None,
// Sub, Up and Paeth on every row and the five-way choice row by row are tried by the fast
// compressor (on a sample of the rows of a taller picture), and the smallest is compressed again
// by zlib at its best level, the smaller of the two kept. On the test corpus the files are 30 %
// smaller than by the usual way, at 5 to 45 ms more each.
#include "tools/PngWriter.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <zlib.h>

#include "canvas/ColorRef.h"
#include "tools/Deflate.h"

namespace tools {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kFilterNone = 0;
constexpr uint8_t kFilterSub = 1;
constexpr uint8_t kFilterUp = 2;
constexpr uint8_t kFilterAverage = 3;
constexpr uint8_t kFilterPaeth = 4;
// Pictures of at most this many bytes of rows in their kind are written the slow, small way.
constexpr size_t kSmallPictureBytes = size_t{2} << 20;
// zlib's stream header for its best level (the level is informative only).
constexpr uint8_t kZlibBestHeader[2] = {0x78, 0xDA};
// Filtered bytes of one piece, about: large enough that a piece's fresh compression window costs
// little, small enough that a large picture makes many pieces for the threads to share.
constexpr size_t kPieceBytes = size_t{1} << 20;
constexpr int kPiecesInFlightPerThread = 2;
constexpr int kMaxPaletteColours = 256;
// A surface's own index colours are taken as the palette from this many pixels on; smaller
// pictures count their colours.
constexpr int64_t kLeastPixelsForKnownPalette = 256 * 1024;

constexpr const char* kOutOfMemory = "out of memory";
constexpr const char* kCompressorFailure = "the PNG could not be compressed";

void PutBigEndian(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value >> 24);
  at[1] = static_cast<uint8_t>(value >> 16);
  at[2] = static_cast<uint8_t>(value >> 8);
  at[3] = static_cast<uint8_t>(value);
}

// Memory found here rather than thrown for: the picture may have taken all there was.
template <typename T>
std::unique_ptr<T[]> Allocate(size_t count) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

// Starts helper(k) on threads of their own for k from 1 to threads - 1, runs helper(0) here and
// waits for the others; returns how many ran. Threads the system will not start leave their
// work to the others.
template <typename Helper>
int RunOnThreads(int threads, Helper helper) {
  std::vector<std::thread> helpers;
  for (int k = 1; k < threads; ++k) {
    try {
      helpers.emplace_back(helper, k);
    } catch (const std::system_error&) {
      break;
    } catch (const std::bad_alloc&) {
      break;
    }
  }
  helper(0);
  for (std::thread& h : helpers)
    h.join();
  return static_cast<int>(helpers.size()) + 1;
}

// Runs task(i, k) for i from 0 to count - 1 on up to `threads` threads (k: the thread's number);
// the threads take the tasks in order.
template <typename Task>
void RunTasks(int threads, size_t count, Task task) {
  std::atomic<size_t> next{0};
  RunOnThreads(threads, [&](int k) {
    for (size_t i; (i = next.fetch_add(1)) < count;)
      task(i, k);
  });
}

// Up to 256 colours, each with its place in the order they were added.
class ColourSet {
 public:
  // False, adding nothing, when the colour is new and the set already holds 256.
  bool Add(canvas::ColorRef colour) {
    size_t slot = Slot(colour);
    while (slots_[slot] != kEmpty) {
      if (slots_[slot] == colour) return true;
      slot = (slot + 1) % kSlots;
    }
    if (count_ == kMaxPaletteColours) return false;
    slots_[slot] = colour;
    indexes_[slot] = static_cast<uint8_t>(count_);
    colours_[count_++] = colour;
    return true;
  }
  // The place of a colour that the set holds.
  uint8_t IndexOf(canvas::ColorRef colour) const {
    size_t slot = Slot(colour);
    while (slots_[slot] != colour)
      slot = (slot + 1) % kSlots;
    return indexes_[slot];
  }
  int Count() const { return count_; }
  canvas::ColorRef At(int i) const { return colours_[static_cast<size_t>(i)]; }

 private:
  // Sixteen slots a colour: a lookup almost never walks past the first.
  static constexpr size_t kSlots = 16 * kMaxPaletteColours;
  // Never a surface's colour, whose top byte is 0.
  static constexpr canvas::ColorRef kEmpty = 0xFFFFFFFFu;
  static size_t Slot(canvas::ColorRef colour) { return (colour * 0x9E3779B1u) >> 20; }

  std::array<canvas::ColorRef, kSlots> slots_ = [] {
    std::array<canvas::ColorRef, kSlots> empty;
    empty.fill(kEmpty);
    return empty;
  }();
  std::array<uint8_t, kSlots> indexes_{};
  std::array<canvas::ColorRef, kMaxPaletteColours> colours_{};
  int count_ = 0;
};

// How the rows are cut into pieces: whole bands of tiles, so that each thread reads tiles of its
// own.
struct Pieces {
  int32_t rowsEach = 0;
  size_t count = 0;

  // Pieces of about pieceBytes each, or of one band when that is more.
  Pieces(int32_t height, size_t rowBytes, size_t pieceBytes) {
    const int64_t band = canvas::Surface::kTileHeight;
    const int64_t rows = std::max<int64_t>(1, static_cast<int64_t>(pieceBytes / rowBytes));
    rowsEach = static_cast<int32_t>(std::min<int64_t>((rows + band - 1) / band * band, height));
    count = static_cast<size_t>((height + rowsEach - 1) / rowsEach);
  }
  int32_t First(size_t piece) const { return static_cast<int32_t>(piece) * rowsEach; }
  int32_t End(size_t piece, int32_t height) const {
    return std::min<int32_t>(First(piece) + rowsEach, height);
  }
};

// The kind and, for a palette, its colours in palette order.
struct Layout {
  PngKind kind = PngKind::Rgb;
  ColourSet palette;
};

bool IsGray(canvas::ColorRef c) {
  return ((c ^ (c >> 8)) & 0xFFFFu) == 0;
}

// True when the surface says, without a pass over its pixels, that every pixel is gray: a
// surface of one pixel format whose pixels are all index colours or the background, each of them
// gray. False where it cannot tell (a surface without pixel formats says nothing).
template <typename S>
bool KnownToBeGray(const S& surface) {
  if constexpr (requires { surface.Format() == decltype(surface.Format())::Index; }) {
    if (surface.Format() != decltype(surface.Format())::Index) return false;
    if (!IsGray(surface.Background())) return false;
    for (const canvas::ColorRef c : surface.IndexColours()) {
      if (!IsGray(c)) return false;
    }
    return true;
  } else {
    return false;
  }
}

// True, with the colours in `palette`, when the surface says without a pass over its pixels that
// they are its index colours or the background, and its index colours are at most 256. False
// where it cannot tell.
template <typename S>
bool KnownIndexColours(const S& surface, ColourSet& palette) {
  if constexpr (requires { surface.Format() == decltype(surface.Format())::Index; }) {
    if (surface.Format() != decltype(surface.Format())::Index) return false;
    for (const canvas::ColorRef c : surface.IndexColours()) {
      if (!palette.Add(c)) return false;
    }
    return true;
  } else {
    return false;
  }
}

bool RowIsGray(const canvas::ColorRef* row, int32_t width) {
  // R == G == B: the low two bytes of c ^ (c >> 8) are zero. One OR over the row, which the
  // compiler turns into vector code.
  uint32_t differ = 0;
  for (int32_t x = 0; x < width; ++x)
    differ |= (row[x] ^ (row[x] >> 8)) & 0xFFFFu;
  return differ == 0;
}

int BytesPerPixel(PngKind kind) {
  return kind == PngKind::Rgb ? 3 : 1;
}

// One row as the PNG holds it: its filter byte, then its filtered samples.
void FilterRow(const Layout& layout, const canvas::ColorRef* colours, int32_t width, uint8_t* out) {
  switch (layout.kind) {
    case PngKind::Gray: {
      // Sub: each sample less the one to its left.
      *out++ = kFilterSub;
      uint8_t left = 0;
      for (int32_t x = 0; x < width; ++x) {
        const uint8_t value = canvas::RedOf(colours[x]);
        out[x] = static_cast<uint8_t>(value - left);
        left = value;
      }
      break;
    }
    case PngKind::Palette: {
      *out++ = kFilterNone;
      // A lookup for every pixel: one probe almost always, cheaper than a test for a repeated
      // colour, which a photo-like picture's pixels mispredict.
      for (int32_t x = 0; x < width; ++x)
        out[x] = layout.palette.IndexOf(colours[x]);
      break;
    }
    case PngKind::Rgb: {
      *out++ = kFilterSub;
      uint8_t red = 0, green = 0, blue = 0;
      for (int32_t x = 0; x < width; ++x) {
        const canvas::ColorRef c = colours[x];
        const uint8_t r = canvas::RedOf(c), g = canvas::GreenOf(c), b = canvas::BlueOf(c);
        out[3 * x] = static_cast<uint8_t>(r - red);
        out[3 * x + 1] = static_cast<uint8_t>(g - green);
        out[3 * x + 2] = static_cast<uint8_t>(b - blue);
        red = r;
        green = g;
        blue = b;
      }
      break;
    }
  }
}

// A piece compressed: its deflate bytes (in a buffer of the pool) with their CRC-32, and the
// Adler-32 and count of the filtered bytes they hold.
struct Piece {
  enum class State { Waiting, Taken, Done, Failed };
  State state = State::Waiting;
  uint8_t* bytes = nullptr;
  size_t size = 0;
  uint32_t crc = 0;
  uint32_t adler = 1;
  size_t filteredBytes = 0;
  const char* failure = nullptr;
};

// What one thread needs, all of it had before any thread starts (so that no thread allocates,
// and a writer that cannot have it for every thread runs on fewer): its compressor, a row of
// colours, a piece of filtered rows, and colours counted.
class Worker {
 public:
  // rowBytes: the most bytes a filtered row takes.
  Worker(const canvas::Surface& surface, const Pieces& pieces, size_t rowBytes, bool least)
      : surface_(surface),
        pieces_(pieces),
        deflater_(least),
        row_(Allocate<canvas::ColorRef>(static_cast<size_t>(surface.Width()))),
        filtered_(Allocate<uint8_t>(rowBytes * static_cast<size_t>(pieces.rowsEach))),
        colours_(new (std::nothrow) ColourSet) {}

  bool ok() const {
    return deflater_.ok() && row_ != nullptr && filtered_ != nullptr && colours_ != nullptr;
  }

  // Whether the piece's rows are all gray.
  bool PieceIsGray(size_t index, const std::atomic<bool>& settled) {
    for (int32_t y = pieces_.First(index); y < pieces_.End(index, surface_.Height()); ++y) {
      if (settled.load(std::memory_order_relaxed)) return false;
      surface_.CopyRow(y, 0, surface_.Width(), row_.get());
      if (!RowIsGray(row_.get(), surface_.Width())) return false;
    }
    return true;
  }
  // Whether a pixel of the piece is of the colour.
  bool PieceHolds(size_t index, canvas::ColorRef colour, const std::atomic<bool>& settled) {
    const int32_t width = surface_.Width();
    for (int32_t y = pieces_.First(index); y < pieces_.End(index, surface_.Height()); ++y) {
      if (settled.load(std::memory_order_relaxed)) return false;
      surface_.CopyRow(y, 0, width, row_.get());
      // One OR over the row, which the compiler turns into vector code.
      bool found = false;
      for (int32_t x = 0; x < width; ++x)
        found |= row_[x] == colour;
      if (found) return true;
    }
    return false;
  }
  // Adds the piece's colours to this thread's; false once they are more than 256.
  bool CountColours(size_t index, const std::atomic<bool>& settled) {
    const int32_t width = surface_.Width();
    for (int32_t y = pieces_.First(index); y < pieces_.End(index, surface_.Height()); ++y) {
      if (settled.load(std::memory_order_relaxed)) return true;
      surface_.CopyRow(y, 0, width, row_.get());
      for (int32_t x = 0; x < width; ++x) {
        if (!colours_->Add(row_[x])) return false;
      }
    }
    return true;
  }
  const ColourSet& Colours() const { return *colours_; }

  void Make(const Layout& layout, size_t index, Piece& piece) {
    const int32_t width = surface_.Width();
    const size_t rowBytes = 1 + static_cast<size_t>(width) * BytesPerPixel(layout.kind);
    uint8_t* row = filtered_.get();
    for (int32_t y = pieces_.First(index); y < pieces_.End(index, surface_.Height()); ++y) {
      surface_.CopyRow(y, 0, width, row_.get());
      FilterRow(layout, row_.get(), width, row);
      row += rowBytes;
    }
    piece.filteredBytes = static_cast<size_t>(row - filtered_.get());
    piece.adler = Adler32(1, filtered_.get(), piece.filteredBytes);
    const bool last = index + 1 == pieces_.count;
    piece.size = deflater_.Compress(filtered_.get(), piece.filteredBytes, last, piece.bytes);
    if (piece.size == 0) {
      piece.failure = kCompressorFailure;
      return;
    }
    piece.crc = Crc32(0, piece.bytes, piece.size);
  }

 private:
  const canvas::Surface& surface_;
  const Pieces& pieces_;
  PieceDeflater deflater_;
  const std::unique_ptr<canvas::ColorRef[]> row_;
  const std::unique_ptr<uint8_t[]> filtered_;
  const std::unique_ptr<ColourSet> colours_;
};

// Chunks to a file: each goes out as its length and type, its data, and the CRC-32 of its type
// and data.
class ChunkWriter {
 public:
  explicit ChunkWriter(platform::OutputFile& file) : file_(file) {}

  // Why the file refused the last write, in the system's words.
  std::string Reason() const { return platform::ErrorText(file_.LastError()); }

  bool Put(const char (&type)[5], const uint8_t* data, size_t length) {
    return PutParts(type, nullptr, 0, data, length, Crc32(0, data, length), nullptr, 0);
  }
  // A chunk whose data is a lead, a body whose CRC-32 is known, and a tail.
  bool PutParts(const char (&type)[5], const uint8_t* lead, size_t leadLength, const uint8_t* body,
                size_t bodyLength, uint32_t bodyCrc, const uint8_t* tail, size_t tailLength) {
    uint8_t start[8 + 16];
    PutBigEndian(start, static_cast<uint32_t>(leadLength + bodyLength + tailLength));
    for (int k = 0; k < 4; ++k)
      start[4 + k] = static_cast<uint8_t>(type[k]);
    std::copy_n(lead, leadLength, start + 8);
    uint32_t crc = Crc32(0, start + 4, 4 + leadLength);
    crc = CombineCrc32(crc, bodyCrc, bodyLength);
    uint8_t end[16 + 4];
    std::copy_n(tail, tailLength, end);
    crc = Crc32(crc, end, tailLength);
    PutBigEndian(end + tailLength, crc);
    return file_.Write(start, static_cast<int64_t>(8 + leadLength)) &&
           file_.Write(body, static_cast<int64_t>(bodyLength)) &&
           file_.Write(end, static_cast<int64_t>(tailLength + 4));
  }

 private:
  platform::OutputFile& file_;
};

// Everything the threads use, had before they start: a worker each and the buffers for the
// pieces that wait to be written.
struct Crew {
  std::vector<std::unique_ptr<Worker>> workers;
  std::vector<std::unique_ptr<uint8_t[]>> buffers;

  // As many workers as threads, or as many as memory allows down to one; false without one.
  // With `least`, each worker's compressor takes the least memory it can.
  bool Hire(const canvas::Surface& surface, const Pieces& pieces, size_t rowBytes, int threads,
            bool least) {
    const size_t bufferBytes =
        PieceDeflater::Bound(rowBytes * static_cast<size_t>(pieces.rowsEach));
    for (int count = threads; count >= 1; count /= 2) {
      workers.clear();
      buffers.clear();
      try {
        for (int k = 0; k < count; ++k) {
          workers.push_back(std::make_unique<Worker>(surface, pieces, rowBytes, least));
          if (!workers.back()->ok()) throw std::bad_alloc();
        }
        const size_t wanted = std::min(pieces.count, size_t(count) * kPiecesInFlightPerThread);
        for (size_t k = 0; k < wanted; ++k) {
          buffers.push_back(Allocate<uint8_t>(bufferBytes));
          if (buffers.back() == nullptr) throw std::bad_alloc();
        }
        return true;
      } catch (const std::bad_alloc&) {
      }
    }
    workers.clear();
    buffers.clear();
    return false;
  }
  int Threads() const { return static_cast<int>(workers.size()); }
};

// Reads the pixels on the threads, a piece each: first whether they are all gray, and only when
// they are not, their colours, until they are known to be more than 256.
void SurveyPixels(const canvas::Surface& surface, Crew& crew, const Pieces& pieces,
                  Layout& layout) {
  if (KnownToBeGray(surface)) {
    layout.kind = PngKind::Gray;
    return;
  }
  std::atomic<bool> settled{false};
  RunTasks(crew.Threads(), pieces.count, [&](size_t piece, int k) {
    if (!crew.workers[static_cast<size_t>(k)]->PieceIsGray(piece, settled)) settled = true;
  });
  if (!settled) {
    layout.kind = PngKind::Gray;
    return;
  }
  // The known colours may hold some no pixel has, 768 bytes of palette at most: worth it where
  // counting would cost more than they do.
  ColourSet known;
  const int64_t pixels = int64_t{surface.Width()} * surface.Height();
  if (pixels >= kLeastPixelsForKnownPalette && KnownIndexColours(surface, known)) {
    const canvas::ColorRef background = surface.Background();
    bool fits = known.Add(background);
    if (!fits) {
      // 256 index colours and the background besides: a palette of the 256 when the background
      // shows nowhere, which one compare a pixel tells, far cheaper than counting colours.
      settled = false;
      RunTasks(crew.Threads(), pieces.count, [&](size_t piece, int k) {
        if (crew.workers[static_cast<size_t>(k)]->PieceHolds(piece, background, settled))
          settled = true;
      });
      fits = !settled;
    }
    if (fits) {
      layout.kind = PngKind::Palette;
      layout.palette = known;
      return;
    }
  }
  settled = false;
  RunTasks(crew.Threads(), pieces.count, [&](size_t piece, int k) {
    if (!crew.workers[static_cast<size_t>(k)]->CountColours(piece, settled)) settled = true;
  });
  bool few = !settled;
  for (const auto& worker : crew.workers) {
    const ColourSet& colours = worker->Colours();
    for (int i = 0; few && i < colours.Count(); ++i)
      few = layout.palette.Add(colours.At(i));
  }
  layout.kind = few ? PngKind::Palette : PngKind::Rgb;
}

// The pieces made on the threads and written by this one in order, each as soon as it and those
// before it are made. A piece is made into a buffer of the pool, which it gives back once
// written: the pool's size bounds the pieces that wait.
class PieceWriter {
 public:
  PieceWriter(Crew& crew, const Layout& layout, const Pieces& pieces, ChunkWriter& out)
      : crew_(crew), layout_(layout), pieces_(pieces), out_(out) {
    for (auto& buffer : crew.buffers)
      free_.push_back(buffer.get());
  }

  // Empty on success, else the reason.
  std::string Write() {
    try {
      made_.resize(pieces_.count);
    } catch (const std::bad_alloc&) {
      return kOutOfMemory;
    }
    std::string failure;
    RunOnThreads(crew_.Threads(), [&](int k) {
      if (k == 0) {
        failure = WriteInOrder();
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
      } else {
        Make(*crew_.workers[static_cast<size_t>(k)]);
      }
    });
    return failure;
  }

 private:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  // The next piece to make, with a buffer; kNone when there is none or no buffer is free.
  size_t TakeLocked() {
    if (stopped_ || taken_ == pieces_.count || free_.empty()) return kNone;
    Piece& piece = made_[taken_];
    piece.state = Piece::State::Taken;
    piece.bytes = free_.back();
    free_.pop_back();
    return taken_++;
  }

  void MakeLocked(Worker& worker, size_t index, std::unique_lock<std::mutex>& lock) {
    Piece piece = made_[index];
    lock.unlock();
    worker.Make(layout_, index, piece);
    lock.lock();
    piece.state = piece.failure == nullptr ? Piece::State::Done : Piece::State::Failed;
    made_[index] = piece;
    changed_.notify_all();
  }

  // A helper thread: makes pieces while there are any to make.
  void Make(Worker& worker) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopped_ && taken_ < pieces_.count) {
      const size_t index = TakeLocked();
      if (index != kNone) {
        MakeLocked(worker, index, lock);
      } else {
        changed_.wait(lock);
      }
    }
  }

  // This thread: writes each piece once it is made, and makes pieces itself while it waits.
  std::string WriteInOrder() {
    Worker& worker = *crew_.workers[0];
    uint32_t adler = 1;
    std::unique_lock<std::mutex> lock(mutex_);
    while (written_ < pieces_.count) {
      const Piece piece = made_[written_];
      if (piece.state == Piece::State::Failed) return piece.failure;
      if (piece.state != Piece::State::Done) {
        const size_t index = TakeLocked();
        if (index != kNone) {
          MakeLocked(worker, index, lock);
        } else {
          changed_.wait(lock);
        }
        continue;
      }
      lock.unlock();
      adler = CombineAdler32(adler, piece.adler, piece.filteredBytes);
      const bool first = written_ == 0;
      const bool last = written_ + 1 == pieces_.count;
      uint8_t checksum[4];
      PutBigEndian(checksum, adler);
      const bool put =
          out_.PutParts("IDAT", kZlibHeader, first ? sizeof kZlibHeader : 0, piece.bytes,
                        piece.size, piece.crc, checksum, last ? sizeof checksum : 0);
      lock.lock();
      if (!put) return out_.Reason();
      free_.push_back(piece.bytes);
      ++written_;
      changed_.notify_all();
    }
    return {};
  }

  Crew& crew_;
  const Layout& layout_;
  const Pieces& pieces_;
  ChunkWriter& out_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Piece> made_;
  std::vector<uint8_t*> free_;
  size_t taken_ = 0;
  size_t written_ = 0;
  bool stopped_ = false;
};

// The header chunk, and the palette's for a palette PNG; false when the file refused them.
bool PutHeaderAndPalette(const canvas::Surface& surface, const Layout& layout, PngKind kind,
                         ChunkWriter& chunks) {
  uint8_t header[13];
  PutBigEndian(header, static_cast<uint32_t>(surface.Width()));
  PutBigEndian(header + 4, static_cast<uint32_t>(surface.Height()));
  header[8] = 8;  // bits per sample
  header[9] = kind == PngKind::Gray ? 0 : kind == PngKind::Palette ? 3 : 2;
  header[10] = 0;  // deflate
  header[11] = 0;  // adaptive filtering, one filter byte per row
  header[12] = 0;  // not interlaced
  if (!chunks.Put("IHDR", header, sizeof header)) return false;
  if (kind != PngKind::Palette) return true;
  uint8_t palette[3 * kMaxPaletteColours];
  const int count = layout.palette.Count();
  for (int i = 0; i < count; ++i) {
    const canvas::ColorRef c = layout.palette.At(i);
    palette[3 * i] = canvas::RedOf(c);
    palette[3 * i + 1] = canvas::GreenOf(c);
    palette[3 * i + 2] = canvas::BlueOf(c);
  }
  return chunks.Put("PLTE", palette, static_cast<size_t>(3 * count));
}

// The samples of every row in the kind, unfiltered, one after the other.
bool SamplesOf(const canvas::Surface& surface, const Layout& layout, PngKind kind,
               std::vector<uint8_t>& samples) {
  const int32_t width = surface.Width();
  const size_t rowSamples = static_cast<size_t>(width) * BytesPerPixel(kind);
  try {
    samples.resize(rowSamples * static_cast<size_t>(surface.Height()));
    std::vector<canvas::ColorRef> row(static_cast<size_t>(width));
    uint8_t* out = samples.data();
    for (int32_t y = 0; y < surface.Height(); ++y, out += rowSamples) {
      surface.CopyRow(y, 0, width, row.data());
      for (int32_t x = 0; x < width; ++x) {
        const canvas::ColorRef c = row[static_cast<size_t>(x)];
        switch (kind) {
          case PngKind::Gray:
            out[x] = canvas::RedOf(c);
            break;
          case PngKind::Palette:
            out[x] = layout.palette.IndexOf(c);
            break;
          case PngKind::Rgb:
            out[3 * x] = canvas::RedOf(c);
            out[3 * x + 1] = canvas::GreenOf(c);
            out[3 * x + 2] = canvas::BlueOf(c);
            break;
        }
      }
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Without branches, so that the compiler makes vector code of the loop.
inline int PaethPredictor(int a, int b, int c) {
  const int fromA = std::abs(b - c), fromB = std::abs(a - c), fromC = std::abs(a + b - 2 * c);
  const int bOrC = fromB <= fromC ? b : c;
  return fromA <= fromB && fromA <= fromC ? a : bOrC;
}

// One row filtered by one filter: `row` and the row above it (zeros for the first), `bpp` bytes
// a pixel. The filter is the template's, so that each loop is the compiler's to make fast.
template <uint8_t kFilter, int kBpp>
void FilterWith(const uint8_t* row, const uint8_t* above, size_t count, uint8_t* out) {
  *out++ = kFilter;
  const size_t lead = std::min<size_t>(kBpp, count);
  for (size_t i = 0; i < lead; ++i) {
    const int b = above[i];
    const int predicted = kFilter == kFilterUp || kFilter == kFilterPaeth ? b
                          : kFilter == kFilterAverage                     ? b / 2
                                                                          : 0;
    out[i] = static_cast<uint8_t>(row[i] - predicted);
  }
  for (size_t i = lead; i < count; ++i) {
    const int a = row[i - kBpp], b = above[i], c = above[i - kBpp];
    int predicted = 0;
    if constexpr (kFilter == kFilterSub) predicted = a;
    if constexpr (kFilter == kFilterUp) predicted = b;
    if constexpr (kFilter == kFilterAverage) predicted = (a + b) / 2;
    if constexpr (kFilter == kFilterPaeth) predicted = PaethPredictor(a, b, c);
    out[i] = static_cast<uint8_t>(row[i] - predicted);
  }
}

// The sum of a filtered row's bytes taken as signed magnitudes: the usual guess at how well it
// compresses.
uint64_t SumOfMagnitudes(const uint8_t* filtered, size_t count) {
  uint64_t sum = 0;
  for (size_t i = 0; i < count; ++i)
    sum += static_cast<uint64_t>(std::abs(static_cast<int>(static_cast<int8_t>(filtered[i]))));
  return sum;
}

constexpr int kFilterCount = 5;
// In place of a filter: each row by whichever of the five gives it the least sum of magnitudes.
constexpr int kChosenByRow = kFilterCount;
// The filters are tried on a sample of the rows, one band in so many, where there are enough.
constexpr size_t kTrialBandRows = 8;
constexpr size_t kTrialBandsApart = 4;
constexpr size_t kLeastRowsToSample = 256;

template <int kBpp>
void FilterRowWith(int filter, const uint8_t* row, const uint8_t* above, size_t count,
                   uint8_t* out) {
  switch (filter) {
    case kFilterNone:
      return FilterWith<kFilterNone, kBpp>(row, above, count, out);
    case kFilterSub:
      return FilterWith<kFilterSub, kBpp>(row, above, count, out);
    case kFilterUp:
      return FilterWith<kFilterUp, kBpp>(row, above, count, out);
    case kFilterAverage:
      return FilterWith<kFilterAverage, kBpp>(row, above, count, out);
    default:
      return FilterWith<kFilterPaeth, kBpp>(row, above, count, out);
  }
}

// The rows of the samples filtered by `filter` (or kChosenByRow) one after the other into out:
// every row, or with `sampled` one band of kTrialBandRows in kTrialBandsApart; the bytes
// written. `scratch` holds two filtered rows.
template <int kBpp>
size_t FilterRows(const std::vector<uint8_t>& samples, size_t rowSamples, int filter, bool sampled,
                  std::vector<uint8_t>& scratch, std::vector<uint8_t>& out) {
  const size_t rows = rowSamples == 0 ? 0 : samples.size() / rowSamples;
  const size_t stride = rowSamples + 1;
  std::fill(scratch.begin(), scratch.end(), uint8_t{0});
  uint8_t* target = out.data();
  for (size_t y = 0; y < rows; ++y) {
    if (sampled && y / kTrialBandRows % kTrialBandsApart != 0) continue;
    const uint8_t* row = samples.data() + y * rowSamples;
    // The first row's row above is zeros: the end of the scratch rows.
    const uint8_t* above = y == 0 ? scratch.data() + stride : row - rowSamples;
    target += stride;
    if (filter != kChosenByRow) {
      FilterRowWith<kBpp>(filter, row, above, rowSamples, target - stride);
      continue;
    }
    uint64_t least = UINT64_MAX;
    for (int f = 0; f < kFilterCount; ++f) {
      FilterRowWith<kBpp>(f, row, above, rowSamples, scratch.data());
      const uint64_t sum = SumOfMagnitudes(scratch.data() + 1, rowSamples);
      if (sum < least) {
        least = sum;
        std::copy_n(scratch.data(), stride, target - stride);
      }
    }
  }
  return static_cast<size_t>(target - out.data());
}

// The filtered rows through zlib at its best level, as a raw deflate stream; empty on a failure.
std::vector<uint8_t> DeflateBest(const std::vector<uint8_t>& filtered) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    return {};
  std::vector<uint8_t> out;
  try {
    out.resize(deflateBound(&z, static_cast<uLong>(filtered.size())));
  } catch (const std::bad_alloc&) {
    deflateEnd(&z);
    return {};
  }
  z.next_in = const_cast<uint8_t*>(filtered.data());
  z.avail_in = static_cast<uInt>(filtered.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const bool done = deflate(&z, Z_FINISH) == Z_STREAM_END;
  out.resize(done ? z.total_out : 0);
  deflateEnd(&z);
  return out;
}

// The small way (see the top of this file). Nothing, having written nothing, when memory is
// short: the caller then writes the picture the usual way.
std::optional<std::string> WriteSmallPng(const canvas::Surface& surface, const Layout& layout,
                                         ChunkWriter& chunks, platform::OutputFile& file) {
  std::vector<uint8_t> samples, scratch, filtered, compressed;
  int bestFilter = kFilterNone;
  const int bpp = BytesPerPixel(layout.kind);
  const size_t rowSamples = static_cast<size_t>(surface.Width()) * bpp;
  const bool sampled = static_cast<size_t>(surface.Height()) >= kLeastRowsToSample;
  const auto filterRows = [&](int filter, bool sample) {
    return bpp == 1 ? FilterRows<1>(samples, rowSamples, filter, sample, scratch, filtered)
                    : FilterRows<3>(samples, rowSamples, filter, sample, scratch, filtered);
  };
  try {
    PieceDeflater deflater;
    if (!deflater.ok() || !SamplesOf(surface, layout, layout.kind, samples)) return std::nullopt;
    filtered.resize((rowSamples + 1) * static_cast<size_t>(surface.Height()));
    scratch.resize(2 * (rowSamples + 1));
    compressed.resize(PieceDeflater::Bound(filtered.size()));
    // Average on every row is hardly ever the best: it is left to the row-by-row choice.
    size_t least = SIZE_MAX;
    for (const int filter :
         {int{kFilterNone}, int{kFilterSub}, int{kFilterUp}, int{kFilterPaeth}, kChosenByRow}) {
      const size_t bytes = filterRows(filter, sampled);
      const size_t size = deflater.Compress(filtered.data(), bytes, true, compressed.data());
      if (size == 0) return std::nullopt;
      if (size < least) {
        least = size;
        bestFilter = filter;
      }
    }
    filterRows(bestFilter, false);
    const size_t size =
        deflater.Compress(filtered.data(), filtered.size(), true, compressed.data());
    if (size == 0) return std::nullopt;
    compressed.resize(size);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  std::vector<uint8_t> smaller = DeflateBest(filtered);
  const bool tighter = !smaller.empty() && smaller.size() < compressed.size();
  if (tighter) compressed.swap(smaller);

  const auto systemFailure = [&chunks] { return chunks.Reason(); };
  if (!file.Write(kSignature, sizeof kSignature)) return systemFailure();
  if (!PutHeaderAndPalette(surface, layout, layout.kind, chunks)) return systemFailure();
  uint8_t checksum[4];
  PutBigEndian(checksum, Adler32(1, filtered.data(), filtered.size()));
  const uint8_t* header = tighter ? kZlibBestHeader : kZlibHeader;
  if (!chunks.PutParts("IDAT", header, 2, compressed.data(), compressed.size(),
                       Crc32(0, compressed.data(), compressed.size()), checksum, sizeof checksum) ||
      !chunks.Put("IEND", nullptr, 0)) {
    return systemFailure();
  }
  return std::string();
}

}  // namespace

std::string WritePng(const canvas::Surface& surface, platform::OutputFile& file, int threads) {
  // Pieces of RGB rows, whatever the kind: the survey and the rows use the same. Short of memory
  // even for one thread, the writer takes pieces of one band, one thread and the least memory.
  const size_t rowBytes = 1 + static_cast<size_t>(surface.Width()) * 3;
  std::optional<Pieces> pieces(std::in_place, surface.Height(), rowBytes, kPieceBytes);
  Crew crew;
  const auto layout = std::unique_ptr<Layout>(new (std::nothrow) Layout);
  if (layout == nullptr) return kOutOfMemory;
  if (!crew.Hire(surface, *pieces, rowBytes,
                 static_cast<int>(std::min<size_t>(std::max(threads, 1), pieces->count)), false)) {
    pieces.emplace(surface.Height(), rowBytes, 0);
    if (!crew.Hire(surface, *pieces, rowBytes, 1, true)) return kOutOfMemory;
  }
  SurveyPixels(surface, crew, *pieces, *layout);

  ChunkWriter chunks(file);
  const uint64_t kindRowBytes =
      1 + static_cast<uint64_t>(surface.Width()) * BytesPerPixel(layout->kind);
  if (kindRowBytes * static_cast<uint64_t>(surface.Height()) <= kSmallPictureBytes) {
    if (auto written = WriteSmallPng(surface, *layout, chunks, file)) return *written;
  }
  const auto systemFailure = [&chunks] { return chunks.Reason(); };
  if (!file.Write(kSignature, sizeof kSignature)) return systemFailure();
  if (!PutHeaderAndPalette(surface, *layout, layout->kind, chunks)) return systemFailure();
  const std::string failure = PieceWriter(crew, *layout, *pieces, chunks).Write();
  if (!failure.empty()) return failure;
  if (!chunks.Put("IEND", nullptr, 0)) return systemFailure();
  return {};
}

}  // namespace tools
