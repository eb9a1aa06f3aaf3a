#include "app/SurfaceView.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>

namespace app {

namespace {

QColor ToQColor(canvas::ColorRef colour) {
  return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                static_cast<int>((colour >> 16) & 0xFF));
}

}  // namespace

SurfaceView::SurfaceView(const canvas::Surface& surface, QWidget* parent)
    : QWidget(parent), surface_(surface) {
  // Every pixel is painted here; Qt need not clear first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void SurfaceView::paintEvent(QPaintEvent* event) {
  using canvas::Surface;
  QPainter painter(this);
  // Every pixel drawn is opaque: copy, never blend.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  const QRect exposed = event->rect().intersected(QRect(0, 0, surface_.Width(), surface_.Height()));
  const QColor background = ToQColor(surface_.Background());
  if (exposed != event->rect()) painter.fillRect(event->rect(), background);
  if (exposed.isEmpty()) return;

  // A painted tile is a picture of kTileWidth x kTileHeight, bytes R, G, B and an opaque 255
  // (RGBX); wrap it and draw the exposed part. A tile never painted is all background.
  const int firstColumn = exposed.left() / Surface::kTileWidth;
  const int lastColumn = exposed.right() / Surface::kTileWidth;
  const int firstRow = exposed.top() / Surface::kTileHeight;
  const int lastRow = exposed.bottom() / Surface::kTileHeight;
  Surface::TileScratch scratch;
  for (int tileRow = firstRow; tileRow <= lastRow; ++tileRow) {
    for (int tileColumn = firstColumn; tileColumn <= lastColumn; ++tileColumn) {
      const int x0 = tileColumn * Surface::kTileWidth;
      const int y0 = tileRow * Surface::kTileHeight;
      const QRect part =
          exposed.intersected(QRect(x0, y0, Surface::kTileWidth, Surface::kTileHeight));
      const uint32_t* pixels = surface_.TileRows(x0, y0, Surface::kTileHeight, scratch);
      if (pixels == nullptr) {
        painter.fillRect(part, background);
        continue;
      }
      const QImage tile(reinterpret_cast<const uchar*>(pixels), Surface::kTileWidth,
                        Surface::kTileHeight, Surface::kTileWidth * 4, QImage::Format_RGBA8888);
      painter.drawImage(part.topLeft(), tile, part.translated(-x0, -y0));
    }
  }
}

}  // namespace app
