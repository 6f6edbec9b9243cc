#include "platform/clientdataset/ClientDataSet.h"

#include "platform/clientdataset/FieldError.h"
#include "platform/clientdataset/RowOrder.h"
#include "platform/variant/Error.h"

#include <algorithm>
#include <set>

namespace folio::clientdataset {

using detail::AggregateState;
using detail::LevelMap;
using detail::RowData;
using detail::RowSet;
using detail::RowStatus;

// One record of a change log as sent, tied to the row it came from, so that
// the server's answer (addressed by RecordPath) finds its rows again.
struct ClientDataSet::LogNode {
    RowData* row = nullptr;
    RowSet* set = nullptr;
    const data::FieldDefs* defs = nullptr;
    std::vector<std::vector<LogNode>> details; // per nested slot
};

namespace {

const Variant& nullValue() {
    static const Variant value = Variant::null();
    return value;
}

int kindOf(data::FieldType type) {
    switch (type) {
    case data::FieldType::Integer:
    case data::FieldType::LargeInt:
        return 1;
    case data::FieldType::String:
    case data::FieldType::FixedString:
        return 2;
    case data::FieldType::Date:
        return 3;
    case data::FieldType::Boolean:
        return 4;
    case data::FieldType::Nested:
        return 5;
    }
    return 0;
}

LevelMap identityMap(const data::FieldDefs& defs) {
    LevelMap map;
    map.identity = true;
    int slot = 0;
    for (int i = 0; i < defs.size(); ++i) {
        if (defs[i].isNested()) {
            map.valueFrom.push_back(-1);
            map.detailFrom.push_back(slot++);
            map.nested.push_back(identityMap(defs[i].fields));
        } else {
            map.valueFrom.push_back(i);
        }
    }
    return map;
}

std::vector<const data::FieldDefs*> nestedDefs(const data::FieldDefs& defs) {
    std::vector<const data::FieldDefs*> nested;
    for (const data::FieldDef& def : defs) {
        if (def.isNested()) {
            nested.push_back(&def.fields);
        }
    }
    return nested;
}

VariantList blankValues(const data::FieldDefs& defs) {
    VariantList values;
    values.reserve(defs.size());
    for (const data::FieldDef& def : defs) {
        values.append(def.isNested() ? Variant() : Variant::null());
    }
    return values;
}

} // namespace

// --- construction ---------------------------------------------------------

ClientDataSet::ClientDataSet(QString name) : name_(std::move(name)) {}

ClientDataSet::~ClientDataSet() {
    if (master_) {
        std::erase(master_->details_, this);
    }
    for (ClientDataSet* detail : details_) {
        detail->master_ = nullptr;
        detail->state_ = DataSetState::Inactive;
    }
}

Error ClientDataSet::error(const QString& message) const {
    return Error(name_.isEmpty() ? message : name_ + QStringLiteral(": ") + message);
}

ClientDataSet* ClientDataSet::root() {
    ClientDataSet* top = this;
    while (top->master_) {
        top = top->master_;
    }
    return top;
}

const ClientDataSet* ClientDataSet::root() const {
    return const_cast<ClientDataSet*>(this)->root();
}

void ClientDataSet::requireActive() const {
    if (!active()) {
        throw error(QStringLiteral("Cannot perform this operation on a closed dataset"));
    }
}

void ClientDataSet::requireEditing() const {
    if (!editing()) {
        throw error(QStringLiteral("Dataset not in edit or insert mode"));
    }
}

void ClientDataSet::requireClosedForDeclaring() const {
    if (active()) {
        throw error(QStringLiteral("Cannot perform this operation on an open dataset"));
    }
}

// --- provider -------------------------------------------------------------

provider::IAppServer& ClientDataSet::appServer() {
    if (!connection_ || providerName_.isEmpty()) {
        throw error(QStringLiteral("Missing data provider or data packet"));
    }
    return connection_->appServer();
}

data::Param& ClientDataSet::paramByName(const QString& name) {
    for (data::Param& param : params_) {
        if (param.name.compare(name, Qt::CaseInsensitive) == 0) {
            return param;
        }
    }
    throw error(QStringLiteral("Parameter '%1' not found").arg(name));
}

void ClientDataSet::fetchParams() {
    Variant ownerData;
    params_ = data::unpackParams(appServer().AS_GetParams(providerName_, ownerData));
}

Variant ClientDataSet::dataRequest(const Variant& data) {
    return appServer().AS_DataRequest(providerName_, data);
}

QByteArray ClientDataSet::fetchPacket() {
    provider::IAppServer& server = appServer();
    int recordsOut = 0;
    Variant params = data::packParams(params_);
    Variant ownerData;
    Variant answer =
        server.AS_GetRecords(providerName_, -1, recordsOut, 0, QString(), params, ownerData);
    if (answer.type() != Variant::Type::Bytes) {
        throw error(QStringLiteral("the provider sent no data packet"));
    }
    return answer.toBytes();
}

// --- fields ---------------------------------------------------------------

Field* ClientDataSet::addField(const FieldDeclaration& declaration) {
    requireClosedForDeclaring();
    if (declaration.type == data::FieldType::Nested) {
        return addDataSetField(declaration.name, declaration.fieldName);
    }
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
    Aggregate aggregate = Aggregate::parse(expression);
    FieldDeclaration declaration;
    declaration.name = name;
    declaration.fieldName = aggregateName;
    declaration.type = data::FieldType::Integer;
    declaration.providerFlags = 0;
    aggregates_.push_back(aggregate);
    aggregateFields_.push_back(std::unique_ptr<Field>(new Field(
        *this, FieldKind::Aggregate, declaration, int(aggregateFields_.size()), expression)));
    ++aggregatesVersion_;
    return aggregateFields_.back().get();
}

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
    ++aggregatesVersion_;
}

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
        bool same = fields_.size() == size_t(packet.size());
        for (size_t i = 0; same && i < fields_.size(); ++i) {
            same = fields_[i]->fieldName() == packet[int(i)].name &&
                   fields_[i]->dataType() == packet[int(i)].type;
        }
        if (!same) {
            fields_.clear();
            for (const data::FieldDef& def : packet) {
                FieldDeclaration declaration;
                declaration.name = name_ + def.name;
                declaration.fieldName = def.name;
                declaration.type = def.type;
                declaration.size = def.size;
                declaration.required = def.required;
                declaration.displayFormat = def.displayFormat;
                declaration.providerFlags = def.flags;
                FieldKind kind = def.isNested() ? FieldKind::DataSet : FieldKind::Data;
                fields_.push_back(std::unique_ptr<Field>(
                    new Field(*this, kind, declaration, int(fields_.size()))));
            }
        }
    }

    LevelMap map;
    map.identity = fields_.size() == size_t(packet.size());
    nestedIndex_.clear();
    linkIndex_.clear();
    defs_.clear();
    for (ClientDataSet* detail : details_) {
        detail->slot_ = -1;
        detail->detailLinkIndex_ = -1;
    }
    for (size_t i = 0; i < fields_.size(); ++i) {
        const Field& field = *fields_[i];
        int p = data::indexOfField(packet, field.fieldName());
        if (p < 0) {
            throw error(QStringLiteral("Field '%1' not found").arg(field.fieldName()));
        }
        const data::FieldDef& source = packet[p];
        if (kindOf(source.type) != kindOf(field.dataType())) {
            throw error(QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3")
                            .arg(field.fieldName(), data::fieldTypeName(field.dataType()),
                                 data::fieldTypeName(source.type)));
        }
        if (p != int(i)) {
            map.identity = false;
        }
        data::FieldDef def(field.fieldName(), field.dataType(), field.size(), field.required(),
                           field.providerFlags(), field.displayFormat());
        if (field.kind() == FieldKind::DataSet) {
            int slot = int(nestedIndex_.size());
            nestedIndex_.push_back(int(i));
            map.valueFrom.push_back(-1);
            map.detailFrom.push_back(data::DataPacket::detailSlot(packet, p));
            def.masterLink = source.masterLink;
            def.detailLink = source.detailLink;
            ClientDataSet* detail = detailNamed(field.fieldName());
            if (detail) {
                detail->slot_ = slot;
                map.nested.push_back(detail->bindFields(source.fields));
                def.fields = detail->defs_;
                detail->detailLinkIndex_ = data::indexOfField(detail->defs_, source.detailLink);
            } else {
                map.nested.push_back(identityMap(source.fields));
                def.fields = source.fields;
            }
            if (!map.nested.back().identity) {
                map.identity = false;
            }
            linkIndex_.push_back(-1); // resolved below, once every field is known
        } else {
            map.valueFrom.push_back(p);
        }
        defs_.append(def);
    }
    for (size_t slot = 0; slot < nestedIndex_.size(); ++slot) {
        const data::FieldDef& nested = defs_[nestedIndex_[slot]];
        linkIndex_[slot] =
            nested.masterLink.isEmpty() ? -1 : data::indexOfField(defs_, nested.masterLink);
    }
    for (ClientDataSet* detail : details_) {
        if (detail->slot_ < 0) {
            throw error(QStringLiteral("Field '%1' not found").arg(detail->masterFieldName_));
        }
    }
    resolveAggregates();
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
            if (candidate->kind() == FieldKind::Data &&
                candidate->fieldName().compare(aggregate.fieldName(), Qt::CaseInsensitive) == 0) {
                field = candidate.get();
            }
        }
        if (!field) {
            throw error(QStringLiteral("Field '%1' not found").arg(aggregate.fieldName()));
        }
        aggregate.fieldIndex = field->index();
        aggregateFields_[i]->decl_.type = aggregate.function() == Aggregate::Function::Count
                                              ? data::FieldType::Integer
                                              : field->dataType();
    }
    ++aggregatesVersion_;
}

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

std::unique_ptr<RowData> ClientDataSet::makeRow(data::Row&& source, const LevelMap& map,
                                                quint64 order) {
    auto row = std::make_unique<RowData>();
    row->id = nextRowId_++;
    row->order = order;
    if (map.identity) {
        row->values = std::move(source.values);
    } else {
        row->values.reserve(qsizetype(map.valueFrom.size()));
        for (int from : map.valueFrom) {
            row->values.append(from >= 0 ? source.values.at(from) : Variant());
        }
    }
    if (!map.nested.empty()) {
        row->details.resize(map.nested.size());
        for (size_t slot = 0; slot < map.nested.size(); ++slot) {
            int from = map.detailFrom[slot];
            if (from < 0 || from >= source.details.size()) {
                continue;
            }
            data::Rows& nested = source.details[from];
            RowSet& set = row->details[slot];
            set.rows.reserve(size_t(nested.size()));
            for (qsizetype k = 0; k < nested.size(); ++k) {
                set.rows.push_back(makeRow(std::move(nested[k]), map.nested[slot],
                                           quint64(k + 1) * detail::OrderGap));
            }
        }
    }
    return row;
}

// --- master and detail ----------------------------------------------------

void ClientDataSet::setDataSetField(Field* field) {
    requireClosedForDeclaring();
    if (field && field->kind() != FieldKind::DataSet) {
        throw error(QStringLiteral("Field '%1' is not a dataset field").arg(field->fieldName()));
    }
    if (field && field->dataSet().active()) {
        throw field->dataSet().error(
            QStringLiteral("Cannot perform this operation on an open dataset"));
    }
    if (master_) {
        std::erase(master_->details_, this);
    }
    master_ = nullptr;
    masterFieldName_.clear();
    slot_ = -1;
    if (field) {
        master_ = &field->dataSet();
        masterFieldName_ = field->fieldName();
        master_->details_.push_back(this);
    }
}

Field* ClientDataSet::dataSetField() const {
    return master_ ? master_->findField(masterFieldName_) : nullptr;
}

void ClientDataSet::masterStateChanged() {
    editRow_ = nullptr;
    buffer_.clear();
    modified_ = false;
    cur_ = 0;
    masterRowId_ = 0;
    viewValid_ = false;
    state_ = master_ && master_->active() ? DataSetState::Browse : DataSetState::Inactive;
    if (state_ == DataSetState::Inactive && !declared_) {
        fields_.clear();
    }
    bof_ = true;
    eof_ = countNoSync() == 0;
    for (ClientDataSet* detail : details_) {
        detail->masterStateChanged();
    }
    notifyState();
    if (state_ != DataSetState::Inactive) {
        notifyDataSet();
    }
}

void ClientDataSet::masterMoved() {
    syncToMaster();
    notifyDataSet();
    for (ClientDataSet* detail : details_) {
        detail->masterMoved();
    }
}

void ClientDataSet::treeChanged() {
    viewValid_ = false;
    clampPosition();
    notifyDataSet();
    for (ClientDataSet* detail : details_) {
        detail->treeChanged();
    }
}

// --- opening --------------------------------------------------------------

bool ClientDataSet::active() const {
    if (master_) {
        return master_->active() && state_ != DataSetState::Inactive;
    }
    return rows_ != nullptr;
}

void ClientDataSet::open() {
    if (master_) {
        if (!master_->active()) {
            throw error(QStringLiteral("Cannot open a nested dataset while its master is closed"));
        }
        return;
    }
    if (active()) {
        return;
    }
    fire(events_.beforeOpen);
    load(fetchPacket(), 0);
    fire(events_.afterOpen);
}

void ClientDataSet::setData(const QByteArray& packet) {
    if (master_) {
        throw error(QStringLiteral("A nested dataset takes its rows from its master"));
    }
    close();
    load(packet, 0);
    fire(events_.afterOpen);
}

void ClientDataSet::load(const QByteArray& bytes, int position) {
    data::DataPacket packet = data::DataPacket::decode(bytes);
    auto rows = std::make_unique<RowSet>();
    try {
        LevelMap map = bindFields(packet.fields);
        rows->rows.reserve(size_t(packet.rows.size()));
        for (qsizetype k = 0; k < packet.rows.size(); ++k) {
            rows->rows.push_back(
                makeRow(std::move(packet.rows[k]), map, quint64(k + 1) * detail::OrderGap));
        }
        orderRows(*rows);
    } catch (...) {
        rows_.reset();
        state_ = DataSetState::Inactive;
        dropFields();
        throw;
    }
    rows_ = std::move(rows);
    editRow_ = nullptr;
    buffer_.clear();
    modified_ = false;
    state_ = DataSetState::Browse;
    viewValid_ = false;
    cur_ = position;
    clampPosition();
    bof_ = cur_ == 0;
    eof_ = count() == 0;
    invalidateAggregates();
    for (ClientDataSet* detail : details_) {
        detail->masterStateChanged();
    }
    notifyState();
    notifyDataSet();
}

void ClientDataSet::setIndexFieldNames(const QString& fieldNames) {
    if (active()) {
        throw error(QStringLiteral("Cannot perform this operation on an open dataset"));
    }
    indexFieldNames_ = fieldNames;
}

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
            if (size_t(nested->slot_) < row->details.size()) {
                nested->orderRows(row->details[size_t(nested->slot_)]);
            }
        }
    }
}

void ClientDataSet::close() {
    if (master_ || !active()) {
        return;
    }
    fire(events_.beforeClose);
    // A pending edit is dropped with the rows.
    editRow_ = nullptr;
    buffer_.clear();
    modified_ = false;
    rows_.reset();
    state_ = DataSetState::Inactive;
    view_.clear();
    viewValid_ = false;
    cur_ = 0;
    bof_ = eof_ = true;
    if (!declared_) {
        fields_.clear();
    }
    for (ClientDataSet* detail : details_) {
        detail->masterStateChanged();
    }
    notifyState();
    fire(events_.afterClose);
}

void ClientDataSet::refresh() {
    if (master_) {
        master_->refresh();
        return;
    }
    requireActive();
    checkBrowseMode();
    if (changeCount() > 0) {
        throw error(QStringLiteral("Must apply updates before refreshing data"));
    }
    load(fetchPacket(), cur_);
}

// --- rows and position ----------------------------------------------------

RowSet* ClientDataSet::rowSet() const {
    if (!master_) {
        return rows_.get();
    }
    if (slot_ < 0 || state_ == DataSetState::Inactive) {
        return nullptr;
    }
    RowData* masterRow = master_->currentRow();
    return masterRow ? &masterRow->details[size_t(slot_)] : nullptr;
}

// A detail's position belongs to one master row: when the master stands on
// another row, the detail starts again at its first row.
void ClientDataSet::syncToMaster() const {
    if (!master_) {
        return;
    }
    RowData* masterRow = master_->currentRow();
    quint64 id = masterRow ? masterRow->id : 0;
    if (id == masterRowId_) {
        return;
    }
    auto* self = const_cast<ClientDataSet*>(this);
    masterRowId_ = id;
    cur_ = 0;
    viewValid_ = false;
    if (editing()) {
        // The master leaves a row only after ending its details' edits; a
        // pending edit of another row can never be posted into this one.
        self->editRow_ = nullptr;
        self->buffer_.clear();
        self->modified_ = false;
        self->state_ = DataSetState::Browse;
    }
    bof_ = true;
    eof_ = countNoSync() == 0;
}

void ClientDataSet::ensureView() const {
    if (viewValid_) {
        return;
    }
    view_.clear();
    if (RowSet* set = rowSet()) {
        for (const auto& row : set->rows) {
            if (row->pending || !filterExpr_ || filterExpr_->matches(row->values)) {
                view_.push_back(row.get());
            }
        }
    }
    viewValid_ = true;
}

int ClientDataSet::countNoSync() const {
    RowSet* set = rowSet();
    if (!set) {
        return 0;
    }
    if (filtered_) {
        ensureView();
        return int(view_.size());
    }
    return int(set->rows.size());
}

int ClientDataSet::count() const {
    syncToMaster();
    return countNoSync();
}

RowData* ClientDataSet::rowAt(int index) const {
    if (filtered_) {
        ensureView();
        return view_[size_t(index)];
    }
    return rowSet()->rows[size_t(index)].get();
}

RowData* ClientDataSet::currentRow() const {
    if (editRow_) {
        return editRow_;
    }
    int n = count();
    if (n == 0) {
        return nullptr;
    }
    return rowAt(std::min(cur_, n - 1));
}

int ClientDataSet::indexInSet(const RowSet& set, const RowData* row, int hint) {
    if (hint >= 0 && size_t(hint) < set.rows.size() && set.rows[size_t(hint)].get() == row) {
        return hint;
    }
    for (size_t i = set.rows.size(); i-- > 0;) {
        if (set.rows[i].get() == row) {
            return int(i);
        }
    }
    return -1;
}

int ClientDataSet::positionOf(const RowData* row) const {
    if (!filtered_) {
        RowSet* set = rowSet();
        return set ? indexInSet(*set, row, cur_) : -1;
    }
    ensureView();
    auto found = std::find(view_.begin(), view_.end(), row);
    return found == view_.end() ? -1 : int(found - view_.begin());
}

void ClientDataSet::clampPosition() {
    int n = count();
    cur_ = n == 0 ? 0 : std::clamp(cur_, 0, n - 1);
    if (n == 0) {
        bof_ = eof_ = true;
    }
}

// An order key for a row placed at position among the set's rows.
quint64 ClientDataSet::orderBefore(RowSet& set, int position) {
    auto bounds = [&](quint64& prev, quint64& next) {
        prev = position > 0 ? set.rows[size_t(position - 1)]->order : 0;
        next = size_t(position) < set.rows.size() ? set.rows[size_t(position)]->order
                                                  : prev + 2 * detail::OrderGap;
    };
    quint64 prev = 0;
    quint64 next = 0;
    bounds(prev, next);
    if (next - prev < 2) {
        // No room left between the neighbours: space every key out again,
        // the deleted rows' among them.
        std::vector<RowData*> all;
        for (const auto& row : set.rows) {
            all.push_back(row.get());
        }
        for (const auto& row : set.deleted) {
            all.push_back(row.get());
        }
        std::stable_sort(all.begin(), all.end(),
                         [](const RowData* a, const RowData* b) { return a->order < b->order; });
        for (size_t i = 0; i < all.size(); ++i) {
            all[i]->order = quint64(i + 1) * detail::OrderGap;
        }
        bounds(prev, next);
    }
    return prev + (next - prev) / 2;
}

void ClientDataSet::moveTo(int index, bool bof, bool eof) {
    fire(events_.beforeScroll);
    int n = count();
    cur_ = n == 0 ? 0 : std::clamp(index, 0, n - 1);
    bof_ = bof || n == 0;
    eof_ = eof || n == 0;
    notifyScrolled();
    for (ClientDataSet* detail : details_) {
        detail->masterMoved();
    }
    fire(events_.afterScroll);
}

void ClientDataSet::first() {
    requireActive();
    checkBrowseMode();
    moveTo(0, true, false);
}

void ClientDataSet::last() {
    requireActive();
    checkBrowseMode();
    moveTo(count() - 1, false, true);
}

void ClientDataSet::next() {
    requireActive();
    checkBrowseMode();
    if (cur_ < count() - 1) {
        moveTo(cur_ + 1, false, false);
    } else {
        eof_ = true;
    }
}

void ClientDataSet::prior() {
    requireActive();
    checkBrowseMode();
    syncToMaster();
    if (cur_ > 0) {
        moveTo(cur_ - 1, false, false);
    } else {
        bof_ = true;
    }
}

bool ClientDataSet::bof() const {
    syncToMaster();
    return bof_;
}

bool ClientDataSet::eof() const {
    syncToMaster();
    return eof_;
}

int ClientDataSet::recordCount() const {
    return active() ? count() : 0;
}

int ClientDataSet::recNo() const {
    if (!active()) {
        return 0;
    }
    RowData* row = currentRow();
    if (!row) {
        return 0;
    }
    return positionOf(row) + 1;
}

quint64 ClientDataSet::rowId() const {
    if (!active()) {
        return 0;
    }
    RowData* row = currentRow();
    return row ? row->id : 0;
}

void ClientDataSet::setRecNo(int recNo) {
    requireActive();
    int n = count();
    if (n == 0) {
        return;
    }
    // The row is chosen before the pending edit ends: cancelling an insert
    // removes a row and would shift the positions.
    RowData* target = rowAt(std::clamp(recNo - 1, 0, n - 1));
    checkBrowseMode();
    int index = positionOf(target);
    if (index < 0) {
        index = std::clamp(recNo - 1, 0, std::max(count() - 1, 0));
    }
    if (index == cur_ && count() > 0) {
        return;
    }
    moveTo(index, false, false);
}

Variant ClientDataSet::valueInRow(int index, const Field& field) const {
    if (&field.dataSet() != this || field.kind() == FieldKind::DataSet || !active()) {
        return Variant::null();
    }
    if (field.kind() == FieldKind::Aggregate) {
        return field.value();
    }
    if (index < 0 || index >= count()) {
        return Variant::null();
    }
    const RowData* row = rowAt(index);
    if (editing() && row == editRow_) {
        return buffer_.at(field.index());
    }
    return row->values.at(field.index());
}

// --- values ---------------------------------------------------------------

const Variant& ClientDataSet::valueAt(int fieldIndex) const {
    if (editing()) {
        return buffer_.at(fieldIndex);
    }
    if (!active()) {
        return nullValue();
    }
    RowData* row = currentRow();
    return row ? row->values.at(fieldIndex) : nullValue();
}

void ClientDataSet::setValueAt(Field& field, const Variant& value) {
    requireActive();
    requireEditing();
    buffer_[field.index()] = field.converted(value);
    modified_ = true;
    notifyRecord(&field);
}

// --- editing --------------------------------------------------------------

void ClientDataSet::beginInsert(bool appendAtEnd) {
    requireActive();
    checkBrowseMode();
    if (master_ && !master_->editing()) {
        master_->edit();
    }
    RowSet* set = rowSet();
    if (!set) {
        throw error(QStringLiteral("the master dataset has no current record"));
    }
    fire(events_.beforeInsert);
    fire(events_.beforeScroll);

    int n = count();
    int position = int(set->rows.size());
    if (!appendAtEnd && n > 0) {
        position = indexInSet(*set, rowAt(std::min(cur_, n - 1)), filtered_ ? -1 : cur_);
    }
    auto row = std::make_unique<RowData>();
    row->id = root()->nextRowId_++;
    row->status = RowStatus::Inserted;
    row->pending = true;
    row->values = blankValues(defs_);
    row->details.resize(nestedIndex_.size());
    row->order = orderBefore(*set, position);
    RowData* raw = row.get();
    set->rows.insert(set->rows.begin() + position, std::move(row));
    viewValid_ = false;

    editRow_ = raw;
    buffer_ = raw->values;
    // Defaults first, then the link to the master's current key.
    for (const auto& field : fields_) {
        if (field->kind() == FieldKind::Data && !field->defaultValue().isBlank()) {
            buffer_[field->index()] = field->converted(field->defaultValue());
        }
    }
    if (master_ && detailLinkIndex_ >= 0) {
        int masterIndex = master_->linkIndex_[size_t(slot_)];
        if (masterIndex >= 0) {
            buffer_[detailLinkIndex_] = master_->valueAt(masterIndex);
        }
    }
    state_ = DataSetState::Insert;
    cur_ = filtered_ ? positionOf(raw) : position;
    bof_ = eof_ = false;
    notifyState();
    for (ClientDataSet* detail : details_) {
        detail->masterMoved();
    }
    try {
        fire(events_.onNewRecord);
    } catch (...) {
        set->rows.erase(set->rows.begin() + indexInSet(*set, raw, position));
        editRow_ = nullptr;
        buffer_.clear();
        state_ = DataSetState::Browse;
        viewValid_ = false;
        clampPosition();
        notifyState();
        notifyDataSet();
        throw;
    }
    modified_ = false;
    notifyDataSet();
    fire(events_.afterInsert);
    fire(events_.afterScroll);
}

void ClientDataSet::append() {
    beginInsert(true);
}

void ClientDataSet::insert() {
    beginInsert(false);
}

void ClientDataSet::edit() {
    requireActive();
    if (editing()) {
        return;
    }
    if (count() == 0) {
        insert();
        return;
    }
    checkBrowseMode();
    if (master_ && !master_->editing()) {
        master_->edit();
    }
    fire(events_.beforeEdit);
    RowData* row = currentRow();
    editRow_ = row;
    buffer_ = row->values;
    state_ = DataSetState::Edit;
    modified_ = false;
    notifyState();
    notifyRecord(nullptr);
    fire(events_.afterEdit);
}

void ClientDataSet::markLogged(RowData* row) {
    if (row->logSeq == 0) {
        row->logSeq = root()->nextLogSeq_++;
    }
    if (master_) {
        if (RowData* masterRow = master_->currentRow()) {
            master_->markLogged(masterRow);
        }
        // A change in the nested rows is a change of the master's record.
        if (master_->editing()) {
            master_->modified_ = true;
        }
    }
}

// Carries a change of a master's key into the link field of its nested rows
// (cascade updates). The nested rows take it as if fetched so: no entry of
// the change log comes of it. Answers whether any row changed.
bool ClientDataSet::cascadeLinks(RowData& master, const data::FieldDefs& defs,
                                 const VariantList& oldValues) {
    bool changed = false;
    size_t slot = 0;
    for (const data::FieldDef& def : defs) {
        if (!def.isNested()) {
            continue;
        }
        RowSet& set = master.details[slot++];
        if (def.masterLink.isEmpty() || def.detailLink.isEmpty()) {
            continue;
        }
        int masterIndex = data::indexOfField(defs, def.masterLink);
        int detailIndex = data::indexOfField(def.fields, def.detailLink);
        if (masterIndex < 0 || detailIndex < 0) {
            continue;
        }
        const Variant& key = master.values.at(masterIndex);
        if (!oldValues.isEmpty() && oldValues.at(masterIndex) == key) {
            continue;
        }
        auto follow = [&](RowData& row) {
            if (row.values.at(detailIndex) != key) {
                row.values[detailIndex] = key;
                changed = true;
            }
            if (!row.original.isEmpty()) {
                row.original[detailIndex] = key;
            }
        };
        for (const auto& row : set.rows) {
            follow(*row);
        }
        for (const auto& row : set.deleted) {
            follow(*row);
        }
    }
    return changed;
}

void ClientDataSet::post() {
    requireActive();
    requireEditing();
    notifyUpdateRecord();
    detailsCheckBrowseMode();
    fire(events_.beforePost);
    for (const auto& field : fields_) {
        if (field->kind() == FieldKind::Data && field->required()) {
            const Variant& value = buffer_.at(field->index());
            if (value.isBlank() ||
                (value.type() == Variant::Type::String && value.toString().isEmpty())) {
                notifyFocus(*field);
                throw FieldError(
                    QStringLiteral("Field '%1' must have a value").arg(field->fieldName()),
                    field->fieldName());
            }
        }
    }

    RowSet* set = rowSet();
    RowData* row = editRow_;
    const bool inserting = state_ == DataSetState::Insert;
    VariantList old = row->values;
    if (inserting) {
        row->values = buffer_;
        row->pending = false;
        markLogged(row);
        aggregateAdd(*set, row->values);
    } else if (buffer_ != row->values) {
        if (row->status == RowStatus::Original) {
            row->status = RowStatus::Modified;
            row->original = old;
        }
        row->values = buffer_;
        markLogged(row);
        aggregateRemove(*set, old);
        aggregateAdd(*set, row->values);
    }
    if (!nestedIndex_.empty() && cascadeLinks(*row, defs_, inserting ? VariantList() : old)) {
        for (ClientDataSet* detail : details_) {
            detail->invalidateAggregates();
        }
    }
    editRow_ = nullptr;
    buffer_.clear();
    state_ = DataSetState::Browse;
    modified_ = false;
    if (filtered_) {
        viewValid_ = false;
        int position = positionOf(row);
        if (position >= 0) {
            cur_ = position;
        }
        clampPosition();
    }
    notifyState();
    notifyDataSet();
    fire(events_.afterPost);
}

void ClientDataSet::cancel() {
    if (!active() || !editing()) {
        return;
    }
    detailsCancel();
    fire(events_.beforeCancel);
    const bool inserting = state_ == DataSetState::Insert;
    if (inserting) {
        RowSet* set = rowSet();
        int index = indexInSet(*set, editRow_, filtered_ ? -1 : cur_);
        if (index >= 0) {
            set->rows.erase(set->rows.begin() + index);
            if (!filtered_) {
                cur_ = index;
            }
        }
        viewValid_ = false;
    }
    editRow_ = nullptr;
    buffer_.clear();
    state_ = DataSetState::Browse;
    modified_ = false;
    clampPosition();
    notifyState();
    notifyDataSet();
    if (inserting) {
        for (ClientDataSet* detail : details_) {
            detail->masterMoved();
        }
    }
    fire(events_.afterCancel);
}

void ClientDataSet::deleteRecord() {
    requireActive();
    if (state_ == DataSetState::Insert) {
        cancel();
        return;
    }
    if (count() == 0) {
        throw error(QStringLiteral("Cannot perform this operation on an empty dataset"));
    }
    if (master_ && !master_->editing()) {
        master_->edit();
    }
    detailsCancel();
    fire(events_.beforeDelete);
    fire(events_.beforeScroll);
    RowData* row = currentRow();
    const bool wasEditing = state_ == DataSetState::Edit;
    if (wasEditing) {
        editRow_ = nullptr;
        buffer_.clear();
        state_ = DataSetState::Browse;
        modified_ = false;
    }
    RowSet* set = rowSet();
    int index = indexInSet(*set, row, filtered_ ? -1 : cur_);
    aggregateRemove(*set, row->values);
    std::unique_ptr<RowData> owned = std::move(set->rows[size_t(index)]);
    set->rows.erase(set->rows.begin() + index);
    if (owned->status == RowStatus::Inserted) {
        // Never sent: it leaves no trace in the log. Its master still counts
        // as changed.
        if (master_ && master_->editing()) {
            master_->modified_ = true;
        }
    } else {
        if (owned->status == RowStatus::Original) {
            owned->original = owned->values;
        }
        owned->status = RowStatus::Deleted;
        markLogged(owned.get());
        set->deleted.push_back(std::move(owned));
    }
    viewValid_ = false;
    if (!filtered_) {
        cur_ = index;
    }
    clampPosition();
    if (wasEditing) {
        notifyState();
    }
    notifyDataSet();
    for (ClientDataSet* detail : details_) {
        detail->masterMoved();
    }
    fire(events_.afterDelete);
    fire(events_.afterScroll);
}

void ClientDataSet::checkBrowseMode() {
    if (!active()) {
        return;
    }
    detailsCheckBrowseMode();
    if (editing()) {
        notifyUpdateRecord();
        if (modified_) {
            post();
        } else {
            cancel();
        }
    }
}

void ClientDataSet::detailsCheckBrowseMode() {
    for (ClientDataSet* detail : details_) {
        detail->checkBrowseMode();
    }
}

void ClientDataSet::detailsCancel() {
    for (ClientDataSet* detail : details_) {
        detail->cancel();
    }
}

// --- aggregates -----------------------------------------------------------

AggregateState* ClientDataSet::aggregatesOf(RowSet* set) const {
    if (!set || !aggregatesActive_ || aggregates_.empty()) {
        return nullptr;
    }
    if (set->aggregatesVersion != aggregatesVersion_) {
        // First use of this level since the rows were loaded or replaced:
        // one pass builds the state, every later change is incremental.
        set->aggregates.assign(aggregates_.size(), AggregateState());
        for (const auto& row : set->rows) {
            if (!row->pending) {
                for (size_t a = 0; a < aggregates_.size(); ++a) {
                    aggregates_[a].add(set->aggregates[a],
                                       row->values.at(aggregates_[a].fieldIndex));
                }
            }
        }
        set->aggregatesVersion = aggregatesVersion_;
    }
    return set->aggregates.data();
}

void ClientDataSet::aggregateAdd(RowSet& set, const VariantList& values) {
    if (!aggregatesActive_ || set.aggregatesVersion != aggregatesVersion_) {
        return; // built from the rows on first use
    }
    for (size_t a = 0; a < aggregates_.size(); ++a) {
        aggregates_[a].add(set.aggregates[a], values.at(aggregates_[a].fieldIndex));
    }
}

void ClientDataSet::aggregateRemove(RowSet& set, const VariantList& values) {
    if (!aggregatesActive_ || set.aggregatesVersion != aggregatesVersion_) {
        return;
    }
    for (size_t a = 0; a < aggregates_.size(); ++a) {
        aggregates_[a].remove(set.aggregates[a], values.at(aggregates_[a].fieldIndex));
    }
}

void ClientDataSet::invalidateAggregates() {
    ++aggregatesVersion_;
    for (ClientDataSet* detail : details_) {
        detail->invalidateAggregates();
    }
}

Variant ClientDataSet::aggregateValue(int index) const {
    if (!active() || !aggregatesActive_) {
        return Variant::null();
    }
    AggregateState* states = aggregatesOf(rowSet());
    if (!states) {
        return Variant::null();
    }
    return aggregates_[size_t(index)].result(states[index]);
}

// --- change log -----------------------------------------------------------

int ClientDataSet::countChanges(const RowSet& set) const {
    int changes = int(set.deleted.size());
    for (const auto& row : set.rows) {
        if (row->logSeq == 0 || row->pending) {
            continue;
        }
        if (row->status == RowStatus::Inserted ||
            (row->status == RowStatus::Modified && row->values != row->original)) {
            ++changes;
        }
        for (const RowSet& nested : row->details) {
            changes += countChanges(nested);
        }
    }
    return changes;
}

int ClientDataSet::changeCount() const {
    const ClientDataSet* top = root();
    return top->rows_ ? top->countChanges(*top->rows_) : 0;
}

// The changes of one level in log order:
//  - an inserted row: Insert with all its values, its nested changes inside;
//  - a modified row: Modify with the values as fetched and, per field, the
//    new value or Empty where the value is as fetched; nested changes inside;
//  - a row unchanged itself whose nested rows changed: Unmodified;
//  - a deleted row: Delete with the values as fetched; whatever happened to
//    its nested rows is not sent, as they go with it.
QList<data::Change> ClientDataSet::collectChanges(RowSet& set, const data::FieldDefs& defs,
                                                  std::vector<LogNode>* nodes) const {
    std::vector<RowData*> entries;
    for (const auto& row : set.rows) {
        if (row->logSeq != 0 && !row->pending) {
            entries.push_back(row.get());
        }
    }
    for (const auto& row : set.deleted) {
        entries.push_back(row.get());
    }
    std::sort(entries.begin(), entries.end(),
              [](const RowData* a, const RowData* b) { return a->logSeq < b->logSeq; });
    std::vector<const data::FieldDefs*> slotDefs = nestedDefs(defs);

    QList<data::Change> changes;
    for (RowData* row : entries) {
        data::Change change;
        LogNode node;
        node.row = row;
        node.set = &set;
        node.defs = &defs;
        if (row->status == RowStatus::Deleted) {
            change.kind = data::UpdateKind::Delete;
            change.oldValues = row->original;
        } else {
            bool nestedChanges = false;
            node.details.resize(row->details.size());
            for (size_t slot = 0; slot < row->details.size() && slot < slotDefs.size(); ++slot) {
                QList<data::Change> nested =
                    collectChanges(row->details[slot], *slotDefs[slot], &node.details[slot]);
                nestedChanges = nestedChanges || !nested.isEmpty();
                change.details.append(nested);
            }
            if (row->status == RowStatus::Inserted) {
                change.kind = data::UpdateKind::Insert;
                change.newValues = row->values;
            } else if (row->status == RowStatus::Modified && row->values != row->original) {
                change.kind = data::UpdateKind::Modify;
                change.oldValues = row->original;
                change.newValues.reserve(row->values.size());
                for (qsizetype i = 0; i < row->values.size(); ++i) {
                    change.newValues.append(row->values[i] == row->original[i] ? Variant()
                                                                               : row->values[i]);
                }
            } else if (nestedChanges) {
                change.kind = data::UpdateKind::Unmodified;
                change.oldValues = row->original.isEmpty() ? row->values : row->original;
            } else {
                continue;
            }
        }
        changes.append(change);
        nodes->push_back(std::move(node));
    }
    return changes;
}

data::Delta ClientDataSet::buildDelta(std::vector<LogNode>* nodes) const {
    data::Delta delta;
    delta.fields = defs_;
    if (rows_) {
        delta.changes = collectChanges(*rows_, defs_, nodes);
    }
    return delta;
}

data::Delta ClientDataSet::delta() const {
    std::vector<LogNode> nodes;
    return root()->buildDelta(&nodes);
}

int ClientDataSet::applyUpdates(int maxErrors) {
    if (master_) {
        return root()->applyUpdates(maxErrors);
    }
    requireActive();
    checkBrowseMode();
    std::vector<LogNode> nodes;
    data::Delta delta = buildDelta(&nodes);
    if (delta.isEmpty()) {
        return 0;
    }
    provider::IAppServer& server = appServer();
    int errorCount = 0;
    Variant ownerData;
    Variant answer = server.AS_ApplyUpdates(providerName_, Variant(delta.encode()), maxErrors,
                                            errorCount, ownerData);
    data::ApplyResult result;
    if (answer.type() == Variant::Type::Bytes) {
        result = data::ApplyResult::decode(answer.toBytes());
    } else if (!answer.isBlank()) {
        throw error(QStringLiteral("the provider sent no apply result"));
    }
    // A failure is never taken for a success: the larger count stands.
    result.errorCount = std::max({errorCount, result.errorCount, int(result.errors.size())});
    reconcile(nodes, result, maxErrors);
    return result.errorCount;
}

// Takes the server's answer into the rows. When the batch was not stored
// (more failures than allowed, or a failure of the batch as a whole) the log
// stays as it was, so the user can correct and save again. Otherwise the
// values the server set go into their rows and every applied record leaves
// the log; a failed record stays in it.
void ClientDataSet::reconcile(std::vector<LogNode>& nodes, const data::ApplyResult& result,
                              int maxErrors) {
    bool stored = maxErrors < 0 || result.errorCount <= maxErrors;
    for (const data::FailedRecord& failed : result.errors) {
        if (failed.path.isEmpty()) {
            stored = false;
        }
    }
    if (!stored) {
        return;
    }
    auto find = [&](const data::RecordPath& path) -> LogNode* {
        if (path.isEmpty() || path[0] < 0 || size_t(path[0]) >= nodes.size()) {
            return nullptr;
        }
        LogNode* node = &nodes[size_t(path[0])];
        for (qsizetype k = 1; k + 1 < path.size(); k += 2) {
            int slot = path[k];
            int index = path[k + 1];
            if (slot < 0 || size_t(slot) >= node->details.size() || index < 0 ||
                size_t(index) >= node->details[size_t(slot)].size()) {
                return nullptr;
            }
            node = &node->details[size_t(slot)][size_t(index)];
        }
        return path.size() % 2 == 1 ? node : nullptr;
    };

    for (const data::AppliedRecord& applied : result.applied) {
        LogNode* node = find(applied.path);
        if (!node) {
            continue;
        }
        VariantList before = node->row->values;
        for (const auto& [name, value] : applied.values) {
            int index = data::indexOfField(*node->defs, name);
            if (index >= 0 && !(*node->defs)[index].isNested()) {
                node->row->values[index] = value.isEmpty() ? Variant::null() : value;
            }
        }
        cascadeLinks(*node->row, *node->defs, before);
    }

    std::set<RowSet*> touched;
    std::function<bool(LogNode&, const data::RecordPath&)> merge =
        [&](LogNode& node, const data::RecordPath& path) {
            bool failed = false;
            for (const data::FailedRecord& record : result.errors) {
                failed = failed || record.path == path;
            }
            bool nestedKept = false;
            for (size_t slot = 0; slot < node.details.size(); ++slot) {
                for (size_t k = 0; k < node.details[slot].size(); ++k) {
                    data::RecordPath nested = path;
                    nested << int(slot) << int(k);
                    nestedKept = merge(node.details[slot][k], nested) || nestedKept;
                }
            }
            RowData& row = *node.row;
            if (!failed && row.status != RowStatus::Deleted) {
                row.status = RowStatus::Original;
                row.original.clear();
            }
            if (!failed && !nestedKept) {
                row.logSeq = 0;
            }
            touched.insert(node.set);
            return failed || nestedKept;
        };
    for (size_t i = 0; i < nodes.size(); ++i) {
        merge(nodes[i], data::RecordPath{int(i)});
    }
    for (RowSet* set : touched) {
        std::erase_if(set->deleted, [](const auto& row) { return row->logSeq == 0; });
    }
    invalidateAggregates();
    treeChanged();
}

void ClientDataSet::revert(RowSet& set, const data::FieldDefs& defs) {
    std::erase_if(set.rows, [](const auto& row) { return row->status == RowStatus::Inserted; });
    bool reorder = !set.deleted.empty();
    for (auto& row : set.deleted) {
        set.rows.push_back(std::move(row));
    }
    set.deleted.clear();
    std::vector<const data::FieldDefs*> slotDefs = nestedDefs(defs);
    for (const auto& row : set.rows) {
        if (row->status == RowStatus::Modified || row->status == RowStatus::Deleted) {
            VariantList changed = row->values;
            row->values = row->original;
            row->original.clear();
            row->status = RowStatus::Original;
            cascadeLinks(*row, defs, changed);
        }
        if (row->logSeq != 0) {
            row->logSeq = 0;
            for (size_t slot = 0; slot < row->details.size() && slot < slotDefs.size(); ++slot) {
                revert(row->details[slot], *slotDefs[slot]);
            }
        }
    }
    if (reorder) {
        std::stable_sort(set.rows.begin(), set.rows.end(),
                         [](const auto& a, const auto& b) { return a->order < b->order; });
    }
}

void ClientDataSet::cancelUpdates() {
    if (master_) {
        root()->cancelUpdates();
        return;
    }
    requireActive();
    cancel();
    revert(*rows_, defs_);
    invalidateAggregates();
    treeChanged();
}

// --- filter ---------------------------------------------------------------

void ClientDataSet::setFilter(const QString& text) {
    if (filtered_ && active()) {
        checkBrowseMode();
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
        if (active()) {
            bindFilter(expression);
        }
        filterExpr_ = expression;
    } else {
        filterExpr_.reset();
    }
    filtered_ = filtered;
    viewValid_ = false;
    if (active()) {
        syncToMaster();
        notifyDataSet();
        moveTo(0, true, false);
    }
}

// --- notification ---------------------------------------------------------

void ClientDataSet::addObserver(DataSetObserver* observer) {
    if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
        observers_.push_back(observer);
    }
}

void ClientDataSet::removeObserver(DataSetObserver* observer) {
    std::erase(observers_, observer);
}

void ClientDataSet::fire(const DataSetEvents::Handler& handler) {
    if (handler) {
        handler(*this);
    }
}

void ClientDataSet::notifyState() {
    for (DataSetObserver* observer : std::vector<DataSetObserver*>(observers_)) {
        observer->stateChanged(*this);
    }
}

void ClientDataSet::notifyDataSet() {
    for (DataSetObserver* observer : std::vector<DataSetObserver*>(observers_)) {
        observer->dataSetChanged(*this);
    }
}

void ClientDataSet::notifyScrolled() {
    for (DataSetObserver* observer : std::vector<DataSetObserver*>(observers_)) {
        observer->scrolled(*this);
    }
}

void ClientDataSet::notifyRecord(const Field* field) {
    for (DataSetObserver* observer : std::vector<DataSetObserver*>(observers_)) {
        observer->recordChanged(*this, field);
    }
}

void ClientDataSet::notifyUpdateRecord() {
    for (DataSetObserver* observer : std::vector<DataSetObserver*>(observers_)) {
        observer->updateRecord(*this);
    }
}

void ClientDataSet::notifyFocus(const Field& field) {
    for (DataSetObserver* observer : std::vector<DataSetObserver*>(observers_)) {
        observer->focusControl(*this, field);
    }
}

} // namespace folio::clientdataset
