/*
 * Packs statement parameters into a variant array and unpacks them with checks. The named options
 * of a call use the same form, so reading an option unpacks the whole list, and setting one
 * unpacks, changes and repacks it.
 */
#include "platform/data/Params.h"

#include "platform/variant/Error.h"

namespace folio::data {

Variant packParams(const Params& params) {
    VariantList packed;
    packed.reserve(params.size());
    for (const Param& param : params) {
        packed.append(
            Variant(VariantList{param.name, param.value, int(param.type), int(param.paramType)}));
    }
    return Variant(packed);
}

Params unpackParams(const Variant& packed) {
    Params params;
    // Tested ahead of the type, so that a blank variant means no parameters and not a malformed
    // list.
    if (packed.isBlank()) {
        return params;
    }
    if (packed.type() != Variant::Type::Array) {
        throw Error(QStringLiteral("parameters must be an array"));
    }
    for (const Variant& item : packed.toList()) {
        const VariantList& parts = item.toList();
        if (item.type() != Variant::Type::Array || parts.size() < 2 ||
            parts[0].type() != Variant::Type::String) {
            throw Error(QStringLiteral("a parameter must be an array [name, value, ...]"));
        }
        Param param;
        param.name = parts[0].toString();
        param.value = parts[1];
        if (parts.size() > 2) {
            bool ok = false;
            int type = parts[2].toInt(&ok);
            // Relies on Integer to Boolean being the unbroken range 1 to 6; 7, Nested, is refused.
            if (!ok || type < int(FieldType::Integer) || type > int(FieldType::Boolean)) {
                throw Error(QStringLiteral("parameter %1 has an unknown type").arg(param.name));
            }
            param.type = FieldType(type);
        }
        // A parameter sent as [name, value] skips both blocks and stays an Integer Input.
        if (parts.size() > 3) {
            bool ok = false;
            int paramType = parts[3].toInt(&ok);
            if (!ok || paramType < 0 || paramType > int(ParamType::Result)) {
                throw Error(QStringLiteral("parameter %1 has an unknown kind").arg(param.name));
            }
            param.paramType = ParamType(paramType);
        }
        params.append(param);
    }
    return params;
}

Variant optionOf(const Variant& ownerData, const QString& name) {
    if (ownerData.type() != Variant::Type::Array) {
        return {};
    }
    try {
        // The list is unpacked whole before the search, so one malformed entry makes every option
        // unknown, even one standing before it.
        for (const Param& option : unpackParams(ownerData)) {
            if (option.name.compare(name, Qt::CaseInsensitive) == 0) {
                return option.value;
            }
        }
    } catch (const Error&) {
        // Not a list of options: none of them is known.
    }
    return {};
}

void setOption(Variant& ownerData, const QString& name, const Variant& value) {
    Params options;
    if (ownerData.type() == Variant::Type::Array) {
        try {
            options = unpackParams(ownerData);
        } catch (const Error&) {
            options.clear();
        }
    }
    auto same = [&](const Param& option) {
        return option.name.compare(name, Qt::CaseInsensitive) == 0;
    };
    // Removing every match before appending leaves one entry per name, at the end: setting "a" in
    // [A, B] gives [B, a].
    options.removeIf(same);
    Param option;
    option.name = name;
    option.value = value;
    // Picks only the type tag that travels beside the value; unpackParams does not compare the
    // two.
    switch (value.type()) {
    case Variant::Type::String:
        option.type = FieldType::String;
        break;
    case Variant::Type::Bool:
        option.type = FieldType::Boolean;
        break;
    case Variant::Type::Int64:
        option.type = FieldType::LargeInt;
        break;
    default:
        option.type = FieldType::Integer;
        break;
    }
    options.append(option);
    ownerData = packParams(options);
}

} // namespace folio::data
