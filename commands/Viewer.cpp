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

Size Viewer::ScrollExtent(Size viewport) const {
  return {std::max(image_.Width(), viewport.width), std::max(image_.Height(), viewport.height)};
}

void Viewer::Clear() {
  image_.Clear();
  // The next refresh shows all of it: every way out of a decode refreshes.
  shown_.Forget();
  FollowImageExtent();
}

void Viewer::FollowImageExtent() {
  window_.SetScrollExtent(PictureExtent());
}

void Viewer::Refresh() {
  const Rect changed = shown_.TakeChanges(image_, window_.VisibleArea());
  if (!changed.IsEmpty()) window_.Repaint(changed);
}

}  // namespace commands
