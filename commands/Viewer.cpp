#include "commands/Viewer.h"

#include <algorithm>

#include "commands/VersionRecord.h"
#include "psd/DecodePsd.h"

namespace commands {

Viewer::Viewer(Shell& shell, Window& window, canvas::ColorRef background)
    : CommonDialog1(shell),
      shell_(shell),
      window_(window),
      image_(canvas::Surface::Growing(kClientSize.width, kClientSize.height, background)),
      target_(shell, window, *this) {}

std::string Viewer::AboutText() {
  // Joined by CR LF; the boxes of both toolkits show the pair as one line break.
  return std::string(ZELBRIN_PRODUCT_NAME " " ZELBRIN_VERSION_TEXT) + "\r\n" +
         "A viewer that decodes and paints PSD images." + "\r\n" + "\r\n" + ZELBRIN_WEB_ADDRESS;
}

void Viewer::mnuOpen_Click() {
  CommonDialog1.DialogTitle = "Select a PSD Image";
  CommonDialog1.Filter = std::string("PSD Images (*.psd)|*.psd") + "|All Files (*.*)|*.*";
  // A cancelled dialog leaves everything as it was: the picture, the menu, no beep.
  if (!CommonDialog1.ShowOpen()) return;
  OpenFile(CommonDialog1.FileName);
}

void Viewer::OpenFile(const std::string& fileName) {
  decoding_ = true;
  window_.SetOpenEnabled(false);
  Clear();
  target_.BeginDecode();
  psd::DecodeOptions options;
  options.plainLayers = plainLayers_;
  decoder_.Decode(fileName, target_, options);
  // What a larger picture before this one left spare goes back, all but a reserve.
  image_.GiveBackSpareTiles();
  // What the decoder painted after its last refresh, and the scroll bars for all of it.
  FollowImageExtent();
  Refresh();
  shell_.Beep();
  window_.SetOpenEnabled(true);
  decoding_ = false;
}

bool Viewer::AcceptsDrop(const Dragged& dragged) const {
  return !decoding_ && dragged.items == 1 && dragged.files.size() == 1;
}

bool Viewer::Drop(const Dragged& dragged) {
  if (!AcceptsDrop(dragged)) return false;
  // A copy: the name outlives the drag that handed it over.
  const std::string fileName = dragged.files.front();
  OpenFile(fileName);
  return true;
}

void Viewer::EndProgram() {
  decoder_.CloseFile();
  shell_.EndProgram();
}

void Viewer::mnuAbout_Click() {
  shell_.ShowMessage("About Zelbrin", AboutText(), BoxIcon::Information);
}

Size Viewer::PictureExtent() const {
  return {ShownLength(image_.Width(), zoom_), ShownLength(image_.Height(), zoom_)};
}

Size Viewer::ScrollExtent(Size viewport) const {
  const Size picture = PictureExtent();
  return {std::max(picture.width, viewport.width), std::max(picture.height, viewport.height)};
}

void Viewer::Clear() {
  image_.Clear();
  // The next refresh shows all of it: every way out of a decode refreshes.
  shown_.Forget();
  reduced_.Forget(image_);
  FollowImageExtent();
}

ViewGeometry Viewer::ViewNow() const {
  const Rect visible = window_.VisibleArea();
  ViewGeometry view;
  view.SetClient(visible.width, visible.height);
  view.SetExtent(image_.Width(), image_.Height());
  view.ZoomAbout(zoom_, 0, 0);
  view.ScrollTo(visible.x, visible.y);
  return view;
}

void Viewer::ShowZoom(const ViewGeometry& view) {
  const bool fitChanged = view.IsFit() != fit_;
  zoom_ = view.zoom();
  fit_ = view.IsFit();
  if (fitChanged) window_.SetFitChecked(fit_);
  // At Actual Size the view compares with what it showed; elsewhere the reduced copy must hold
  // every change before it is shown.
  shown_.Forget();
  // The reduced copy reads back every row of tiles soon after it is painted: from the cache.
  image_.SetCachedWrites(ShownFromReducedCopy(zoom_));
  if (ShownFromReducedCopy(zoom_)) reduced_.Update(image_, false);
  window_.SetScrollExtent(PictureExtent());
  window_.ScrollTo(view.ScrollX(), view.ScrollY());
  const Rect visible = window_.VisibleArea();
  if (zoom_.IsActualSize()) shown_.TakeChanges(image_, visible);
  window_.Repaint(visible);
}

void Viewer::mnuZoomIn_Click() {
  ViewGeometry view = ViewNow();
  view.ZoomIn();
  ShowZoom(view);
}

void Viewer::mnuZoomOut_Click() {
  ViewGeometry view = ViewNow();
  view.ZoomOut();
  ShowZoom(view);
}

void Viewer::mnuActualSize_Click() {
  ViewGeometry view = ViewNow();
  view.ActualSize();
  ShowZoom(view);
}

void Viewer::mnuFitInWindow_Click() {
  ViewGeometry view = ViewNow();
  const Size client = window_.ClientArea();
  view.SetClient(client.width, client.height);
  view.FitInWindow();
  ShowZoom(view);
}

void Viewer::ZoomAtPointer(int notches, int32_t x, int32_t y) {
  if (notches == 0) return;
  ViewGeometry view = ViewNow();
  for (int step = 0; step < notches; ++step)
    view.ZoomIn(x, y);
  for (int step = 0; step > notches; --step)
    view.ZoomOut(x, y);
  ShowZoom(view);
}

void Viewer::FollowImageExtent() {
  if (fit_) {
    // Fit in Window follows the growing picture and the resized window.
    const Size client = window_.ClientArea();
    const Zoom fit = FitZoom(image_.Width(), image_.Height(), client.width, client.height);
    if (fit != zoom_) {
      ViewGeometry view;
      view.SetClient(client.width, client.height);
      view.SetExtent(image_.Width(), image_.Height());
      view.FitInWindow();
      ShowZoom(view);
      return;
    }
  }
  window_.SetScrollExtent(PictureExtent());
}

bool Viewer::FitFallsBehind() const {
  if (!fit_) return false;
  const Size client = window_.ClientArea();
  return FitZoom(image_.Width(), image_.Height(), client.width, client.height) != zoom_;
}

void Viewer::Refresh(bool holdPaintingRow) {
  const Rect visible = window_.VisibleArea();
  Rect changed;
  if (zoom_.IsActualSize()) {
    changed = shown_.TakeChanges(image_, visible);
  } else if (ShownFromReducedCopy(zoom_)) {
    changed = ShownOver(reduced_.Update(image_, holdPaintingRow), zoom_);
  } else {
    changed = ShownOver(TakeMarkedArea(image_, PictureUnder(visible, zoom_)), zoom_);
  }
  changed = Intersection(changed, visible);
  if (!changed.IsEmpty()) window_.Repaint(changed);
}

void Viewer::Paint(const Rect& area, const SpanHandler& blit) const {
  if (zoom_.IsActualSize()) {
    ForEachSpan(image_, area, blit);
    return;
  }
  if (zoom_.down == 1) {
    // Enlarged by a whole number: the image's pixels, each a square the display draws.
    const int32_t scale = zoom_.up;
    ForEachSpan(image_, PictureUnder(area, zoom_), [&](const PixelSpan& pixels) {
      PixelSpan span = pixels;
      span.area = {pixels.area.x * scale, pixels.area.y * scale, pixels.area.width * scale,
                   pixels.area.height * scale};
      span.scale = scale;
      blit(span);
    });
    return;
  }
  // Worked out a band of rows at a time.
  constexpr int32_t kBandPixels = 1 << 16;
  const Rect inside = Intersection(area, Rect{0, 0, 1 << 30, 1 << 30});
  if (inside.IsEmpty()) return;
  const int32_t bandRows = std::max(1, kBandPixels / inside.width);
  shownRows_.resize(static_cast<size_t>(inside.width) *
                    static_cast<size_t>(std::min(bandRows, inside.height)));
  for (int32_t y = inside.y; y < inside.Bottom(); y += bandRows) {
    const Rect band{inside.x, y, inside.width, std::min(bandRows, inside.Bottom() - y)};
    scaled_.Render(image_, reduced_, zoom_, band, shownRows_.data(),
                   static_cast<size_t>(band.width));
    PixelSpan span;
    span.area = band;
    span.pixels = shownRows_.data();
    span.stride = band.width;
    blit(span);
  }
}

}  // namespace commands
