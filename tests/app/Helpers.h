// Documents and checks shared by the window's tests.
#pragma once

#include <QColor>
#include <QImage>
#include <QScreen>
#include <QScrollArea>
#include <QString>
#include <cstdint>

#include "app/Form1.h"
#include "canvas/Surface.h"
#include "tests/support/PsdBuilder.h"

namespace apptest {

// An RGB document with a raw composite of width x height whose pixels are never grey, so that
// none of them equals the window's background: red 255, green = row, blue = column (mod 256).
inline psdtest::Bytes RgbComposite(uint32_t width, uint32_t height) {
  psdtest::Document doc;
  doc.rows = height;
  doc.columns = width;
  doc.planes = {psdtest::Filled(size_t{width} * height, 255),
                psdtest::MakePlane(width, height, [](size_t, size_t y) { return y % 256; }),
                psdtest::MakePlane(width, height, [](size_t x, size_t) { return x % 256; })};
  return doc.Build();
}

// A document the header check refuses ("Unsupported bits per sample: 16").
inline psdtest::Bytes RefusedDocument() {
  psdtest::Document doc;
  doc.depth = 16;
  return doc.Build();
}

// Rows of the surface, from the top, whose first pixel is no longer the background.
inline int PaintedRows(const canvas::Surface& surface, int height) {
  int rows = 0;
  while (rows < height && surface.Get(0, rows) != surface.Background())
    ++rows;
  return rows;
}

// True when nothing has been painted since the surface was cleared.
inline bool IsCleared(const canvas::Surface& surface) {
  return surface.TileBytes() == 0;
}

// What reaches the screen: the offscreen platform's grab gives what the window last flushed,
// without painting anything anew.
inline QImage OnScreen(app::Form1& form) {
  QWidget* viewport = form.ScrollArea()->viewport();
  const QPoint origin = viewport->mapTo(&form, QPoint(0, 0));
  return form.screen()
      ->grabWindow(form.winId(), origin.x(), origin.y(), viewport->width(), viewport->height())
      .toImage();
}

inline canvas::ColorRef ToColorRef(QRgb rgb) {
  return canvas::Rgb(static_cast<uint32_t>(qRed(rgb)), static_cast<uint32_t>(qGreen(rgb)),
                     static_cast<uint32_t>(qBlue(rgb)));
}

inline QString Hex(const QColor& colour) {
  return QString::asprintf("%02X%02X%02X", colour.red(), colour.green(), colour.blue());
}

}  // namespace apptest
