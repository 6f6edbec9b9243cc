/*
 * Sets up the fields, sort order and filter that a dataset applies to its rows. Fields are
 * declared while the dataset is closed or created from a packet, and bindFields() then matches
 * them to the packet, going down through the details. Only after that can aggregates and the
 * filter be tied to column indexes, so both are resolved at its end. orderRows() sorts a level and
 * the nested rows below it. Changing the filter on an open dataset first ends any open edit, then
 * marks the view stale and goes back to the first position.
 */
#include "platform/clientdataset/ClientDataSet.h"

#include "platform/clientdataset/RowOrder.h"

// ClientDataSet: declaring fields and binding them to a packet's, and the
// index and the filter over them.

namespace folio::clientdataset {

using detail::FieldBinding;
using detail::LevelMap;
using detail::RowSet;

// --- fields ---------------------------------------------------------------

Field* ClientDataSet::addField(const FieldDeclaration& declaration) {
    requireClosedForDeclaring();
    if (declaration.type == data::FieldType::Nested) {
        return addDataSetField(declaration.name, declaration.fieldName);
    }
    // The first declaration throws away fields created from an earlier packet, along with pointers
    // to them. From then on the declared list is kept and later declarations add to it.
    if (!declared_) {
        fields_.clear();
    }
    declared_ = true;
    fields_.push_back(std::unique_ptr<Field>(
        new Field(*this, FieldKind::Data, declaration, int(fields_.size()))));
    return fields_.back().get();
}

Field* ClientDataSet::addDataSetField(const QString& name, const QString& fieldName) {
    requireClosedForDeclaring();
    if (!declared_) {
        fields_.clear();
    }
    declared_ = true;
    FieldDeclaration declaration;
    declaration.name = name;
    declaration.fieldName = fieldName;
    declaration.type = data::FieldType::Nested;
    declaration.providerFlags = 0;
    fields_.push_back(std::unique_ptr<Field>(
        new Field(*this, FieldKind::DataSet, declaration, int(fields_.size()))));
    return fields_.back().get();
}

Field* ClientDataSet::addAggregate(const QString& name, const QString& aggregateName,
                                   const QString& expression) {
    requireClosedForDeclaring();
    // Parsed before either list grows, so an exception leaves aggregates_ and aggregateFields_ in
    // step; they are matched by index everywhere. declared_ is not set here, so a dataset can
    // declare only aggregates and still take its other fields from the packet.
    Aggregate aggregate = Aggregate::parse(expression);
    FieldDeclaration declaration;
    declaration.name = name;
    declaration.fieldName = aggregateName;
    // Holds only until resolveAggregates() knows the column and sets the final type.
    declaration.type = data::FieldType::Integer;
    declaration.providerFlags = 0;
    aggregates_.push_back(aggregate);
    aggregateFields_.push_back(std::unique_ptr<Field>(new Field(
        *this, FieldKind::Aggregate, declaration, int(aggregateFields_.size()), expression)));
    ++aggregatesVersion_;
    return aggregateFields_.back().get();
}

// Ignores case and looks at the ordinary fields first, so one of them hides an aggregate of the
// same name. Returns null if nothing matches, where fieldByName() throws.
Field* ClientDataSet::findField(const QString& name) const {
    for (const auto& field : fields_) {
        if (field->fieldName().compare(name, Qt::CaseInsensitive) == 0) {
            return field.get();
        }
    }
    for (const auto& field : aggregateFields_) {
        if (field->fieldName().compare(name, Qt::CaseInsensitive) == 0) {
            return field.get();
        }
    }
    return nullptr;
}

Field& ClientDataSet::fieldByName(const QString& name) const {
    Field* field = findField(name);
    if (!field) {
        throw error(QStringLiteral("Field '%1' not found").arg(name));
    }
    return *field;
}

void ClientDataSet::setAggregatesActive(bool active) {
    aggregatesActive_ = active;
    // While aggregates are off, changes to rows are not tracked, so states built earlier cannot be
    // used again and must be rebuilt.
    ++aggregatesVersion_;
}

// Declared fields survive; only those created from a packet are dropped, at each level by its own
// flag.
void ClientDataSet::dropFields() {
    if (!declared_) {
        fields_.clear();
    }
    for (ClientDataSet* detail : details_) {
        detail->dropFields();
    }
}

// Makes the fields of this level fit the packet's: creates them from the
// packet when none are declared, else matches the declared ones by column
// name. Binds the details on the nested fields the same way.
LevelMap ClientDataSet::bindFields(const data::FieldDefs& packet) {
    if (!declared_) {
        // Fields are reused if names and types match in the same order, so Field pointers stay
        // valid when the same layout is loaded again. One renamed or moved column is enough to
        // recreate them all.
        bool same = fields_.size() == size_t(packet.size());
        for (size_t i = 0; same && i < fields_.size(); ++i) {
            same = fields_[i]->fieldName() == packet[int(i)].name &&
                   fields_[i]->dataType() == packet[int(i)].type;
        }
        if (!same) {
            fields_.clear();
            for (const data::FieldDef& def : packet) {
                FieldKind kind = def.isNested() ? FieldKind::DataSet : FieldKind::Data;
                fields_.push_back(std::unique_ptr<Field>(new Field(
                    *this, kind, FieldBinding::declarationOf(def, name_), int(fields_.size()))));
            }
        }
    }

    // Clears the result of an earlier binding, so that a slot still at -1 after bind() means the
    // packet gave this detail no column.
    for (ClientDataSet* detail : details_) {
        detail->slot_ = -1;
        detail->detailLinkIndex_ = -1;
    }
    LevelMap map = binding_.bind(
        fields_, packet,
        [this](int slot, const Field& field,
               const data::FieldDef& source) -> std::optional<FieldBinding::Nested> {
            ClientDataSet* detail = detailNamed(field.fieldName());
            // A nested column does not need a detail dataset; without one it is reported as having
            // no nested binding.
            if (!detail) {
                return std::nullopt;
            }
            detail->slot_ = slot;
            // Braces evaluate from left to right, so the detail is fully bound before its
            // definitions are read. Swapping the two would read definitions from before the
            // binding.
            FieldBinding::Nested nested{detail->bindFields(source.fields), detail->binding_.defs()};
            // Looked up in the detail's own definitions, not the packet's, because declared fields
            // may stand in a different order.
            detail->detailLinkIndex_ = data::indexOfField(nested.defs, source.detailLink);
            return nested;
        });
    for (ClientDataSet* detail : details_) {
        if (detail->slot_ < 0) {
            throw error(QStringLiteral("Field '%1' not found").arg(detail->masterFieldName_));
        }
    }
    resolveAggregates();
    // Parsed again from the text, since the column may have another index or type in this packet.
    if (filtered_) {
        filterExpr_ = FilterExpression::parse(filterText_);
        bindFilter(*filterExpr_);
    }
    return map;
}

void ClientDataSet::resolveAggregates() {
    for (size_t i = 0; i < aggregates_.size(); ++i) {
        Aggregate& aggregate = aggregates_[i];
        Field* field = nullptr;
        for (const auto& candidate : fields_) {
            // Only data fields qualify; a nested field of the same name is passed over.
            if (candidate->kind() == FieldKind::Data &&
                candidate->fieldName().compare(aggregate.fieldName(), Qt::CaseInsensitive) == 0) {
                field = candidate.get();
            }
        }
        if (!field) {
            throw error(QStringLiteral("Field '%1' not found").arg(aggregate.fieldName()));
        }
        aggregate.fieldIndex = field->index();
        // A count is an integer whatever it counts, so counting a text column still gives an
        // integer field. Other functions take the type of their column.
        aggregateFields_[i]->decl_.type = aggregate.function() == Aggregate::Function::Count
                                              ? data::FieldType::Integer
                                              : field->dataType();
    }
    // States built with the old column indexes no longer fit.
    ++aggregatesVersion_;
}

// Works on the expression it is given, not on filterExpr_, so callers can bind a local one and
// keep the current filter if the field is unknown.
void ClientDataSet::bindFilter(FilterExpression& filter) const {
    Field* field = nullptr;
    for (const auto& candidate : fields_) {
        if (candidate->kind() == FieldKind::Data &&
            candidate->fieldName().compare(filter.fieldName(), Qt::CaseInsensitive) == 0) {
            field = candidate.get();
        }
    }
    if (!field) {
        throw error(QStringLiteral("Field '%1' not found").arg(filter.fieldName()));
    }
    filter.bind(field->index(), field->dataType());
}

ClientDataSet* ClientDataSet::detailNamed(const QString& fieldName) const {
    for (ClientDataSet* detail : details_) {
        if (detail->masterFieldName_.compare(fieldName, Qt::CaseInsensitive) == 0) {
            return detail;
        }
    }
    return nullptr;
}

// --- index ----------------------------------------------------------------

void ClientDataSet::setIndexFieldNames(const QString& fieldNames) {
    // Rows are sorted by orderRows(), not here, so the index can only change while closed. The
    // names are merely stored; an unknown one is reported when the rows are sorted.
    if (active()) {
        throw error(QStringLiteral("Cannot perform this operation on an open dataset"));
    }
    indexFieldNames_ = fieldNames;
}

// Names are separated by semicolons, with spaces trimmed and empty parts skipped: "A; B;" sorts by
// A, then B. Without an index this level keeps its order, but the details are still visited, as
// each has its own index.
void ClientDataSet::orderRows(RowSet& set) const {
    if (!indexFieldNames_.isEmpty()) {
        std::vector<int> fields;
        for (const QString& name : indexFieldNames_.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            fields.push_back(fieldByName(name.trimmed()).index());
        }
        detail::sortRows(set, fields);
    }
    for (const ClientDataSet* nested : details_) {
        if (nested->slot_ < 0) {
            continue;
        }
        for (const auto& row : set.rows) {
            // A row can hold fewer nested sets than the slot number requires; it then has nothing
            // to sort for this detail.
            if (size_t(nested->slot_) < row->details.size()) {
                nested->orderRows(row->details[size_t(nested->slot_)]);
            }
        }
    }
}

// --- filter ---------------------------------------------------------------

void ClientDataSet::setFilter(const QString& text) {
    // Without an active filter, or while closed, the text is stored unparsed, so a mistake in it
    // shows up only when the filter is switched on.
    if (filtered_ && active()) {
        checkBrowseMode();
        // Parsed and bound as a local first. If either step throws, the old filter and its text
        // stay in force.
        FilterExpression expression = FilterExpression::parse(text);
        bindFilter(expression);
        filterExpr_ = expression;
        filterText_ = text;
        viewValid_ = false;
        moveTo(0, true, false);
        return;
    }
    filterText_ = text;
}

void ClientDataSet::setFiltered(bool filtered) {
    if (filtered == filtered_) {
        return;
    }
    if (active()) {
        checkBrowseMode();
    }
    if (filtered) {
        FilterExpression expression = FilterExpression::parse(filterText_);
        // While closed there are no bound columns to check against; bindFields() parses and binds
        // the filter on opening.
        if (active()) {
            bindFilter(expression);
        }
        filterExpr_ = expression;
    } else {
        filterExpr_.reset();
    }
    // Set only after the steps that can throw, so a filter that fails to parse or bind leaves the
    // dataset as it was, apart from the edit already ended.
    filtered_ = filtered;
    viewValid_ = false;
    if (active()) {
        notifyDataSet();
        moveTo(0, true, false);
    }
}

} // namespace folio::clientdataset
