// A shell for the window's tests: it answers the Open dialog from a queue, records every dialog,
// box, beep and end of program, and runs a hook while a box is "shown" (inside the decode, when
// the box was opened from an event pump) and when the program "ends".
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/Shell.h"

namespace psdtest {

struct ShownBox {
  std::string title;
  std::string text;
  commands::BoxIcon icon;
};

struct AskedDialog {
  std::string title;
  std::vector<commands::FilterEntry> filters;
};

class FakeShell final : public commands::Shell {
 public:
  std::optional<std::string> ShowOpenDialog(
      const std::string& title, const std::vector<commands::FilterEntry>& filters) override {
    dialogs.push_back({title, filters});
    if (answers.empty()) return std::nullopt;
    std::optional<std::string> answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void ShowMessage(const std::string& title, const std::string& text,
                   commands::BoxIcon icon) override {
    boxes.push_back({title, text, icon});
    if (onMessage) onMessage(boxes.back());
  }
  void Beep() override {
    ++beeps;
    if (onBeep) onBeep();
  }
  void EndProgram() override {
    ++ends;
    if (onEnd) onEnd();
  }

  // What the dialog answers, first to last: a file name, or kCancel. Cancelled when empty.
  static inline const std::optional<std::string> kCancel{};
  std::deque<std::optional<std::string>> answers;
  std::vector<AskedDialog> dialogs;
  std::vector<ShownBox> boxes;
  int beeps = 0;
  int ends = 0;
  std::function<void(const ShownBox&)> onMessage;
  std::function<void()> onBeep;
  std::function<void()> onEnd;
};

}  // namespace psdtest
