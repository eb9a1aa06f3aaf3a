// The viewer's window beside the renderer: documents opened in the real Form1 (offscreen unless
// QT_QPA_PLATFORM says otherwise) at Actual Size and at Fit in Window, the window's two calls
// that the decoder makes every 32 rows on their own, and a repaint of the whole client area at
// every zoom; a summary of the figures against their targets at the end.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

// Creates the application and the window (once), then registers "<key>/window" and
// "<key>/window_fit": the file opened by the window's Open command, from clearing the image to
// the final refresh, at Actual Size and at Fit in Window; and "<key>/window_paired": the two
// opens one after the other, again and again, for the ratio of each pair.
void RegisterWindowBenchmarks(const std::string& key, const std::string& path, int64_t pixels);
// Registers the window's Refresh and PumpEvents with nothing waiting, and a repaint of the whole
// client area at every step of the zoom ladder with the file's picture, scrolled to its middle.
void RegisterWindowCalls(const std::string& repaintPath);
// Prints the ratios of Fit in Window to Actual Size, the slowest repaint and the view's memory.
void PrintWindowSummary();
// Destroys the window and the application; before the program's end, while Qt is still whole.
void CloseWindow();

}  // namespace bench
