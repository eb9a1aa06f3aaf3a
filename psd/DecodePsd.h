// The decoder as the rest of the program sees it.
//
// DecodePsd(fileName, target) opens the named file read-only (a UTF-8 name), takes the target's
// surface handle once, checks the header, builds the palette, passes over the image resources and
// then paints either the layers or the composite image into the surface, refreshing the target and
// pumping its events every 32 rows. Whatever goes wrong ends in at most one call of
// target.ShowError, after the document has been closed. Nothing is returned, no exception leaves
// it, and the file is never written.
#pragma once

#include <string>

#include "psd/Target.h"

namespace psd {

// How a picture's planes are held while it is painted: a band of rows at a time, the viewer's
// way, which holds a few rows of every plane beside the surface; or every plane whole before its
// first pixel is painted, which the bands match pixel for pixel, kept to compare the two. Files
// that cannot be read at any offset are read in whole planes either way.
enum class PlaneReading { Bands, WholePlanes };

struct DecodeOptions {
  PlaneReading reading = PlaneReading::Bands;
  // Every layer record painted as stored, in order, in normal mode, its planes by position: the
  // layers' settings (channel ids, masks, hidden layers and groups, blend modes, clipping, fill
  // opacity) play no part.
  bool plainLayers = false;
};

void DecodePsd(const std::string& fileName, Target& target, const DecodeOptions& options);
void DecodePsd(const std::string& fileName, Target& target,
               PlaneReading reading = PlaneReading::Bands);

// Closes the document that is open, if any: for the way out of the program in the middle of a
// decode.
void CloseAllDocuments();

}  // namespace psd
