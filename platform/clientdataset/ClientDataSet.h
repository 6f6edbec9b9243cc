#pragma once

#include "platform/clientdataset/Aggregate.h"
#include "platform/clientdataset/DataSetObserver.h"
#include "platform/clientdataset/Field.h"
#include "platform/clientdataset/FieldBinding.h"
#include "platform/clientdataset/FilterExpression.h"
#include "platform/clientdataset/RowSet.h"
#include "platform/data/Delta.h"
#include "platform/data/Params.h"
#include "platform/provider/AppServer.h"
#include "platform/variant/Error.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace folio::clientdataset {

enum class DataSetState { Inactive, Browse, Edit, Insert };

// The handlers a dataset calls around its operations. Each gets the dataset;
// a handler that throws stops the operation where it stands (a before-handler
// before anything changed).
struct DataSetEvents {
    using Handler = std::function<void(ClientDataSet&)>;
    Handler beforeOpen, afterOpen, beforeClose, afterClose;
    // Insert and append: beforeInsert, the new row gets its defaults and its
    // link, onNewRecord, afterInsert (the row is in insert state, unposted).
    Handler beforeInsert, onNewRecord, afterInsert;
    Handler beforeEdit, afterEdit;
    // beforePost runs before the required fields are checked.
    Handler beforePost, afterPost;
    Handler beforeCancel, afterCancel;
    Handler beforeDelete, afterDelete;
    Handler beforeScroll, afterScroll;
    // Around a save (applyUpdates on the master): beforeApplyUpdates may add
    // options (data::setOption) to the OwnerData that goes with the change
    // log, which holds the batch's identity (data::BatchOption) already;
    // afterApplyUpdates gets the OwnerData the provider answered.
    // Neither runs when there is nothing to save.
    using OwnerDataHandler = std::function<void(ClientDataSet&, Variant& ownerData)>;
    OwnerDataHandler beforeApplyUpdates, afterApplyUpdates;
};

// An in-memory dataset filled from a provider of an application server: the
// rows of one data packet, with nested detail rows inside their masters, a
// change log of everything inserted, modified and deleted since the fetch,
// and the operations through which forms browse and edit them.
//
// Ownership. A dataset owns its fields (declared ones for its whole life,
// those taken from a packet while it is open), its rows and its change log.
// It does not own its connection, its observers or its details: each must
// be unlinked (or destroyed) before what it points at goes. A detail and its
// master may be destroyed in either order; the survivor forgets the other.
//
// Fields. Declared fields (addField, addDataSetField, addAggregate before the
// first open) are matched to the packet's fields by column name, in the
// dataset's own order; a declared column that the packet lacks is an error at
// open. Without declarations the fields are the packet's, created at open and
// destroyed at close. A Field pointer stays valid as long as its field does.
//
// States. Closed (Inactive), Browse, Edit (the current row's values are held
// apart until post or cancel) and Insert (a new row, placed in the rows and
// unposted). Posting checks the required fields and refuses an empty one
// with FieldError "Field '<column>' must have a value", after asking the
// field's controls to take the focus; the row stays in its state. Every
// operation that moves or changes rows first ends a pending edit the way
// checkBrowseMode does, so at most one row of a dataset tree is pending per
// level. An operation that throws leaves the dataset in a valid state: a
// before-handler that throws stops it before anything changed.
//
// Nested datasets. A detail dataset set on a dataset field of its master
// (setDataSetField) shows the nested rows of the master's current row and is
// open exactly while its master is. When the master moves to another row,
// the detail is told at once and starts again at its first row. A row
// inserted into it takes the master's current key in the link field that
// the packet names; editing, inserting or deleting a detail row puts a
// browsing master into edit. Its changes go into the master's change log and
// are applied with it. Deleting a master removes its nested rows and logs the
// master's deletion alone; a change of a master's key is carried into the
// link of its nested rows without further entries in the log.
//
// Change log. Every posted insert, modification and deletion, in the order
// made; it travels as a data::Delta (the layout is described in
// ChangeLog.h) and is emptied by a successful applyUpdates, which also merges
// the values the server set (new keys) into the rows. cancelUpdates puts
// every row back as fetched.
//
// Aggregates (when switched on) are kept over the posted rows of the current
// level: of the master's current row for a detail. Each posted and deleted
// row changes them by its own values, so reading one never scans the rows.
//
// Queries (the const members: bof, eof, recordCount, recNo, values) change
// nothing; every change of position or rows is made by the operation that
// causes it, and reported to the observers after it (DataSetObserver).
//
// Not thread-safe: a dataset and its details are used from one thread.
class ClientDataSet {
public:
    explicit ClientDataSet(QString name = {});
    ~ClientDataSet();
    ClientDataSet(const ClientDataSet&) = delete;
    ClientDataSet& operator=(const ClientDataSet&) = delete;

    const QString& name() const { return name_; }

    // --- provider -------------------------------------------------------
    void setConnection(provider::AppServerConnection* connection) { connection_ = connection; }
    provider::AppServerConnection* connection() const { return connection_; }
    void setProviderName(const QString& name) { providerName_ = name; }
    const QString& providerName() const { return providerName_; }

    // The parameter values sent with every fetch.
    data::Params& params() { return params_; }
    const data::Params& params() const { return params_; }
    // Throws when there is no parameter of that name.
    data::Param& paramByName(const QString& name);
    // Replaces params() by the provider's parameter list (AS_GetParams).
    void fetchParams();
    // Sends data to the provider (AS_DataRequest) and answers its reply.
    Variant dataRequest(const Variant& data);

    // --- fields ---------------------------------------------------------
    // Declarations; only while the dataset is closed.
    Field* addField(const FieldDeclaration& declaration);
    // A nested dataset field named fieldName (the nested field of the packet).
    Field* addDataSetField(const QString& name, const QString& fieldName);
    // An aggregate field: expression "MAX(FIELD)" or "COUNT(FIELD)".
    Field* addAggregate(const QString& name, const QString& aggregateName,
                        const QString& expression);

    int fieldCount() const { return int(fields_.size()); }
    Field* field(int index) const { return fields_.at(size_t(index)).get(); }
    int aggregateCount() const { return int(aggregates_.size()); }
    Field* aggregateField(int index) const { return aggregateFields_.at(size_t(index)).get(); }
    // By column name, or by aggregate name; nullptr when there is none.
    Field* findField(const QString& name) const;
    // As findField, but throws "<dataset>: Field '<name>' not found".
    Field& fieldByName(const QString& name) const;

    void setAggregatesActive(bool active);
    bool aggregatesActive() const { return aggregatesActive_; }

    // --- master and detail ----------------------------------------------
    // Makes this dataset the detail shown by a dataset field of another
    // dataset (nullptr detaches it). Both must be closed.
    void setDataSetField(Field* field);
    Field* dataSetField() const;
    ClientDataSet* master() const { return master_; }

    // --- opening --------------------------------------------------------
    // Fetches every row from the provider (AS_GetRecords with params()); a
    // detail opens with its master. Does nothing when open.
    void open();
    // Drops the rows, any pending edit and the change log.
    void close();
    bool active() const;
    DataSetState state() const { return state_; }
    // Opens the dataset on a data packet (the CBOR form of data::DataPacket)
    // without asking the provider; an open dataset is closed first.
    void setData(const QByteArray& packet);
    // Fetches the rows again and stays near the current position. Refused
    // while the change log holds changes.
    void refresh();

    // --- moving ---------------------------------------------------------
    // Each first ends a pending edit (posting it when changed, as
    // checkBrowseMode does).
    void first();
    void prior();
    void next();
    void last();
    bool bof() const;
    bool eof() const;
    // Visible rows (through the filter, when it is on).
    int recordCount() const;
    bool isEmpty() const { return recordCount() == 0; }
    // 1-based position of the current row; 0 when there is none.
    int recNo() const;
    // Identity of the current row, stable while the row exists; 0 when there is none.
    quint64 rowId() const;
    // Moves to the visible row at the 1-based position recNo (clamped to the
    // rows), first ending a pending edit as first() does; the position is
    // that of the row chosen before the edit ended.
    void setRecNo(int recNo);
    // The value of a field in the visible row at the 0-based index, without
    // moving: the pending value for the row in edit or insert, Null outside
    // the rows. For controls that show many rows at once.
    Variant valueInRow(int index, const Field& field) const;
    // Whether the visible row at index was inserted on this client and not
    // applied yet (its key, say, is still the client's own); false outside
    // the rows.
    bool insertedInRow(int index) const;

    // --- editing --------------------------------------------------------
    // A new row at the end, or before the current row.
    void append();
    void insert();
    // Edits the current row; on an empty dataset, inserts instead.
    void edit();
    void post();
    void cancel();
    // Deletes the current row; a row in insert is cancelled instead, a row in
    // edit loses its pending values.
    void deleteRecord();
    // Posts a pending edit that changed something and cancels one that did
    // not; the details first.
    void checkBrowseMode();
    // Whether a value was set since the pending edit began (after the
    // insert defaults and onNewRecord).
    bool modified() const { return modified_; }

    // --- change log -----------------------------------------------------
    // Inserts, modifications and deletions in the log, nested ones included.
    int changeCount() const;
    // The change log as it travels, built from the posted rows: one record
    // per changed row in log order, nested changes inside their master's
    // record (see ChangeLog::collect). A pending edit is not in it.
    data::Delta delta() const;
    // Posts a pending edit, then sends the change log to the provider
    // (AS_ApplyUpdates with maxErrors) and answers the number of records
    // that failed. When the server stored the batch, the values it set are
    // merged into the rows and the applied records leave the log; when it
    // did not (more failures than maxErrors), the log is kept whole. An
    // empty log sends nothing and answers 0. A detail applies its master's log.
    //
    // Every batch goes with an identity of its own (the OwnerData option
    // data::BatchOption, a new UUID), that beforeApplyUpdates finds in the
    // OwnerData (a handler adds its own options with data::setOption). When
    // the call fails without an answer (a lost link), the identity is kept
    // with the change log it went with: the next applyUpdates of that same
    // log sends it again, so that a server that stored the batch answers it
    // as stored instead of storing it twice. Any other log, an answer,
    // cancelUpdates and close make the next batch a new one.
    int applyUpdates(int maxErrors);
    // The server's reasons for what failed in the last applyUpdates of this
    // log, in the order it sent them; empty when nothing failed.
    QStringList applyErrors() const;
    // Cancels a pending edit and puts every row back as fetched.
    void cancelUpdates();

    // --- filter ---------------------------------------------------------
    // "FIELD = value" (see FilterExpression). Setting it while the filter
    // is on applies it at once.
    void setFilter(const QString& text);
    const QString& filter() const { return filterText_; }
    // Switching ends a pending edit first (checkBrowseMode) and leaves the
    // current row on the first visible row. A filter that does not parse,
    // or names no field of the dataset, is refused and stays off.
    void setFiltered(bool filtered);
    bool filtered() const { return filtered_; }

    // --- index ----------------------------------------------------------
    // Orders the rows by these fields (column names separated by ';'): the
    // rows that come from the provider are put in that order at every open
    // and refresh, the nested rows of a detail under each master row; rows
    // inserted on the client stay where they were inserted until then.
    // Empty, the default, keeps the provider's order. Only while closed.
    void setIndexFieldNames(const QString& fieldNames);
    const QString& indexFieldNames() const { return indexFieldNames_; }

    // --- notification ---------------------------------------------------
    DataSetEvents& events() { return events_; }
    // Observers are told of every change after it is made, and of the
    // dataset's destruction; the dataset does not own them, and either may
    // be destroyed first (DataSetObserver).
    void addObserver(DataSetObserver* observer);
    void removeObserver(DataSetObserver* observer);
    // For a batch of changes (many rows appended at once): while disabled,
    // the observers hear nothing of states, rows, moves or values; when the
    // last disableControls is matched by enableControls (the calls nest),
    // they are told once that the state changed (if it did) and that the
    // rows changed (if anything did). The requests that may fail (a post's
    // updateRecord, focusControl) and the destruction still reach them.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return controlsDisabled_ > 0; }

private:
    friend class Field;

    ClientDataSet* root();
    const ClientDataSet* root() const;
    Error error(const QString& message) const;
    provider::IAppServer& appServer();
    void requireActive() const;
    void requireEditing() const;
    void requireClosedForDeclaring() const;
    bool editing() const { return state_ == DataSetState::Edit || state_ == DataSetState::Insert; }

    // Fields, the index and the filter (ClientDataSetFields.cpp).
    detail::LevelMap bindFields(const data::FieldDefs& packet);
    void resolveAggregates();
    void bindFilter(FilterExpression& filter) const;
    void dropFields();
    ClientDataSet* detailNamed(const QString& fieldName) const;
    // Puts the rows of set, a level this dataset shows, and the nested rows
    // of its details in the order of their indexes.
    void orderRows(detail::RowSet& set) const;

    // Packets (ClientDataSet.cpp).
    void load(const QByteArray& packet, int position);
    QByteArray fetchPacket();

    // Rows and position (ClientDataSetPosition.cpp).
    detail::RowSet* rowSet() const;
    bool syncToMaster();
    void ensureView() const;
    int count() const;
    detail::RowData* rowAt(int index) const;
    detail::RowData* currentRow() const;
    static int indexInSet(const detail::RowSet& set, const detail::RowData* row, int hint);
    int positionOf(const detail::RowData* row) const;
    void clampPosition();
    void moveTo(int index, bool bof, bool eof);
    static quint64 orderBefore(detail::RowSet& set, int position);
    const Variant& valueAt(int fieldIndex) const;
    void setValueAt(Field& field, const Variant& value);

    // Editing and aggregates (ClientDataSetEditing.cpp).
    void beginInsert(bool appendAtEnd);
    void markLogged(detail::RowData* row);
    void detailsCheckBrowseMode();
    void detailsCancel();
    detail::AggregateState* aggregatesOf(detail::RowSet* set) const;
    void aggregateAdd(detail::RowSet& set, std::span<const Variant> values);
    void aggregateRemove(detail::RowSet& set, std::span<const Variant> values);
    void invalidateAggregates();
    Variant aggregateValue(int index) const;

    // Notification (ClientDataSet.cpp).
    // Calls every observer, in the order they were added; an observer that
    // a handler removes meanwhile is not called, one it adds waits for the
    // next notification.
    void eachObserver(const std::function<void(DataSetObserver&)>& call);
    void notifyState();
    void notifyDataSet();
    void notifyScrolled();
    void notifyRecord(const Field* field);
    void notifyUpdateRecord();
    void notifyFocus(const Field& field);
    void masterMoved();
    void masterStateChanged();
    void masterDestroyed();
    void treeChanged();
    void fire(const DataSetEvents::Handler& handler);

    QString name_;
    provider::AppServerConnection* connection_ = nullptr;
    QStringList applyErrors_; // of the last applyUpdates, on the root
    // The batch last sent without an answer, on the root: its identity and
    // the change log it carried.
    struct UnansweredBatch {
        QString identity;
        QByteArray delta;
    };
    UnansweredBatch unanswered_;
    QString providerName_;
    data::Params params_;

    std::vector<std::unique_ptr<Field>> fields_;
    std::vector<std::unique_ptr<Field>> aggregateFields_;
    std::vector<Aggregate> aggregates_;
    bool declared_ = false;
    detail::FieldBinding binding_; // how the fields meet the packet's

    QString masterFieldName_;
    ClientDataSet* master_ = nullptr;
    int slot_ = -1;            // among the master's nested fields
    int detailLinkIndex_ = -1; // this detail's link field
    std::vector<ClientDataSet*> details_;

    std::unique_ptr<detail::RowSet> rows_; // a top-level dataset's own rows
    DataSetState state_ = DataSetState::Inactive;
    int cur_ = 0;
    bool bof_ = true;
    bool eof_ = true;
    quint64 masterRowId_ = 0; // the master row cur_ belongs to
    VariantList buffer_;      // the pending values of edit and insert
    detail::RowData* editRow_ = nullptr;
    bool modified_ = false;

    QString indexFieldNames_;

    QString filterText_;
    bool filtered_ = false;
    std::optional<FilterExpression> filterExpr_;
    // The visible rows while filtered: a cache of what the filter lets
    // through, rebuilt on the first read after a change.
    mutable std::vector<detail::RowData*> view_;
    mutable bool viewValid_ = false;

    bool aggregatesActive_ = false;
    quint64 aggregatesVersion_ = 1;

    quint64 nextRowId_ = 1;  // used on the root
    quint64 nextLogSeq_ = 1; // used on the root

    DataSetEvents events_;
    std::vector<DataSetObserver*> observers_;
    int controlsDisabled_ = 0;
    bool stateHeld_ = false; // a state change while the controls were disabled
    bool dataHeld_ = false;  // any other change then
};

} // namespace folio::clientdataset
