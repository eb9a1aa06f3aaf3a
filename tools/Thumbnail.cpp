#include "tools/Thumbnail.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "psd/DecodePsd.h"
#include "psd/Document.h"
#include "psd/Limits.h"
#include "psd/Messages.h"
#include "psd/Target.h"
#include "tools/ThumbnailScaler.h"

namespace tools {

namespace {

// What the thumbnail needs to know before the decode: the picture's size, and whether only the
// composite image is painted. Read as the decoder reads these fields; the decoder checks them.
struct Outline {
  int32_t width = 0;
  int32_t height = 0;
  bool compositeOnly = false;
  // False for what cannot be read twice (a pipe, a terminal, a device): its outline would take
  // bytes the decoder would not see again.
  bool regular = true;
};

// Whether the name is something other than a regular file (or a link to one); a name that
// cannot be found is left for the decoder's message.
bool NamesNoRegularFile(const std::string& fileName) {
  std::error_code error;
  const std::filesystem::path path(std::u8string(fileName.begin(), fileName.end()));
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  return !error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}

std::optional<Outline> ReadOutline(const std::string& fileName) {
  Outline outline;
  if (NamesNoRegularFile(fileName)) {
    outline.regular = false;
    return outline;
  }
  psd::Status status;
  psd::Document doc(status);
  if (!doc.Open(fileName)) return std::nullopt;
  doc.Skip(14);  // signature, version, reserved, channels
  outline.height = doc.ReadLong();
  outline.width = doc.ReadLong();
  doc.Skip(4);  // depth, colour mode
  // The decoder takes a colour table of 768 bytes from colour-mode data of any length.
  if (doc.ReadLong() != 0) doc.Skip(768);
  doc.Skip(doc.ReadLong());  // image resources
  // Layers are painted only from a section of layers that holds some: one with a layer
  // information block that is not empty and a layer count that is not 0.
  if (doc.ReadLong() == 0 || doc.ReadLong() == 0 || doc.ReadWord() == 0) {
    outline.compositeOnly = true;
  }
  if (!status.Ok()) return std::nullopt;
  return outline;
}

// The decoder's target: a fixed surface of the picture's size, and the message kept. When
// streaming, each refresh hands the rows painted so far to the scaler, and their tile rows are
// given back to the surface.
class ThumbnailTarget final : public psd::Target {
 public:
  ThumbnailTarget(canvas::Surface surface, ThumbnailScaler& scaler, bool streaming)
      : surface_(std::move(surface)), scaler_(scaler), streaming_(streaming) {
    row_.resize(3 * static_cast<size_t>(surface_.Width()));
  }

  canvas::Dc hDC() override { return canvas::Dc(surface_); }
  void Refresh() override {
    ++refreshes_;
    mostHeldBytes_ = std::max(mostHeldBytes_, surface_.HeldBytes());
    if (!streaming_) return;
    // The k-th refresh of a picture comes after its row (k - 1) x kRefreshRows is painted: the
    // rows above that are finished.
    const int64_t finished = (refreshes_ - 1) * psd::kRefreshRows;
    ScaleRowsUpTo(static_cast<int32_t>(std::min<int64_t>(finished, surface_.Height())));
  }
  void PumpEvents() override {}
  void ShowError(const std::string& text, psd::MessageKind) override { message_ = text; }

  // Scales the rows from the last one taken up to end - 1, and gives their tile rows back.
  void ScaleRowsUpTo(int32_t end) {
    mostHeldBytes_ = std::max(mostHeldBytes_, surface_.HeldBytes());
    for (int32_t y = scaler_.RowsTaken(); y < end; ++y) {
      surface_.CopyRowRgb(y, 0, surface_.Width(), row_.data());
      scaler_.AddRow(row_.data());
    }
    surface_.ReleaseRowsAbove(scaler_.RowsTaken());
  }

  void ReleaseRowsAbove(int32_t y) { surface_.ReleaseRowsAbove(y); }
  int64_t Refreshes() const { return refreshes_; }
  size_t MostHeldBytes() const { return mostHeldBytes_; }
  const std::optional<std::string>& Message() const { return message_; }

 private:
  canvas::Surface surface_;
  ThumbnailScaler& scaler_;
  bool streaming_;
  int64_t refreshes_ = 0;
  size_t mostHeldBytes_ = 0;
  std::vector<uint8_t> row_;
  std::optional<std::string> message_;
};

// One decode for rows firstRow to endRow - 1 of the picture, into a scaler that has taken the
// rows above them; false with the error set when the decode showed a message. The surface holds
// those rows alone: it ends at endRow, and the rows above firstRow are given back before the
// decode, so what is painted there is dropped. A streamed decode that did not refresh as one
// composite picture of compositeRows rows does (some other picture was painted) is not to be
// trusted: `trusted` is false then.
bool Decode(psd::Decoder& decoder, const std::string& fileName, int32_t width, int32_t firstRow,
            int32_t endRow, canvas::ColorRef background, bool streaming, int32_t compositeRows,
            ThumbnailScaler& scaler, bool& trusted, Thumbnail& thumbnail,
            const psd::DecodeOptions& options) {
  ThumbnailTarget target(canvas::Surface::Fixed(width, endRow, background), scaler, streaming);
  target.ReleaseRowsAbove(firstRow);
  decoder.Decode(fileName, target, options);
  ++thumbnail.decodes;
  thumbnail.mostSurfaceBytes = std::max(thumbnail.mostSurfaceBytes, target.MostHeldBytes());
  if (target.Message()) {
    thumbnail.error = *target.Message();
    return false;
  }
  // Rows beyond the surface are refreshed as the others.
  const int64_t compositeRefreshes =
      (int64_t{compositeRows} + psd::kRefreshRows - 1) / psd::kRefreshRows;
  trusted = !streaming || target.Refreshes() == compositeRefreshes;
  if (trusted) target.ScaleRowsUpTo(endRow);
  thumbnail.mostSurfaceBytes = std::max(thumbnail.mostSurfaceBytes, target.MostHeldBytes());
  return true;
}

// Bands of rows for painting a layered picture once per band: each band's tiles within
// bandBytes (colour tiles, the largest kind), whole tile rows, at most kMostLayeredBands of them.
int32_t LayeredBandRows(int32_t width, int32_t height, size_t bandBytes) {
  constexpr int64_t kTileRows = canvas::Surface::kTileHeight;
  const int64_t rowBytes = int64_t{width} * 4;
  int64_t rows = std::max<int64_t>(
      kTileRows, static_cast<int64_t>(bandBytes) / rowBytes / kTileRows * kTileRows);
  const int64_t fewest = (int64_t{height} + kMostLayeredBands - 1) / kMostLayeredBands;
  if (rows < fewest) rows = (fewest + kTileRows - 1) / kTileRows * kTileRows;
  return static_cast<int32_t>(std::min<int64_t>(rows, height));
}

}  // namespace

Thumbnail MakeThumbnail(const std::string& fileName, int32_t longest, canvas::ColorRef background,
                        size_t layeredBandBytes, const psd::DecodeOptions& options) {
  Thumbnail thumbnail;
  psd::Decoder decoder;
  const std::optional<Outline> outline = ReadOutline(fileName);
  if (!outline) {
    // The decoder says what is wrong with a file whose header cannot be read.
    ThumbnailScaler none(1, 1, 1, 1);
    bool trusted = false;
    if (!Decode(decoder, fileName, 0, 0, 0, background, false, 0, none, trusted, thumbnail,
                options)) {
      return thumbnail;
    }
  }
  if (outline && !outline->regular) {
    thumbnail.error = "A thumbnail is made of a regular file only: " + fileName;
    return thumbnail;
  }
  if (!outline || outline->width == 0 || outline->height == 0) {
    thumbnail.error = "The document has no picture to make a thumbnail of: " + fileName;
    return thumbnail;
  }
  try {
    const int32_t width = std::min(outline->width, canvas::Surface::kMaxSide);
    const int32_t height = std::min(outline->height, canvas::Surface::kMaxSide);
    const ThumbnailSize size = ThumbnailSizeFor(width, height, longest);
    bool trusted = false;
    std::optional<ThumbnailScaler> scaler(std::in_place, width, height, size.width, size.height);
    if (outline->compositeOnly) {
      if (!Decode(decoder, fileName, width, 0, height, background, true, outline->height, *scaler,
                  trusted, thumbnail, options)) {
        return thumbnail;
      }
      thumbnail.streamed = trusted;
    }
    if (!thumbnail.streamed) {
      scaler.emplace(width, height, size.width, size.height);
      const int32_t bandRows = LayeredBandRows(width, height, layeredBandBytes);
      for (int32_t top = 0; top < height; top += bandRows) {
        const int32_t end = std::min(height, top + bandRows);
        if (!Decode(decoder, fileName, width, top, end, background, false, 0, *scaler, trusted,
                    thumbnail, options)) {
          return thumbnail;
        }
      }
    }
    canvas::Surface picture = canvas::Surface::Fixed(size.width, size.height, background);
    const std::vector<canvas::ColorRef>& pixels = scaler->Result();
    for (int32_t y = 0; y < size.height; ++y) {
      for (int32_t x = 0; x < size.width; ++x)
        picture.Set(x, y, pixels[static_cast<size_t>(y) * size.width + x]);
    }
    if (picture.OutOfMemory()) throw std::bad_alloc();
    thumbnail.picture.emplace(std::move(picture));
  } catch (const std::bad_alloc&) {
    thumbnail.error = psd::ReadErrorMessage(fileName, psd::kOutOfMemoryText);
  }
  return thumbnail;
}

}  // namespace tools
