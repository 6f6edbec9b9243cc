#include "platform/provider/DataSetProvider.h"

#include "platform/db/SqlText.h"
#include "platform/db/Statement.h"
#include "platform/variant/Error.h"

#include <QCryptographicHash>
#include <QScopeGuard>
#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace folio::provider {

using data::Change;
using data::FieldDef;
using data::FieldDefs;
using data::UpdateKind;

namespace {

void stripDisplayFormats(FieldDefs& fields) {
    for (FieldDef& field : fields) {
        field.displayFormat.clear();
        stripDisplayFormats(field.fields);
    }
}

bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

} // namespace

DataSetProvider::DataSetProvider(QString name, db::SqlDataset* dataset)
    : name_(std::move(name)), dataset_(dataset) {}

QString DataSetProvider::tableOf(const QString& sql) {
    // Walk the text outside literals and comments to the first FROM keyword.
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype skipped = db::skipLiteralOrComment(sql, i);
        if (skipped != i) {
            i = skipped;
            continue;
        }
        QChar c = sql.at(i);
        if (isWordChar(c)) {
            qsizetype end = i;
            while (end < n && isWordChar(sql.at(end))) {
                ++end;
            }
            QStringView word = QStringView(sql).mid(i, end - i);
            i = end;
            if (word.compare(QLatin1String("FROM"), Qt::CaseInsensitive) == 0) {
                while (i < n && sql.at(i).isSpace()) {
                    ++i;
                }
                qsizetype start = i;
                if (i < n && sql.at(i) == QLatin1Char('"')) {
                    qsizetype close = sql.indexOf(QLatin1Char('"'), i + 1);
                    return close < 0 ? QString() : sql.mid(start + 1, close - start - 1);
                }
                while (i < n && isWordChar(sql.at(i))) {
                    ++i;
                }
                return sql.mid(start, i - start).toUpper();
            }
        } else {
            ++i;
        }
    }
    return {};
}

data::Params DataSetProvider::getParams() const {
    return dataset_->params();
}

FieldDefs DataSetProvider::fieldDefsOf(db::SqlDataset& dataset) const {
    FieldDefs fields;
    if (dataset.isOpen()) {
        fields = dataset.fields();
    } else if (!dataset.declaredFields().isEmpty()) {
        for (const FieldDef& field : dataset.declaredFields()) {
            if (!field.isNested()) {
                fields.append(field);
            }
        }
    } else {
        // Learn the columns of a detail without declared fields: open it
        // while its master stands on no row, which selects nothing.
        dataset.open();
        fields = dataset.fields();
        dataset.close();
    }
    for (db::SqlDataset* detail : dataset.details()) {
        FieldDef nested;
        nested.name = detail->name();
        nested.type = data::FieldType::Nested;
        nested.fields = fieldDefsOf(*detail);
        QStringList links = detail->linkedParameters();
        if (!links.isEmpty()) {
            nested.masterLink = links.first();
            nested.detailLink = links.first();
        }
        fields.append(nested);
    }
    if (!(options_ & poIncFieldProps)) {
        stripDisplayFormats(fields);
    }
    return fields;
}

data::Rows DataSetProvider::fetchRows(db::SqlDataset& dataset, int count) const {
    data::Rows rows;
    // The count comes from outside (any int up to 2^31 - 1): room is made for
    // no more rows than a few pieces' worth, and grows as rows are read.
    constexpr int MostRowsReserved = 1024;
    if (count > 0) {
        rows.reserve(std::min(count, MostRowsReserved));
    }
    const QList<db::SqlDataset*>& details = dataset.details();
    while ((count < 0 || rows.size() < count) && dataset.next()) {
        data::Row row;
        const VariantList& values = dataset.currentRow();
        row.values.reserve(values.size() + details.size());
        row.values.append(values);
        row.values.resize(values.size() + details.size()); // an Empty slot per nested field
        row.details.reserve(details.size());
        for (db::SqlDataset* detail : details) {
            detail->close();
            detail->open();
            row.details.append(fetchRows(*detail, -1));
            detail->close();
        }
        rows.append(std::move(row));
    }
    return rows;
}

QByteArray DataSetProvider::getRecords(const data::Params& values, int count, int* recordCount) {
    for (const data::Param& given : values) {
        dataset_->paramByName(given.name).value = given.value;
    }
    data::DataPacket packet;
    dataset_->close();
    // The records and their nested rows are read in one transaction: one
    // start and one end for the lot instead of one per statement.
    std::optional<db::TransactionGuard> transaction;
    db::Connection* connection = dataset_->connection();
    if (connection && !connection->inTransaction()) {
        transaction.emplace(*connection,
                            db::TransactionDesc{ReadTransactionId, db::Isolation::ReadCommitted});
    }
    try {
        dataset_->open();
        packet.fields = fieldDefsOf(*dataset_);
        if (count != 0) {
            packet.rows = fetchRows(*dataset_, count);
        }
        dataset_->close();
        if (transaction) {
            transaction->commit();
        }
    } catch (const Error&) {
        // The first failure is the one to tell, not one of closing after it.
        try {
            dataset_->close();
        } catch (const Error&) {
        }
        throw;
    }
    if (recordCount) {
        *recordCount = int(packet.rows.size());
    }
    return packet.encode();
}

void DataSetProvider::setLedgerDays(int days) {
    ledgerDays_ = days;
    ledger_.reset();
}

ApplyBatch& DataSetProvider::batch() {
    if (!applying_) {
        throw Error(QStringLiteral("%1: nenhum lote está sendo gravado").arg(name_));
    }
    return *applying_;
}

Variant DataSetProvider::dataRequest(const Variant& input) {
    if (onDataRequest_) {
        return onDataRequest_(this, input);
    }
    return {};
}

// One level of the change log: the SQL dataset, the fields the server
// declares for it (flags decide), and where each one stands in the delta.
struct DataSetProvider::Level {
    db::SqlDataset* dataset = nullptr;
    QString table;
    const FieldDefs* deltaFields = nullptr;
    FieldDefs fields;      // the server's fields, nested ones excluded
    QList<int> deltaIndex; // per server field: its index in the delta, or -1
    QList<Level> details;  // per nested field of the delta, in order
};

// Walks one change log: generates and runs the statements (each text
// prepared once for the provider's life), collecting the answer. With
// undoRecords, every record runs inside a savepoint of its own (one name per
// nesting depth) and the batch's state is kept from before it, so that a
// record that fails is undone alone.
class DataSetProvider::Batch {
public:
    Batch(DataSetProvider& provider, ApplyBatch& state, bool undoRecords)
        : provider_(provider), state_(state), maxErrors_(state.maxErrors()),
          undoRecords_(undoRecords) {}

    Level levelOf(db::SqlDataset& dataset, const FieldDefs& deltaFields);
    // Returns false once the walk must stop.
    bool walk(const Level& level, const QList<Change>& changes, const data::RecordPath& path,
              int depth = 0);

    // Runs the handler over the written batch; its error fails the whole batch.
    void finish(const BatchHandler& handler);

    data::ApplyResult result;
    bool refused = false; // the batch as a whole failed

private:
    // One record with its nested records; false once the walk must stop.
    bool unit(const Level& level, const Change& change, const data::RecordPath& path, int depth);
    // The record alone; false when it failed (its failure is in result).
    bool apply(const Level& level, const Change& change, const data::RecordPath& path);
    bool mustStop() const { return maxErrors_ >= 0 && result.errorCount > maxErrors_; }
    // After a master failed: every nested record of change not failed
    // already is answered as not stored, and no value set for one stands.
    void failNested(const Change& change, const data::RecordPath& path);
    void savepoint(const char* verb, int depth);
    void write(const Level& level, const DeltaDataSet& delta, UpdateKind kind);
    db::Statement& statement(const QString& sql, bool listed = true);
    QString quoted(const QString& name) const;

    DataSetProvider& provider_;
    ApplyBatch& state_;
    int maxErrors_;
    bool undoRecords_;
    std::set<QString> used_; // the texts this batch has run
};

const QString DataSetProvider::NotStoredWithMaster =
    QStringLiteral("Não gravado: o registro a que pertence falhou.");

DataSetProvider::Level DataSetProvider::Batch::levelOf(db::SqlDataset& dataset,
                                                       const FieldDefs& deltaFields) {
    Level level;
    level.dataset = &dataset;
    level.deltaFields = &deltaFields;
    level.table = tableOf(dataset.commandText());
    for (const FieldDef& field : dataset.declaredFields()) {
        if (!field.isNested()) {
            level.fields.append(field);
            level.deltaIndex.append(data::indexOfField(deltaFields, field.name));
        }
    }
    if (level.fields.isEmpty()) {
        throw Error(QStringLiteral("%1 não aceita alterações: %2 não declara campos")
                        .arg(provider_.name(), dataset.name()));
    }
    if (level.table.isEmpty()) {
        throw Error(QStringLiteral("%1: nenhuma tabela segue o FROM na instrução de %2")
                        .arg(provider_.name(), dataset.name()));
    }
    // Every field of the delta must be one the server knows: a client never
    // names the columns that get written.
    for (const FieldDef& field : deltaFields) {
        if (field.isNested()) {
            db::SqlDataset* detail = nullptr;
            for (db::SqlDataset* candidate : dataset.details()) {
                if (candidate->name().compare(field.name, Qt::CaseInsensitive) == 0) {
                    detail = candidate;
                }
            }
            if (!detail) {
                throw Error(QStringLiteral("%1: o campo '%2' não existe")
                                .arg(provider_.name(), field.name));
            }
            level.details.append(levelOf(*detail, field.fields));
        } else if (data::indexOfField(level.fields, field.name) < 0) {
            throw Error(
                QStringLiteral("%1: o campo '%2' não existe").arg(provider_.name(), field.name));
        }
    }
    return level;
}

bool DataSetProvider::Batch::walk(const Level& level, const QList<Change>& changes,
                                  const data::RecordPath& path, int depth) {
    for (int i = 0; i < changes.size(); ++i) {
        data::RecordPath here = path;
        here.append(i);
        if (!unit(level, changes[i], here, depth)) {
            return false;
        }
    }
    return true;
}

void DataSetProvider::Batch::savepoint(const char* verb, int depth) {
    // Our own text, prepared once; not among the batch's listed statements.
    statement(QStringLiteral("%1 FOLIO_REGISTRO_%2").arg(QLatin1String(verb)).arg(depth), false)
        .run({});
}

bool DataSetProvider::Batch::unit(const Level& level, const Change& change,
                                  const data::RecordPath& path, int depth) {
    const bool undoable = undoRecords_ && change.kind != UpdateKind::Unmodified;
    const bool hasNested = std::any_of(change.details.begin(), change.details.end(),
                                       [](const QList<Change>& rows) { return !rows.isEmpty(); });
    if (!undoable && change.kind == UpdateKind::Unmodified && !hasNested) {
        return true;
    }
    ApplyBatch::Snapshot before;
    if (undoable) {
        before = state_.snapshot();
        try {
            savepoint("SAVEPOINT", depth);
        } catch (const Error& error) {
            refused = true;
            ++result.errorCount;
            result.errors.append(data::FailedRecord{{}, error.message(), error.code()});
            return false;
        }
    }
    const qsizetype appliedBefore = result.applied.size();
    auto walkNested = [&] {
        for (int slot = 0; slot < change.details.size() && slot < level.details.size(); ++slot) {
            data::RecordPath nested = path;
            nested.append(slot);
            if (!walk(level.details[slot], change.details[slot], nested, depth + 1)) {
                return false;
            }
        }
        return true;
    };
    // An inserted master goes first, so that its nested rows can take its
    // new key; any other master after its nested changes.
    bool stored = true;
    bool goOn = true;
    if (change.kind == UpdateKind::Insert) {
        stored = apply(level, change, path);
        goOn = stored && walkNested();
    } else {
        goOn = walkNested();
        if (goOn && change.kind != UpdateKind::Unmodified) {
            stored = apply(level, change, path);
        }
    }
    if (!stored) {
        // Nothing of the record stays, nested records included (a batch
        // that stops here stores nothing at all, and says no more).
        result.applied.remove(appliedBefore, result.applied.size() - appliedBefore);
        goOn = !mustStop();
        if (goOn) {
            failNested(change, path);
            goOn = !mustStop();
        }
    }
    if (undoable) {
        try {
            if (!stored || !goOn) {
                savepoint("ROLLBACK TO SAVEPOINT", depth);
                state_.restore(std::move(before));
            }
            savepoint("RELEASE SAVEPOINT", depth);
        } catch (const Error& error) {
            // A record that cannot be undone alone (the link was lost) fails
            // the batch as a whole.
            refused = true;
            ++result.errorCount;
            result.errors.append(data::FailedRecord{{}, error.message(), error.code()});
            return false;
        }
    }
    return goOn;
}

void DataSetProvider::Batch::failNested(const Change& change, const data::RecordPath& path) {
    for (int slot = 0; slot < change.details.size(); ++slot) {
        for (int i = 0; i < change.details[slot].size(); ++i) {
            const Change& nested = change.details[slot][i];
            data::RecordPath here = path;
            here << slot << i;
            const bool failed =
                std::any_of(result.errors.begin(), result.errors.end(),
                            [&](const data::FailedRecord& error) { return error.path == here; });
            if (!failed && nested.kind != UpdateKind::Unmodified) {
                ++result.errorCount;
                result.errors.append(data::FailedRecord{here, NotStoredWithMaster, 0});
            }
            failNested(nested, here);
        }
    }
}

bool DataSetProvider::Batch::apply(const Level& level, const Change& change,
                                   const data::RecordPath& path) {
    DeltaDataSet delta(*level.deltaFields, change);
    try {
        bool applied = false;
        if (provider_.beforeUpdateRecord_) {
            provider_.beforeUpdateRecord_(&provider_, level.dataset, delta, change.kind, applied);
        }
        if (!applied) {
            write(level, delta, change.kind);
        }
    } catch (const Error& error) {
        ++result.errorCount;
        result.errors.append(data::FailedRecord{path, error.message(), error.code()});
        return false;
    }
    if (provider_.options_ & poPropogateChanges) {
        auto values = delta.valuesSet();
        if (!values.isEmpty()) {
            result.applied.append(data::AppliedRecord{path, values});
        }
    }
    return true;
}

void DataSetProvider::Batch::finish(const BatchHandler& handler) {
    try {
        handler(&provider_);
    } catch (const Error& error) {
        refused = true;
        ++result.errorCount;
        result.errors.append(data::FailedRecord{{}, error.message(), error.code()});
    }
}

QString DataSetProvider::Batch::quoted(const QString& name) const {
    if (provider_.options_ & poUseQuoteChar) {
        QString inner = name;
        inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
        return QLatin1Char('"') + inner + QLatin1Char('"');
    }
    return name;
}

db::Statement& DataSetProvider::Batch::statement(const QString& sql, bool listed) {
    auto& kept = provider_.statements_;
    auto found = kept.find(sql);
    if (found == kept.end()) {
        found = kept.emplace(sql, std::make_unique<db::Statement>(*provider_.dataset_->connection(),
                                                                  sql))
                    .first;
    }
    if (listed && used_.insert(sql).second) {
        provider_.lastStatements_.append(sql);
    }
    return *found->second;
}

void DataSetProvider::Batch::write(const Level& level, const DeltaDataSet& delta, UpdateKind kind) {
    auto valueOf = [&](int field, bool old) {
        int index = level.deltaIndex[field];
        if (index < 0) {
            return Variant::null();
        }
        return old ? delta.oldValue(index) : delta.newValue(index);
    };
    // The WHERE that locates the record by its old values: the key fields in
    // key-only mode, with the fields the change writes in where-changed mode,
    // the fields marked for it otherwise.
    auto inWhere = [&](int f) {
        const FieldDef& field = level.fields[f];
        const bool key = (field.flags & data::pfInKey) != 0;
        switch (provider_.updateMode_) {
        case UpdateMode::WhereKeyOnly:
            return key;
        case UpdateMode::WhereChanged:
            return key || (kind == UpdateKind::Modify && (field.flags & data::pfInUpdate) != 0 &&
                           !valueOf(f, false).isEmpty());
        case UpdateMode::WhereAll:
            break;
        }
        return (field.flags & (data::pfInWhere | data::pfInKey)) != 0;
    };
    auto addWhere = [&](QString& sql, VariantList& values) {
        QStringList terms;
        for (int f = 0; f < level.fields.size(); ++f) {
            const FieldDef& field = level.fields[f];
            if (!inWhere(f)) {
                continue;
            }
            Variant old = valueOf(f, true);
            if (old.isBlank()) {
                terms.append(quoted(field.name) + QStringLiteral(" IS NULL"));
            } else {
                terms.append(quoted(field.name) + QStringLiteral(" = ?"));
                values.append(old);
            }
        }
        if (terms.isEmpty()) {
            throw Error(QStringLiteral("%1: nenhum campo chave localiza o registro de %2")
                            .arg(provider_.name(), level.table));
        }
        sql += QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
    };

    QString sql;
    VariantList values;
    switch (kind) {
    case UpdateKind::Insert: {
        QStringList names;
        QStringList marks;
        for (int f = 0; f < level.fields.size(); ++f) {
            if (level.fields[f].flags & data::pfInUpdate) {
                names.append(quoted(level.fields[f].name));
                marks.append(QStringLiteral("?"));
                Variant value = valueOf(f, false);
                values.append(value.isEmpty() ? Variant::null() : value);
            }
        }
        if (names.isEmpty()) {
            throw Error(QStringLiteral("%1: nenhum campo a gravar em %2")
                            .arg(provider_.name(), level.table));
        }
        sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(quoted(level.table), names.join(QStringLiteral(", ")),
                       marks.join(QStringLiteral(", ")));
        break;
    }
    case UpdateKind::Modify: {
        QStringList sets;
        for (int f = 0; f < level.fields.size(); ++f) {
            if (!(level.fields[f].flags & data::pfInUpdate)) {
                continue;
            }
            Variant value = valueOf(f, false);
            if (!value.isEmpty()) {
                sets.append(quoted(level.fields[f].name) + QStringLiteral(" = ?"));
                values.append(value);
            }
        }
        if (sets.isEmpty()) {
            return; // only joined fields changed: nothing to write
        }
        sql = QStringLiteral("UPDATE %1 SET %2")
                  .arg(quoted(level.table), sets.join(QStringLiteral(", ")));
        addWhere(sql, values);
        break;
    }
    case UpdateKind::Delete:
        sql = QStringLiteral("DELETE FROM %1").arg(quoted(level.table));
        addWhere(sql, values);
        break;
    case UpdateKind::Unmodified:
        return;
    }
    // An insert that fails throws; an update or a deletion that finds its
    // record no longer as it was read touches no row.
    if (kind == UpdateKind::Insert) {
        statement(sql).run(values);
    } else if (statement(sql).execute(values) == 0) {
        throw Error(provider_.recordChangedMessage_);
    }
}

data::ApplyResult DataSetProvider::applyUpdates(const data::Delta& delta, int maxErrors) {
    Variant none;
    return applyUpdates(delta, maxErrors, none);
}

data::ApplyResult DataSetProvider::applyUpdates(const data::Delta& delta, int maxErrors,
                                                Variant& ownerData) {
    ApplyBatch state(*this, maxErrors, ownerData);
    applying_ = &state;
    auto forget = qScopeGuard([this] {
        applying_ = nullptr;
        noOwnerData_ = Variant();
    });
    lastStatements_.clear();
    db::Connection* connection = dataset_->connection();
    if (!connection) {
        throw Error(QStringLiteral("%1: nenhuma conexão foi definida").arg(name_));
    }
    if (statements_.size() > StatementsKept || statementsOn_ != connection) {
        statements_.clear();
        if (statementsOn_ != connection) {
            ledger_.reset();
        }
        statementsOn_ = connection;
    }
    const Variant identityOption = data::optionOf(ownerData, data::BatchOption);
    const QString identity =
        identityOption.type() == Variant::Type::String ? identityOption.toString() : QString();
    if (!identityOption.isBlank() && identity.isEmpty()) {
        throw Error(QStringLiteral("%1: a opção %2 é um texto").arg(name_, data::BatchOption));
    }
    // The batch runs in the transaction active on the connection, or in one
    // of its own that the guard rolls back on every path it does not commit.
    // A record that fails is undone alone, to its savepoint, unless the
    // batch's own transaction is rolled back at once on it.
    const bool ownTransaction = !connection->inTransaction();
    Batch batch(*this, state, maxErrors != 0 || !ownTransaction);
    bool stored = false;
    const auto ended = qScopeGuard([&] {
        if (onBatchEnded_) {
            try {
                onBatchEnded_(this, stored);
            } catch (...) {
                // Nobody is left to tell: the batch's own answer stands.
            }
        }
    });
    if (delta.changes.isEmpty()) {
        return batch.result;
    }
    Level level = batch.levelOf(*dataset_, delta.fields);

    std::optional<db::TransactionGuard> transaction;
    if (ownTransaction) {
        transaction.emplace(*connection,
                            db::TransactionDesc{ApplyTransactionId, db::Isolation::ReadCommitted});
    }
    if (!identity.isEmpty()) {
        if (!ledger_) {
            ledger_ = std::make_unique<BatchLedger>(*connection, ledgerDays_);
        }
        const QByteArray digest =
            QCryptographicHash::hash(delta.encode(), QCryptographicHash::Sha256);
        if (std::optional<data::ApplyResult> stored = ledger_->claim(identity, name_, digest)) {
            // Stored before: nothing of this one is applied; the guard ends
            // the transaction, which holds nothing.
            data::setOption(ownerData, data::ReplayOption, true);
            return *stored;
        }
    }
    if (beforeApplyUpdates_) {
        beforeApplyUpdates_(this);
    }
    batch.walk(level, delta.changes, {});
    if (onUpdatesWritten_ && !batch.refused &&
        (maxErrors < 0 || batch.result.errorCount <= maxErrors)) {
        batch.finish(onUpdatesWritten_);
    }
    const bool keep = !batch.refused && (maxErrors < 0 || batch.result.errorCount <= maxErrors);
    if (keep && !identity.isEmpty()) {
        ledger_->record(identity, batch.result);
    }
    if (transaction) {
        if (keep) {
            bool committed = false;
            try {
                transaction->commit();
                committed = true;
                stored = true;
            } catch (const Error& error) {
                // A commit that fails (a deferred check, a lost link) stores
                // nothing; the guard rolls back what is left.
                batch.result.errorCount = std::max(batch.result.errorCount, 1);
                batch.result.errors.append(data::FailedRecord{{}, error.message(), error.code()});
                batch.result.applied.clear();
            }
            if (committed && afterCommit_) {
                try {
                    afterCommit_(this);
                } catch (const Error&) {
                    // What is stored stays stored.
                }
            }
        } else {
            transaction.reset();
        }
    } else {
        // The caller's transaction: stored as far as this batch goes.
        stored = keep;
    }
    if (!keep) {
        // Nothing was stored: no value set by a handler stands.
        batch.result.applied.clear();
    } else if (!identity.isEmpty() && transaction) {
        ledger_->forgetOldOnes();
    }
    return batch.result;
}

} // namespace folio::provider
