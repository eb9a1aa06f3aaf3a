#include "app/SurfaceView.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>

namespace app {

SurfaceView::SurfaceView(const commands::Viewer& viewer, QWidget* parent)
    : QWidget(parent), viewer_(viewer) {
  // Every pixel is painted here; Qt need not clear first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void SurfaceView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  // Every pixel drawn is opaque: copy, never blend.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  const QRect exposed = event->rect();
  // A span's pixels are bytes R, G, B and an opaque 255 (RGBX): wrapped as they lie.
  viewer_.Paint({exposed.x(), exposed.y(), exposed.width(), exposed.height()},
                [&painter](const commands::PixelSpan& span) {
                  const QImage pixels(reinterpret_cast<const uchar*>(span.pixels),
                                      span.area.width / span.scale, span.area.height / span.scale,
                                      span.stride * 4, QImage::Format_RGBA8888);
                  if (span.scale == 1) {
                    painter.drawImage(span.area.x, span.area.y, pixels);
                  } else {
                    // Each pixel a square: drawn enlarged without smoothing.
                    painter.drawImage(
                        QRect(span.area.x, span.area.y, span.area.width, span.area.height), pixels);
                  }
                });
}

}  // namespace app
