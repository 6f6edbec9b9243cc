#pragma once

#include "platform/data/DataPacket.h"
#include "schema/Contract.h"

#include <QByteArray>

namespace folio::bench {

// One book without copies, in the registration module's layout: what the book
// form holds before "Gerar" or a copy is appended.
inline QByteArray emptyBookPacket() {
    data::DataPacket packet;
    packet.fields = schema::livroLayout();
    data::FieldDef nested(QString::fromLatin1(schema::sqlLivro_Item), data::FieldType::Nested);
    nested.fields = schema::livroItemLayout();
    nested.masterLink = nested.detailLink = QStringLiteral("IDLIVRO");
    packet.fields.append(nested);
    packet.rows.append(data::Row{{1, 1, QStringLiteral("DOM CASMURRO"), 0, QStringLiteral("ATICA"),
                                  Variant::null(), Variant::null(), Variant::null(),
                                  Variant::null(), Variant::null(), Variant::null(), Variant()},
                                 {data::Rows()}});
    return packet.encode();
}

} // namespace folio::bench
