// The version record as Qt reports it, from the one record in commands/VersionRecord.h.
#pragma once

#include <QCoreApplication>
#include <QString>

#include "commands/VersionRecord.h"

namespace app {

// The application's name and version as Qt reports them.
inline void ApplyVersionRecord() {
  QCoreApplication::setApplicationName(QStringLiteral(ZELBRIN_INTERNAL_NAME));
  QCoreApplication::setApplicationVersion(QStringLiteral(ZELBRIN_VERSION_TEXT));
}

}  // namespace app
