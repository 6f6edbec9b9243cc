#pragma once

// The bare echo that the roundtrip benchmark measures our layers against: a
// class of its own in the benchmark's registry, whose local server is the
// program folio-bench-echo. The socket server starts it on demand with
// "-Embedding", as it starts ServerFolio.

#include <QString>
#include <QUuid>

namespace folio::bench {

inline constexpr QUuid EchoClassId{0x5EC40001, 0x0000, 0x4000, 0x80, 0x00, 0x46,
                                   0x4F,       0x4C,   0x49,   0x4F, 0x00};
inline const QString EchoProgId = QStringLiteral("Folio.Echo");

} // namespace folio::bench
