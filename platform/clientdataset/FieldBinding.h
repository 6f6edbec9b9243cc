#pragma once

// How the fields of one dataset level meet the fields of a data packet.
// Internal to the engine.

#include "platform/clientdataset/Field.h"
#include "platform/clientdataset/RowSet.h"
#include "platform/data/DataPacket.h"
#include "platform/variant/Error.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace folio::clientdataset::detail {

// The binding of one dataset's fields to the fields of the packet it was
// opened on: where each field's value comes from in a packet row, and the
// level's definitions as the change log carries them (the dataset's fields,
// in its order, with the packet's links of the nested fields).
//
// Fields are matched by column name, in any letter case; a field the packet
// lacks, or whose type is of another kind (number, text, date, boolean,
// nested), is refused with folio::Error naming the dataset.
class FieldBinding {
public:
    // A nested level as bound by the detail dataset that shows it.
    struct Nested {
        LevelMap map;
        data::FieldDefs defs;
    };
    // Asked for each nested field, in order, with its slot among the level's
    // nested fields, the dataset's field and the packet's definition of it:
    // binds the detail dataset shown on that field and answers its level, or
    // nothing when no detail shows it (the packet's rows are then kept as
    // they are).
    using BindNested = std::function<std::optional<Nested>(int slot, const Field& field,
                                                           const data::FieldDef& source)>;

    explicit FieldBinding(QString owner) : owner_(std::move(owner)) {}

    // Binds fields (the dataset's, declared or made from this packet) to the
    // packet's definitions; replaces the previous binding. Throws as above.
    LevelMap bind(const std::vector<std::unique_ptr<Field>>& fields, const data::FieldDefs& packet,
                  const BindNested& bindNested);

    // The level's definitions as the change log carries them.
    const data::FieldDefs& defs() const { return defs_; }
    // Number of nested fields, and the field index of one.
    size_t nestedCount() const { return nestedIndex_.size(); }
    int nestedField(size_t slot) const { return nestedIndex_.at(slot); }
    // The master's field that the nested field of slot links from; -1 when
    // the packet names no link.
    int linkIndex(size_t slot) const { return linkIndex_.at(slot); }

    // The map of a level kept exactly as the packet has it.
    static LevelMap identityMap(const data::FieldDefs& defs);
    // The declaration of a field made from the packet's definition def, for
    // a dataset that declares none; its name is the dataset's name and the column.
    static FieldDeclaration declarationOf(const data::FieldDef& def, const QString& owner);

private:
    Error error(const QString& message) const;

    QString owner_;
    data::FieldDefs defs_;
    std::vector<int> nestedIndex_; // per nested slot: the field index
    std::vector<int> linkIndex_;   // per nested slot: the master's link field, or -1
};

} // namespace folio::clientdataset::detail
