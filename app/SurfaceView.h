// Shows the viewer's persistent image: paints the exposed part of it span by span as the viewer
// hands it out, from the image's tiles, without copying them. Its size is the scroll extent; a
// scroll area around it scrolls.
#pragma once

#include <QWidget>

#include "commands/Viewer.h"

namespace app {

class SurfaceView final : public QWidget {
 public:
  SurfaceView(const commands::Viewer& viewer, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const commands::Viewer& viewer_;
};

}  // namespace app
