// The viewer's window beside the renderer: document (b) opened in the real Form1 (offscreen
// unless QT_QPA_PLATFORM says otherwise), and the window's two calls that the decoder makes every
// 32 rows, on their own.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

// Creates the application and the window, then registers "<key>/window" (the file opened by the
// window's Open command, from clearing the image to the final refresh) and the window's Refresh
// and PumpEvents with nothing waiting. The window lives until CloseWindow.
void RegisterWindowBenchmarks(const std::string& key, const std::string& path, int64_t pixels);
// Destroys the window and the application; before the program's end, while Qt is still whole.
void CloseWindow();

}  // namespace bench
