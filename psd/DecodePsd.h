// The decoder as the rest of the program sees it.
//
// Decoder::Decode(fileName, target) opens the named file read-only (a UTF-8 name), takes the
// target's surface handle once, checks the header, builds the palette, passes over the image
// resources and then paints either the layers or the composite image into the surface,
// refreshing the target and pumping its events every 32 rows. Whatever goes wrong in the decode
// ends in at most one call of target.ShowError, after the document has been closed; the file is
// never written. What the target's own calls throw leaves Decode as it was thrown, after the
// document has been closed; nothing else does.
//
// A Decoder keeps what one decode leaves for the next (the planes' memory, taken from its page
// source), so its caller keeps
// one for as long as it decodes: the window one, the renderer one. Decoders share nothing, so
// decodes on different threads, each with its own Decoder and target, do not meet.
#pragma once

#include <cstddef>
#include <string>

#include "canvas/PageMemory.h"
#include "psd/Target.h"
#include "psd/UnpackRows.h"

namespace psd {

class Document;

// How a picture's planes are held while it is painted: a band of rows at a time, the viewer's
// way, which holds a few rows of every plane beside the surface; or every plane whole before its
// first pixel is painted, which the bands match pixel for pixel, kept to compare the two. Files
// that cannot be read at any offset are read in whole planes either way.
enum class PlaneReading { Bands, WholePlanes };

struct DecodeOptions {
  PlaneReading reading = PlaneReading::Bands;
  // The copies of the unpacker and the painter that run: the widest the processor has, or those
  // for any processor (which the tests compare with the widest).
  psd::Vectors vectors = psd::Vectors::Widest;
  // Every layer record painted as stored, in order, in normal mode, its planes by position: the
  // layers' settings (channel ids, masks, hidden layers and groups, blend modes, clipping, fill
  // opacity) play no part.
  bool plainLayers = false;
};

class Decoder {
 public:
  // The planes' memory taken from `pages` (in a test, a source that refuses when told to).
  explicit Decoder(canvas::PageSource& pages = canvas::SystemPages()) : pages_(pages) {}
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  void Decode(const std::string& fileName, Target& target, const DecodeOptions& options = {});

  // Closes the file of the decode in progress, if any: for the way out of the program in the
  // middle of a decode (called from the target's event pump). A decode that goes on after it
  // reads no more, and ends as a file that ends early.
  void CloseFile();

  // The plane memory kept for the next decode, in bytes (at most kKeptPlaneBytes).
  size_t KeptPlaneBytes() const { return keptPlanes_.size(); }

 private:
  canvas::PageSource& pages_;
  canvas::PageMemory keptPlanes_;
  Document* open_ = nullptr;
};

// One decode with a Decoder of its own, for callers that decode once.
void DecodePsd(const std::string& fileName, Target& target,
               PlaneReading reading = PlaneReading::Bands);

}  // namespace psd
