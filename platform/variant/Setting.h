#pragma once

#include <QtGlobal>

namespace folio {

// A whole-number setting of the environment variable name: fallback when it
// is unset or blank, its value when that is a whole number from low to high.
// Anything else is refused with an Error naming the setting, the range and
// the text given, so a mistyped setting never passes for another value.
qint64 wholeNumberSetting(const char* name, qint64 fallback, qint64 low, qint64 high);

} // namespace folio
