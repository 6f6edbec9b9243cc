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

// The value of the option named name in an OwnerData of named options (a
// packed parameter list, or Empty); Empty when it holds no such option or is
// not such a list (an OwnerData the reader does not understand is no option).
Variant ownerDataOption(const Variant& ownerData, const QString& name);

} // namespace folio::data
