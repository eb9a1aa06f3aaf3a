// Shows a surface: paints the exposed part of it from its tiles, as they are stored, without
// copying them. Its size is the surface's extent; a scroll area around it scrolls.
#pragma once

#include <QWidget>

#include "canvas/Surface.h"

namespace app {

class SurfaceView final : public QWidget {
 public:
  SurfaceView(const canvas::Surface& surface, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const canvas::Surface& surface_;
};

}  // namespace app
