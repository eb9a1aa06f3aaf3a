// The viewer, written once for every toolkit: the persistent image the decoder paints into, what
// of it the window shows and what changed since, the window's size and caption, the scroll
// extent, the zoom (Zoom.h) and the window's commands: Open (its steps 1 to 10), Exit, About, the
// closing of the window and the View menu's zooms. The window starts at Actual Size, and every
// Open keeps the zoom chosen. Everything the window is told or asks is in shown pixels. A window
// owns one, wires its menu items and its close event to the handlers, paints through Paint and
// lends itself through the window seam; dialogs, boxes, the beep and the end of the program come
// through the shell.
//
// Takes: the shell, the window and the window's background colour. Leaves: the last picture on
// the persistent image until the next Open clears it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "canvas/Surface.h"
#include "commands/CommonDialog1.h"
#include "commands/Geometry.h"
#include "commands/PixelSpans.h"
#include "commands/ReducedCopy.h"
#include "commands/ScaledImage.h"
#include "commands/Shell.h"
#include "commands/ShownImage.h"
#include "commands/Window.h"
#include "commands/WindowTarget.h"
#include "commands/Zoom.h"
#include "psd/DecodePsd.h"

namespace commands {

// What a drag over the window carries, as its toolkit tells it: how many things, and the names
// (UTF-8) of those among them that are files of this computer, not folders.
struct Dragged {
  size_t items = 0;
  std::vector<std::string> files;
};

class Viewer {
 public:
  // The client area at start (6735 x 5145 twips at 15 twips a pixel), and the persistent image's
  // size when it is cleared.
  static constexpr Size kClientSize{449, 343};
  static constexpr const char* kCaption = "Zelbrin 1.0 by Harvelt";

  Viewer(Shell& shell, Window& window, canvas::ColorRef background);
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;

  // The About box's four lines, joined by CR LF.
  static std::string AboutText();

  // The Click of mnuOpen: the dialog, then OpenFile with the chosen file. A cancelled dialog
  // changes nothing.
  void mnuOpen_Click();
  // Open's steps from disabling mnuOpen to enabling it again, for a file already chosen (UTF-8).
  void OpenFile(const std::string& fileName);
  // The Click of mnuExit, and the window being closed (by its close box, its system menu or the
  // keyboard): both close every file and end the program at once.
  void mnuExit_Click() { EndProgram(); }
  void Form1_Unload() { EndProgram(); }
  void mnuAbout_Click();
  // The Click of mnuPlainLayers: every later Open paints each layer record as stored, planes by
  // position, without the layers' settings (on), or with them (off, as at start). Returns whether
  // it is now on, for the item's check mark.
  bool mnuPlainLayers_Click() { return plainLayers_ = !plainLayers_; }
  bool PlainLayers() const { return plainLayers_; }

  // The View menu: one step of the zoom ladder in or out and Actual Size, each about the middle
  // of the client area, and Fit in Window, which stays on (its item checked) until another zoom
  // is chosen.
  void mnuZoomIn_Click();
  void mnuZoomOut_Click();
  void mnuActualSize_Click();
  void mnuFitInWindow_Click();
  // The wheel turned with Ctrl held, over (x, y) of the client area: notches away from the user
  // zoom in that many steps, towards the user out, about that point.
  void ZoomAtPointer(int notches, int32_t x, int32_t y);
  Zoom CurrentZoom() const { return zoom_; }
  bool FitsInWindow() const { return fit_; }

  // True from the disabling of mnuOpen to its enabling again: a decode runs.
  bool Decoding() const { return decoding_; }

  // A file dropped on the window opens as Open opens it; a drop is taken only when it is one
  // file and Open is enabled (no decode runs), for the window to show the drag's cursor by.
  bool AcceptsDrop(const Dragged& dragged) const;
  // OpenFile with the dropped file; false, changing nothing, when the drop is not taken.
  bool Drop(const Dragged& dragged);

  OpenDialog CommonDialog1;

  // The persistent image, and the window as the decoder sees it.
  canvas::Surface& PersistentImage() { return image_; }
  const canvas::Surface& PersistentImage() const { return image_; }
  psd::Target& Target() { return target_; }

  // The picture's extent as shown: the image's (at least kClientSize) at the zoom.
  Size PictureExtent() const;
  // What a view of `viewport` pixels scrolls over: the picture, and at least the viewport.
  Size ScrollExtent(Size viewport) const;
  // Hands the shown pixels of a part of the view to a display, span by span (PixelSpans.h): at
  // Actual Size the image's tiles as they are, enlarged by a whole number the image's pixels
  // with their scale, otherwise the shown pixels worked out (ScaledImage.h).
  void Paint(const Rect& area, const SpanHandler& blit) const;

  // The image filled with the background; the window shows it at the next Refresh.
  void Clear();
  // Lets the window's scroll bars follow the picture's extent.
  void FollowImageExtent();
  // True at Fit in Window when the picture has outgrown the zoom shown: a decode follows it at
  // once, not at its next follow, so that it paints at the zoom it will show.
  bool FitFallsBehind() const;
  // Shows on the screen now what changed in the visible part of the image since the last refresh.
  void Refresh() { Refresh(false); }
  // The same during a decode, every 32 rows: the reduced copy leaves the row of tiles being
  // painted for a later refresh.
  void RefreshDuringDecode() { Refresh(true); }

  // The reduced copy, for tests and the benchmark.
  const ReducedCopy& Reduced() const { return reduced_; }

 private:
  void EndProgram();
  void Refresh(bool holdPaintingRow);
  // The zoom and Fit in Window as chosen: the scroll bars, the scroll position (from the view
  // model, whose centre stayed put) and the whole view shown anew.
  void ShowZoom(const ViewGeometry& view);
  // The view model as the window is now: its visible area, the image's extent, the zoom.
  ViewGeometry ViewNow() const;

  Shell& shell_;
  Window& window_;
  canvas::Surface image_;
  ShownImage shown_;
  ReducedCopy reduced_;
  // Working rows for the shown pixels of reduced and enlarged zooms.
  mutable ScaledImage scaled_;
  mutable std::vector<uint32_t> shownRows_;
  // What one decode keeps for the next, for as long as the window decodes.
  psd::Decoder decoder_;
  WindowTarget target_;
  Zoom zoom_ = kActualSize;
  bool fit_ = false;
  bool decoding_ = false;
  bool plainLayers_ = false;
};

}  // namespace commands
