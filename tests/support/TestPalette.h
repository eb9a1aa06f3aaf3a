// The colour table the composite and layer tests give indexed documents: every entry differs
// from its neighbours and from the gray ramp, so a wrong index or a missing table shows.
#pragma once

#include <cstdint>

#include "canvas/ColorRef.h"
#include "tests/support/PsdBuilder.h"

namespace psdtest {

inline uint8_t TableRed(int i) {
  return static_cast<uint8_t>(i);
}
inline uint8_t TableGreen(int i) {
  return static_cast<uint8_t>(255 - i);
}
inline uint8_t TableBlue(int i) {
  return static_cast<uint8_t>(i * 3);
}
inline canvas::ColorRef PaletteColour(int i) {
  return canvas::Rgb(TableRed(i), TableGreen(i), TableBlue(i));
}
inline Bytes TestColorTable() {
  return ColorTable(TableRed, TableGreen, TableBlue);
}

}  // namespace psdtest
