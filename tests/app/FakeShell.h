// A shell for the window's tests: it answers the Open dialog from a queue, records every box,
// beep and end of program, and runs a hook while a box is "shown" (inside the decode, when the
// box was opened from an event pump).
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "app/Shell.h"

namespace apptest {

struct ShownBox {
  QString title;
  QString text;
  QMessageBox::Icon icon;
};

struct AskedDialog {
  QString title;
  QStringList filters;
};

class FakeShell final : public app::Shell {
 public:
  std::optional<QString> ShowOpenDialog(QWidget*, const QString& title,
                                        const QStringList& filters) override {
    dialogs.push_back({title, filters});
    if (answers.empty()) return std::nullopt;
    const QString answer = answers.front();
    answers.pop_front();
    if (answer.isNull()) return std::nullopt;
    return answer;
  }
  void ShowMessage(QWidget*, const QString& title, const QString& text,
                   QMessageBox::Icon icon) override {
    boxes.push_back({title, text, icon});
    if (onMessage) onMessage(boxes.back());
  }
  void Beep() override { ++beeps; }
  void EndProgram() override {
    ++ends;
    if (onEnd) onEnd();
  }

  // What the dialog answers, first to last: a file name, or kCancel.
  static inline const QString kCancel{};
  std::deque<QString> answers;
  std::vector<AskedDialog> dialogs;
  std::vector<ShownBox> boxes;
  int beeps = 0;
  int ends = 0;
  std::function<void(const ShownBox&)> onMessage;
  std::function<void()> onEnd;
};

}  // namespace apptest
