/*
 * Splits Filter into dialog entries afresh at each ShowOpen, so DialogTitle and Filter must be set
 * before that call.
 */
#include "app/CommonDialog1.h"

namespace app {

QStringList OpenDialog::FilterEntries() const {
  const QStringList parts = Filter.split(QLatin1Char('|'));
  QStringList entries;
  // Parts are taken in pairs: a last description without a pattern is dropped, so "A|*.a|B" gives
  // one entry and an empty Filter none.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString& description = parts[i];
    const QString& pattern = parts[i + 1];
    const QString bracketed = QLatin1Char('(') + pattern + QLatin1Char(')');
    entries.push_back(description.endsWith(bracketed) ? description
                                                      : description + QLatin1Char(' ') + bracketed);
  }
  return entries;
}

bool OpenDialog::ShowOpen() {
  const std::optional<QString> chosen = shell_.ShowOpenDialog(owner_, DialogTitle, FilterEntries());
  if (!chosen) return false;
  FileName = *chosen;
  return true;
}

}  // namespace app
