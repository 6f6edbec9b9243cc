#pragma once

#include "platform/data/Delta.h"
#include "platform/data/Params.h"
#include "platform/db/SqlDataset.h"
#include "platform/provider/ApplyBatch.h"
#include "platform/provider/BatchLedger.h"
#include "platform/provider/DeltaDataSet.h"

#include <QHash>
#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace folio::provider {

enum ProviderOption : quint32 {
    poIncFieldProps = 0x01,    // packets carry each field's display format
    poCascadeDeletes = 0x02,   // the client removes nested rows with their master
    poCascadeUpdates = 0x04,   // the client carries a master key change into its rows
    poPropogateChanges = 0x08, // values set by handlers go back to the client
    poUseQuoteChar = 0x10,     // generated statements quote table and column names
};
using ProviderOptions = quint32;

// How a modification or deletion finds its record: by the fields marked for
// it (WhereAll), by the key fields (WhereKeyOnly), or by the key fields and
// the old values of the fields the modification changes (WhereChanged), so
// that a change to a field that another user changed since it was read
// finds no record and fails, while changes to different fields of one
// record both land. A deletion finds its record by the key in both key modes.
enum class UpdateMode { WhereAll, WhereKeyOnly, WhereChanged };

class DataSetProvider;

using BeforeUpdateRecordHandler =
    std::function<void(DataSetProvider* sender, db::SqlDataset* sourceDS, DeltaDataSet& deltaDS,
                       data::UpdateKind updateKind, bool& applied)>;
using DataRequestHandler = std::function<Variant(DataSetProvider* sender, const Variant& input)>;
using BatchHandler = std::function<void(DataSetProvider* sender)>;

// A dataset provider: delivers the rows of its SQL dataset as a data packet
// (the rows of every detail dataset nested inside each master row) and writes
// a change log back with statements it generates, into the table after the
// first FROM of each level's statement.
class DataSetProvider {
public:
    DataSetProvider(QString name, db::SqlDataset* dataset);

    const QString& name() const { return name_; }
    db::SqlDataset* dataset() const { return dataset_; }

    ProviderOptions options() const { return options_; }
    void setOptions(ProviderOptions options) { options_ = options; }
    UpdateMode updateMode() const { return updateMode_; }
    void setUpdateMode(UpdateMode mode) { updateMode_ = mode; }
    // The failure of a modification or deletion that finds no record (it is
    // gone, or a field it compares was changed meanwhile).
    const QString& recordChangedMessage() const { return recordChangedMessage_; }
    void setRecordChangedMessage(QString message) { recordChangedMessage_ = std::move(message); }
    // The transaction id this provider starts a batch under when none is active.
    static constexpr quint32 ApplyTransactionId = 0;
    // And the one it reads a fetch's records in.
    static constexpr quint32 ReadTransactionId = 0;

    void setBeforeUpdateRecord(BeforeUpdateRecordHandler handler) {
        beforeUpdateRecord_ = std::move(handler);
    }
    void setOnDataRequest(DataRequestHandler handler) { onDataRequest_ = std::move(handler); }
    // Runs first on every call of a module's client that names this provider
    // (after the module's own check): a provider that serves only some callers
    // throws folio::Error from it, and nothing of the call is done.
    void setAdmission(std::function<void()> admission) { admission_ = std::move(admission); }
    void admit() const {
        if (admission_) {
            admission_();
        }
    }
    // Runs inside the batch's transaction before its first record.
    void setBeforeApplyUpdates(BatchHandler handler) { beforeApplyUpdates_ = std::move(handler); }
    // Runs inside the batch's transaction once its records are written and no
    // more of them failed than allowed: the place for a rule over the records
    // as the batch left them. An error it throws fails the batch as a whole,
    // with no record path, and nothing of the batch is stored.
    void setOnUpdatesWritten(BatchHandler handler) { onUpdatesWritten_ = std::move(handler); }
    // Runs once the batch's own transaction has committed (a batch applied in
    // a transaction of its caller's has none): what follows from the stored
    // change and must not come before it. Its errors are not the batch's.
    void setAfterCommit(BatchHandler handler) { afterCommit_ = std::move(handler); }
    // Runs once a batch has ended, however it ended (stored: whether its
    // records are in the database, committed; false when the batch failed,
    // was refused or rolled back): the place to undo work done outside the
    // batch's transaction for a batch that was not stored. It must not
    // throw; what it throws is let go.
    void setOnBatchEnded(std::function<void(DataSetProvider* sender, bool stored)> handler) {
        onBatchEnded_ = std::move(handler);
    }

    // The parameters of the dataset's statement, with the values they hold.
    data::Params getParams() const;
    // Gives values to the dataset's parameters by name (they stay there), then
    // delivers up to count rows (-1: all; 0: field definitions only). The
    // dataset is closed afterwards, so that its statement may change.
    QByteArray getRecords(const data::Params& values, int count = -1, int* recordCount = nullptr);
    // Applies a change log (see the order of the walk in the .cpp). Stops once
    // more than maxErrors records failed (maxErrors -1: never); commits a
    // transaction it started when no more than maxErrors failed, else rolls it back.
    //
    // ownerData is what the client sent with the change log (AS_ApplyUpdates's
    // OwnerData, Empty when it sent none); the batch's handlers read it through
    // ownerData() and may change what goes back to the client.
    //
    // A batch whose OwnerData has the option LOTE (data::BatchOption) is
    // applied at most once: its identity is stored with its answer in the
    // batch's transaction (BatchLedger), and a batch of an identity stored
    // before is not applied again but answered as it was then, with the
    // option LOTE_REPETIDO (data::ReplayOption) true in the answered OwnerData.
    //
    // Each record is applied as one unit of work (see ApplyBatch): one that
    // fails is undone to a savepoint taken before it, with its nested
    // records, and the batch goes on with the next while no more than
    // maxErrors failed. The nested records of a master that failed are
    // answered as failed too, each with NotStoredWithMaster, since nothing
    // of them is stored. (A batch in a transaction of its own that stops at
    // its first failure, maxErrors 0, is rolled back as a whole instead: it
    // needs no savepoints.)
    data::ApplyResult applyUpdates(const data::Delta& delta, int maxErrors);
    data::ApplyResult applyUpdates(const data::Delta& delta, int maxErrors, Variant& ownerData);
    // The batch being applied, for the handlers; throws folio::Error outside a batch.
    ApplyBatch& batch();
    bool applying() const { return applying_ != nullptr; }
    // The OwnerData of the batch being applied; Empty outside a batch.
    Variant& ownerData() { return applying_ ? applying_->ownerData() : noOwnerData_; }
    // The failure answered for a nested record of a master that failed.
    static const QString NotStoredWithMaster;
    Variant dataRequest(const Variant& input);

    // How many days the identities of its batches (LOTE) are kept
    // (BatchLedger), by the caller's setting; BatchLedger::DefaultDays unless set.
    void setLedgerDays(int days);

    // The statements generated while applying are kept here for tests and
    // diagnostics: the last batch's statement texts, in the order first used.
    const QStringList& lastStatements() const { return lastStatements_; }

    // The table a level writes into: the name after the first FROM of sql.
    static QString tableOf(const QString& sql);

private:
    struct Level;
    class Batch;

    data::FieldDefs fieldDefsOf(db::SqlDataset& dataset) const;
    data::Rows fetchRows(db::SqlDataset& dataset, int count) const;

    QString name_;
    db::SqlDataset* dataset_;
    ProviderOptions options_ = 0;
    UpdateMode updateMode_ = UpdateMode::WhereAll;
    QString recordChangedMessage_ =
        QStringLiteral("O registro não foi encontrado ou foi alterado por outro usuário.");
    BeforeUpdateRecordHandler beforeUpdateRecord_;
    BatchHandler afterCommit_;
    DataRequestHandler onDataRequest_;
    std::function<void()> admission_;
    BatchHandler beforeApplyUpdates_;
    BatchHandler onUpdatesWritten_;
    std::function<void(DataSetProvider*, bool)> onBatchEnded_;
    ApplyBatch* applying_ = nullptr; // while a batch is applied
    Variant noOwnerData_;
    QStringList lastStatements_;
    // The statements applying has generated, prepared once and kept for the
    // batches that follow: a desk's saves use the same few texts over and
    // over. Emptied before a batch when it has grown past StatementsKept.
    std::map<QString, std::unique_ptr<db::Statement>> statements_;
    db::Connection* statementsOn_ = nullptr; // the connection they were made on
    std::unique_ptr<BatchLedger> ledger_;    // on statementsOn_, made at the first LOTE
    int ledgerDays_ = BatchLedger::DefaultDays;
    static constexpr size_t StatementsKept = 64;
};

} // namespace folio::provider
