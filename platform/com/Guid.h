#pragma once

#include <QString>
#include <QUuid>

namespace folio::com {

// The braced, upper-case text form of a GUID, as registry keys and values
// carry it: {A8C0BD99-D424-44CB-B81C-6DBFCFA701D0}.
QString guidText(const QUuid& guid);

// Parses the braced text form, in any letter case; a null QUuid when the
// text is not one.
QUuid parseGuid(const QString& text);

} // namespace folio::com
