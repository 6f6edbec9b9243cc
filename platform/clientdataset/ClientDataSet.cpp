#include "platform/clientdataset/ClientDataSet.h"

#include "platform/clientdataset/ChangeLog.h"
#include "platform/clientdataset/PacketLoader.h"
#include "platform/clientdataset/RowOrder.h"
#include "platform/variant/Error.h"

#include <algorithm>
#include <utility>

// The dataset's life: declaring fields, opening and closing, the provider,
// master and detail, the change log's entry points, the filter and the
// notifications. Moving is in ClientDataSetPosition.cpp, editing and the
// aggregates in ClientDataSetEditing.cpp.

namespace folio::clientdataset {

using detail::ChangeLog;
using detail::FieldBinding;
using detail::LevelMap;
using detail::RowData;
using detail::RowSet;

// --- construction ---------------------------------------------------------

ClientDataSet::ClientDataSet(QString name) : name_(std::move(name)), binding_(name_) {}

ClientDataSet::~ClientDataSet() {
    // Each observer forgets this dataset before it is told; it may remove
    // itself (or others) while it is told.
    while (!observers_.empty()) {
        DataSetObserver* observer = observers_.front();
        observers_.erase(observers_.begin());
        std::erase(observer->observed_, this);
        observer->dataSetDestroyed(*this);
    }
    if (master_) {
        std::erase(master_->details_, this);
    }
    for (ClientDataSet* detail : std::vector<ClientDataSet*>(details_)) {
        detail->masterDestroyed();
    }
}

// The master goes: this detail is closed for good, a dataset of its own
// without rows, and says so to its observers.
void ClientDataSet::masterDestroyed() {
    master_ = nullptr;
    masterFieldName_.clear();
    slot_ = -1;
    detailLinkIndex_ = -1;
    view_.clear();
    masterStateChanged();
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
    const ClientDataSet* top = this;
    while (top->master_) {
        top = top->master_;
    }
    return top;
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
                FieldKind kind = def.isNested() ? FieldKind::DataSet : FieldKind::Data;
                fields_.push_back(std::unique_ptr<Field>(new Field(
                    *this, kind, FieldBinding::declarationOf(def, name_), int(fields_.size()))));
            }
        }
    }

    for (ClientDataSet* detail : details_) {
        detail->slot_ = -1;
        detail->detailLinkIndex_ = -1;
    }
    LevelMap map = binding_.bind(
        fields_, packet,
        [this](int slot, const Field& field,
               const data::FieldDef& source) -> std::optional<FieldBinding::Nested> {
            ClientDataSet* detail = detailNamed(field.fieldName());
            if (!detail) {
                return std::nullopt;
            }
            detail->slot_ = slot;
            FieldBinding::Nested nested{detail->bindFields(source.fields), detail->binding_.defs()};
            detail->detailLinkIndex_ = data::indexOfField(nested.defs, source.detailLink);
            return nested;
        });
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
    viewValid_ = false;
    state_ = master_ && master_->active() ? DataSetState::Browse : DataSetState::Inactive;
    if (state_ == DataSetState::Inactive && !declared_) {
        fields_.clear();
    }
    RowData* masterRow = state_ == DataSetState::Inactive ? nullptr : master_->currentRow();
    masterRowId_ = masterRow ? masterRow->id : 0;
    bof_ = true;
    eof_ = count() == 0;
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
    syncToMaster();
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
    std::unique_ptr<RowSet> rows;
    try {
        detail::PacketLoader loader(
            [this](const data::FieldDefs& fields) { return bindFields(fields); }, nextRowId_);
        rows = loader.load(bytes);
        orderRows(*rows);
    } catch (...) {
        // The fields may be bound to the new packet already: the old rows
        // cannot stay. An open dataset (a refresh) closes, and says so.
        const bool wasOpen = rows_ != nullptr;
        editRow_ = nullptr;
        buffer_.clear();
        modified_ = false;
        rows_.reset();
        state_ = DataSetState::Inactive;
        view_.clear();
        viewValid_ = false;
        cur_ = 0;
        bof_ = eof_ = true;
        dropFields();
        if (wasOpen) {
            for (ClientDataSet* detail : details_) {
                detail->masterStateChanged();
            }
            notifyState();
        }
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

// --- change log -----------------------------------------------------------

int ClientDataSet::changeCount() const {
    const ClientDataSet* top = root();
    return top->rows_ ? ChangeLog::count(*top->rows_) : 0;
}

data::Delta ClientDataSet::delta() const {
    const ClientDataSet* top = root();
    if (!top->rows_) {
        data::Delta delta;
        delta.fields = top->binding_.defs();
        return delta;
    }
    return ChangeLog().collect(*top->rows_, top->binding_.defs());
}

int ClientDataSet::applyUpdates(int maxErrors) {
    if (master_) {
        return root()->applyUpdates(maxErrors);
    }
    requireActive();
    checkBrowseMode();
    ChangeLog log;
    data::Delta delta = log.collect(*rows_, binding_.defs());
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
    // When the batch was not stored the log stays as it was, so the user can
    // correct and save again.
    if (log.reconcile(result, maxErrors)) {
        invalidateAggregates();
        treeChanged();
    }
    return result.errorCount;
}

void ClientDataSet::cancelUpdates() {
    if (master_) {
        root()->cancelUpdates();
        return;
    }
    requireActive();
    cancel();
    ChangeLog::revert(*rows_, binding_.defs());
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
        notifyDataSet();
        moveTo(0, true, false);
    }
}

// --- notification ---------------------------------------------------------

void ClientDataSet::addObserver(DataSetObserver* observer) {
    if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
        observers_.push_back(observer);
        observer->observed_.push_back(this);
    }
}

void ClientDataSet::removeObserver(DataSetObserver* observer) {
    if (std::erase(observers_, observer) > 0) {
        std::erase(observer->observed_, this);
    }
}

void ClientDataSet::fire(const DataSetEvents::Handler& handler) {
    if (handler) {
        handler(*this);
    }
}

void ClientDataSet::disableControls() {
    ++controlsDisabled_;
}

void ClientDataSet::enableControls() {
    if (controlsDisabled_ == 0 || --controlsDisabled_ > 0) {
        return;
    }
    const bool state = std::exchange(stateHeld_, false);
    const bool data = std::exchange(dataHeld_, false);
    if (state) {
        notifyState();
    }
    if (data && active()) {
        notifyDataSet();
    }
}

void ClientDataSet::notifyState() {
    if (controlsDisabled_ > 0) {
        stateHeld_ = true;
        return;
    }
    for (DataSetObserver* observer : std::vector<DataSetObserver*>(observers_)) {
        observer->stateChanged(*this);
    }
}

void ClientDataSet::notifyDataSet() {
    if (controlsDisabled_ > 0) {
        dataHeld_ = true;
        return;
    }
    for (DataSetObserver* observer : std::vector<DataSetObserver*>(observers_)) {
        observer->dataSetChanged(*this);
    }
}

void ClientDataSet::notifyScrolled() {
    if (controlsDisabled_ > 0) {
        dataHeld_ = true;
        return;
    }
    for (DataSetObserver* observer : std::vector<DataSetObserver*>(observers_)) {
        observer->scrolled(*this);
    }
}

void ClientDataSet::notifyRecord(const Field* field) {
    if (controlsDisabled_ > 0) {
        dataHeld_ = true;
        return;
    }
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
