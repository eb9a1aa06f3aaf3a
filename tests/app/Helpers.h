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
#include "tests/support/WindowDocuments.h"

namespace apptest {

using psdtest::IsCleared;
using psdtest::PaintedRows;
using psdtest::RefusedDocument;
using psdtest::RgbComposite;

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
