#pragma once

#include "platform/data/DataPacket.h"

namespace folio::data {

enum class ParamType : quint8 { Unknown = 0, Input = 1, Output = 2, InputOutput = 3, Result = 4 };

// A statement parameter as it travels between a provider and its client.
struct Param {
    QString name;
    FieldType type = FieldType::Integer;
    ParamType paramType = ParamType::Input;
    Variant value; // Empty: no value given
    bool operator==(const Param&) const = default;
};

using Params = QList<Param>;

// Params travel as a variant array with one array per parameter:
// [name, value, type, param type]. A client may send just [name, value].
// Empty or an empty array means "no values".
Variant packParams(const Params& params);
// Throws folio::Error when the variant is not in that form.
Params unpackParams(const Variant& packed);

// The named options of a call's OwnerData: Empty, or a parameter list as
// above. optionOf answers the value of the option called name (any letter
// case), Empty when there is none or when ownerData is not such a list (an
// option nobody understands is ignored, never an error). setOption gives the
// option its value, adding it to the list (made from Empty when need be) or
// replacing the one of that name, and keeps the other options as they are.
Variant optionOf(const Variant& ownerData, const QString& name);
// The options of a save (AS_ApplyUpdates's OwnerData) that both sides know:
// the batch's identity, made by the client (a string of 1 to 64 printable
// ASCII characters), and in the answer whether the server had stored that
// batch before (true) instead of applying it now.
inline const QString BatchOption = QStringLiteral("LOTE");
inline const QString ReplayOption = QStringLiteral("LOTE_REPETIDO");
void setOption(Variant& ownerData, const QString& name, const Variant& value);

} // namespace folio::data
