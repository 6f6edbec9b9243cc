#pragma once

// Small helpers for the hand-written CBOR readers of this layer. Every reader
// throws folio::Error with a message naming what it expected, so a damaged
// packet is refused as a whole and never half-read.

#include "platform/variant/Error.h"

#include <QCborStreamReader>
#include <QString>

#include <functional>

namespace folio::data::cbor {

[[noreturn]] void fail(const QString& what);

void enterArray(QCborStreamReader& reader, const char* what);
void enterMap(QCborStreamReader& reader, const char* what);
void leave(QCborStreamReader& reader, const char* what);
bool hasNext(QCborStreamReader& reader);

QString readText(QCborStreamReader& reader, const char* what);
quint64 readUnsigned(QCborStreamReader& reader, const char* what);
qint64 readInteger(QCborStreamReader& reader, const char* what);
bool readBool(QCborStreamReader& reader, const char* what);
void skip(QCborStreamReader& reader);

// Calls onKey(key) for each entry of a map whose keys are text; onKey reads
// the value (or calls skip).
void readMap(QCborStreamReader& reader, const char* what,
             const std::function<void(const QString& key)>& onKey);

// The reader must have consumed all of bytes without an error.
void expectEnd(QCborStreamReader& reader, qsizetype size, const char* what);

} // namespace folio::data::cbor
