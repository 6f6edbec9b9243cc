/*
 * Runs a client dataset from opening to closing: it fetches a data packet from the provider,
 * builds rows from it, sends the change log back and tells observers what changed. The rows, the
 * change log and the batch awaiting an answer belong to the top dataset of a master-detail tree; a
 * detail passes such requests up and holds only its own position, state and pending edit. After
 * each change the news travels down through details_, because a detail works out its state and
 * rows from its master's. The order is therefore fixed: rows and position first, then the details
 * where the state changes, then this dataset's observers.
 */
#include "platform/clientdataset/ClientDataSet.h"

#include "platform/clientdataset/ChangeLog.h"
#include "platform/clientdataset/PacketLoader.h"
#include "platform/variant/Error.h"

#include <QUuid>

#include <algorithm>
#include <utility>

// The dataset's life: opening and closing, the provider, master and detail,
// the change log's entry points and the notifications. Fields, the index and
// the filter are in ClientDataSetFields.cpp, moving in
// ClientDataSetPosition.cpp, editing and the aggregates in
// ClientDataSetEditing.cpp.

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
    // The loop walks a copy, because masterDestroyed() runs observers' handlers, and a change they
    // make to details_ must not invalidate the iteration.
    for (ClientDataSet* detail : std::vector<ClientDataSet*>(details_)) {
        detail->masterDestroyed();
    }
}

// The master goes: this detail is closed for good, a dataset of its own
// without rows, and says so to its observers.
void ClientDataSet::masterDestroyed() {
    // Cleared before masterStateChanged() runs, which then settles on Inactive without reaching
    // into the master being destroyed.
    master_ = nullptr;
    masterFieldName_.clear();
    slot_ = -1;
    detailLinkIndex_ = -1;
    view_.clear();
    masterStateChanged();
}

// Puts the dataset's name before the message: a dataset named Orders reports "Orders: Parameter
// 'X' not found", an unnamed one the bare message.
Error ClientDataSet::error(const QString& message) const {
    return Error(name_.isEmpty() ? message : name_ + QStringLiteral(": ") + message);
}

// Walks up the master links; a dataset without a master is its own root.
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

// The name is matched without regard to case and the first match wins. The reference points into
// params_, so do not keep it across fetchParams(), which replaces the list.
data::Param& ClientDataSet::paramByName(const QString& name) {
    for (data::Param& param : params_) {
        if (param.name.compare(name, Qt::CaseInsensitive) == 0) {
            return param;
        }
    }
    throw error(QStringLiteral("Parameter '%1' not found").arg(name));
}

// The answer is unpacked before it is assigned, so a failing call leaves the old parameters. A
// successful one discards any values set before.
void ClientDataSet::fetchParams() {
    Variant ownerData;
    params_ = data::unpackParams(appServer().AS_GetParams(providerName_, ownerData));
}

Variant ClientDataSet::dataRequest(const Variant& data) {
    return appServer().AS_DataRequest(providerName_, data);
}

// Changes no rows or position, so when the provider fails the caller's dataset is still as it was.
// An answer other than bytes counts as a failure, not as an empty dataset.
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
        // The field is remembered by name, not by pointer, since the master's undeclared fields
        // are destroyed at close and created anew at open. dataSetField() looks it up each time.
        masterFieldName_ = field->fieldName();
        master_->details_.push_back(this);
    }
}

Field* ClientDataSet::dataSetField() const {
    return master_ ? master_->findField(masterFieldName_) : nullptr;
}

// Starts this detail afresh after its master opened, closed or took new rows. The master must have
// its own rows and state in place before the call, as both are read here.
void ClientDataSet::masterStateChanged() {
    editRow_ = nullptr;
    buffer_.clear();
    modified_ = false;
    cur_ = 0;
    // The cached view may hold pointers to rows that are gone, so it is marked stale before
    // count() reads it below.
    viewValid_ = false;
    state_ = master_ && master_->active() ? DataSetState::Browse : DataSetState::Inactive;
    if (state_ == DataSetState::Inactive && !declared_) {
        fields_.clear();
    }
    RowData* masterRow = state_ == DataSetState::Inactive ? nullptr : master_->currentRow();
    // Records which master row cur_ belongs to; 0 means that there is none.
    masterRowId_ = masterRow ? masterRow->id : 0;
    bof_ = true;
    eof_ = count() == 0;
    // The details go before this dataset's observers, so that a handler reading a detail finds it
    // up to date.
    for (ClientDataSet* detail : details_) {
        detail->masterStateChanged();
    }
    notifyState();
    if (state_ != DataSetState::Inactive) {
        notifyDataSet();
    }
}

// The state is left alone here, since moving the master opens or closes nothing; only the rows
// shown change. Each level syncs before its details do, as they depend on its current row.
void ClientDataSet::masterMoved() {
    syncToMaster();
    notifyDataSet();
    for (ClientDataSet* detail : details_) {
        detail->masterMoved();
    }
}

// Used after the log was reconciled or reverted, when rows may have vanished or come back. The
// view is dropped first because it holds raw row pointers, and the position is clamped before any
// observer can read it.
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
    // A detail also asks its master, so the whole tree reads as closed once the root's rows_ are
    // gone, even before masterStateChanged() has reached every level.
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

// beforeOpen does not run on this path. An open dataset goes through close() with its events
// first, and if the packet then fails to load, the dataset stays closed.
void ClientDataSet::setData(const QByteArray& packet) {
    if (master_) {
        throw error(QStringLiteral("A nested dataset takes its rows from its master"));
    }
    close();
    load(packet, 0);
    fire(events_.afterOpen);
}

// Builds the new rows in a local and puts them in place only when both parsing and ordering
// succeeded. The position is 0-based and is clamped to the new rows.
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
        // wasOpen is true only for a refresh: open() starts without rows, and setData() has closed
        // the dataset and told its observers already.
        if (wasOpen) {
            for (ClientDataSet* detail : details_) {
                detail->masterStateChanged();
            }
            notifyState();
        }
        throw;
    }
    // The old rows are destroyed here, so editRow_ and the cached view, which point into them, are
    // reset before anything reads them.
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
    // The details follow only now, because they take the master's current row from the new rows
    // and position.
    for (ClientDataSet* detail : details_) {
        detail->masterStateChanged();
    }
    notifyState();
    notifyDataSet();
}

// Does nothing on a detail, which closes with its master. A beforeClose handler that throws leaves
// the dataset open and untouched.
void ClientDataSet::close() {
    if (master_ || !active()) {
        return;
    }
    fire(events_.beforeClose);
    unanswered_ = {};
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
    // Posts a pending edit before the log is counted. Otherwise the count would miss it and the
    // refresh would throw it away.
    checkBrowseMode();
    if (changeCount() > 0) {
        throw error(QStringLiteral("Must apply updates before refreshing data"));
    }
    // The packet is fetched before load() starts, so a lost connection leaves the old rows open.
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
    // The temporary ChangeLog takes its record-to-row links with it, so this delta is for reading;
    // applyUpdates() collects its own to reconcile.
    return ChangeLog().collect(*top->rows_, top->binding_.defs());
}

QStringList ClientDataSet::applyErrors() const {
    return root()->applyErrors_;
}

int ClientDataSet::applyUpdates(int maxErrors) {
    if (master_) {
        return root()->applyUpdates(maxErrors);
    }
    requireActive();
    checkBrowseMode();
    applyErrors_.clear();
    // Must live until reconcile(), since it remembers which row each record came from. The rows
    // must stay in place meanwhile.
    ChangeLog log;
    data::Delta delta = log.collect(*rows_, binding_.defs());
    if (delta.isEmpty()) {
        return 0;
    }
    provider::IAppServer& server = appServer();
    int errorCount = 0;
    QByteArray encoded = delta.encode();
    // If batch D goes out under identity A and the call throws, A and D stay in unanswered_. An
    // unchanged log encodes to D again and reuses A; one more edit gives other bytes and a new
    // identity.
    if (unanswered_.identity.isEmpty() || unanswered_.delta != encoded) {
        unanswered_.identity = QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
    // Stored before encoded is moved into the call below.
    unanswered_.delta = encoded;
    Variant ownerData;
    data::setOption(ownerData, data::BatchOption, unanswered_.identity);
    if (events_.beforeApplyUpdates) {
        events_.beforeApplyUpdates(*this, ownerData);
    }
    Variant answer = server.AS_ApplyUpdates(providerName_, Variant(std::move(encoded)), maxErrors,
                                            errorCount, ownerData);
    // Answered: what became of the batch is known.
    unanswered_ = {};
    if (events_.afterApplyUpdates) {
        events_.afterApplyUpdates(*this, ownerData);
    }
    data::ApplyResult result;
    if (answer.type() == Variant::Type::Bytes) {
        result = data::ApplyResult::decode(answer.toBytes());
    } else if (!answer.isBlank()) {
        throw error(QStringLiteral("the provider sent no apply result"));
    }
    // A failure is never taken for a success: the larger count stands.
    result.errorCount = std::max({errorCount, result.errorCount, int(result.errors.size())});
    for (const data::FailedRecord& failed : result.errors) {
        applyErrors_.append(failed.message);
    }
    // When the batch was not stored the log stays as it was, so the user can
    // correct and save again.
    if (log.reconcile(result, maxErrors)) {
        // Comes before treeChanged(), whose observers may read the aggregates.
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
    // The pending edit ends first, because the revert removes inserted rows and editRow_ may point
    // at one.
    cancel();
    unanswered_ = {};
    ChangeLog::revert(*rows_, binding_.defs());
    invalidateAggregates();
    treeChanged();
}

// --- notification ---------------------------------------------------------

void ClientDataSet::addObserver(DataSetObserver* observer) {
    // The link is kept on both sides so that either can be destroyed first. Adding an observer
    // twice has no effect, so it is called once per notification.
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
    // An unmatched call is ignored. After two disables the first enable takes the count from 2 to
    // 1 and returns; the second reaches 0 and delivers what was held.
    if (controlsDisabled_ == 0 || --controlsDisabled_ > 0) {
        return;
    }
    // Both flags are cleared before anyone is told, so a handler that disables and enables the
    // controls again does not deliver the same news twice.
    const bool state = std::exchange(stateHeld_, false);
    const bool data = std::exchange(dataHeld_, false);
    if (state) {
        notifyState();
    }
    // A dataset that closed during the batch reports only its state, as it has no rows to show.
    if (data && active()) {
        notifyDataSet();
    }
}

void ClientDataSet::eachObserver(const std::function<void(DataSetObserver&)>& call) {
    // A handler may add or remove observers during the loop, so it runs over a copy.
    const std::vector<DataSetObserver*> listening(observers_);
    for (DataSetObserver* observer : listening) {
        // One that an earlier observer's handler removed (and perhaps
        // destroyed) hears nothing more.
        if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) {
            call(*observer);
        }
    }
}

void ClientDataSet::notifyState() {
    if (controlsDisabled_ > 0) {
        stateHeld_ = true;
        return;
    }
    eachObserver([&](DataSetObserver& observer) { observer.stateChanged(*this); });
}

void ClientDataSet::notifyDataSet() {
    if (controlsDisabled_ > 0) {
        dataHeld_ = true;
        return;
    }
    eachObserver([&](DataSetObserver& observer) { observer.dataSetChanged(*this); });
}

void ClientDataSet::notifyScrolled() {
    // While the controls are disabled a move is held as a general data change, so any number of
    // moves and value changes end in one dataSetChanged().
    if (controlsDisabled_ > 0) {
        dataHeld_ = true;
        return;
    }
    eachObserver([&](DataSetObserver& observer) { observer.scrolled(*this); });
}

void ClientDataSet::notifyRecord(const Field* field) {
    if (controlsDisabled_ > 0) {
        dataHeld_ = true;
        return;
    }
    eachObserver([&](DataSetObserver& observer) { observer.recordChanged(*this, field); });
}

void ClientDataSet::notifyUpdateRecord() {
    // Sent even while the controls are disabled. An exception from an observer passes through to
    // the caller, and the observers after it are not asked.
    eachObserver([&](DataSetObserver& observer) { observer.updateRecord(*this); });
}

void ClientDataSet::notifyFocus(const Field& field) {
    eachObserver([&](DataSetObserver& observer) { observer.focusControl(*this, field); });
}

} // namespace folio::clientdataset
