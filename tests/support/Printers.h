#pragma once

// Readable gtest output for the project's value types.

#include "platform/variant/Variant.h"

#include <QString>

#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace folio {
inline void PrintTo(const Variant& value, std::ostream* out) {
    *out << value.debugString().toStdString();
}
} // namespace folio
