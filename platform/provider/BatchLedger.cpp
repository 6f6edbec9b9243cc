/*
 * Decides whether a batch is new or a resend by trying to insert its identity row: a successful
 * insert means new, while a duplicate key leads to an ownership check and then to the stored
 * answer. The answer is kept as base64 text cut into numbered rows, which are joined again before
 * decoding. The SQL for claiming and recording is prepared on first use and kept in members, while
 * removal of old identities prepares its own each time.
 */
#include "platform/provider/BatchLedger.h"

#include "platform/variant/Error.h"

#include <algorithm>

namespace folio::provider {

namespace {

// Firebird's code for a row whose primary key another row has already.
constexpr qint64 DuplicateKey = 335544665; // isc_unique_key_violation
constexpr int PartSize = 8000;             // characters of one answer row (DADOS)
// The ledger's own transaction for forgetting: never one of a batch or a fetch.
constexpr quint32 ForgetTransactionId = 7;

} // namespace

// Out-of-range ages are pulled in, not refused: -5 becomes 0 and 50000 becomes 36500.
BatchLedger::BatchLedger(db::Connection& connection, int days)
    : connection_(connection), days_(std::clamp(days, 0, LongestDays)) {}

BatchLedger::~BatchLedger() = default;

// sql counts only on the first call for a given kept; later calls reuse what was prepared, so each
// member must be given one fixed text.
db::Statement& BatchLedger::statement(std::unique_ptr<db::Statement>& kept, const QString& sql) {
    if (!kept) {
        kept = std::make_unique<db::Statement>(connection_, sql);
    }
    return *kept;
}

std::optional<data::ApplyResult>
BatchLedger::claim(const QString& identity, const QString& provider, const QByteArray& digest) {
    if (identity.isEmpty() || identity.size() > LongestIdentity) {
        throw Error(QStringLiteral("A identidade do lote (LOTE) tem de 1 a %1 caracteres: \"%2\"")
                        .arg(LongestIdentity)
                        .arg(identity.left(LongestIdentity)));
    }
    for (QChar c : identity) {
        // 0x21 to 0x7e is printable ASCII, which leaves out the space (0x20) and DEL (0x7f).
        if (c.unicode() < 0x21 || c.unicode() > 0x7e) {
            throw Error(QStringLiteral("A identidade do lote (LOTE) tem só letras, algarismos e "
                                       "sinais ASCII, sem espaços: \"%1\"")
                            .arg(identity));
        }
    }
    try {
        // DONO and RESUMO must be built here just as the ownership query below compares them, or a
        // genuine resend would be refused.
        statement(insert_,
                  QStringLiteral("INSERT INTO FOLIO_LOTE (LOTE, PROVEDOR, DONO, RESUMO) VALUES "
                                 "(?, ?, COALESCE(RDB$GET_CONTEXT('USER_SESSION', "
                                 "'FOLIO_USUARIO'), CURRENT_USER), ?)"))
            .execute({identity, provider, QString::fromLatin1(digest.toHex())});
        // No value tells the caller to go on and apply the batch.
        return std::nullopt;
    } catch (const Error& error) {
        if (error.code() != DuplicateKey) {
            throw;
        }
    }
    // Stored already: only by this same batch may it be answered.
    std::unique_ptr<db::Cursor> owner =
        statement(owner_,
                  QStringLiteral("SELECT COUNT(*) FROM FOLIO_LOTE WHERE LOTE = ? AND PROVEDOR = ? "
                                 "AND DONO = COALESCE(RDB$GET_CONTEXT('USER_SESSION', "
                                 "'FOLIO_USUARIO'), CURRENT_USER) AND RESUMO = ?"))
            .open({identity, provider, QString::fromLatin1(digest.toHex())});
    VariantList found;
    // COUNT(*) gives a row even when nothing matches, so the number decides, not the fetch alone.
    const bool same = owner->fetch(found) && found.value(0).toInt64() > 0;
    owner->close();
    if (!same) {
        throw Error(QStringLiteral("A identidade de lote (LOTE) \"%1\" já foi usada por outro "
                                   "salvamento: nada deste foi gravado. Salve de novo.")
                        .arg(identity));
    }
    // Stored already (the failed insert changed nothing): its answer, in order.
    std::unique_ptr<db::Cursor> parts =
        statement(read_, QStringLiteral("SELECT DADOS FROM FOLIO_LOTE_RESPOSTA WHERE LOTE = ? "
                                        "ORDER BY PARTE"))
            .open({identity});
    QByteArray encoded;
    VariantList row;
    while (parts->fetch(row)) {
        encoded += row.value(0).toString().toLatin1();
    }
    parts->close();
    return data::ApplyResult::decode(QByteArray::fromBase64(encoded));
}

void BatchLedger::record(const QString& identity, const data::ApplyResult& result) {
    const QString encoded = QString::fromLatin1(result.encode().toBase64());
    db::Statement& insert = statement(
        insertPart_,
        QStringLiteral("INSERT INTO FOLIO_LOTE_RESPOSTA (LOTE, PARTE, DADOS) VALUES (?, ?, ?)"));
    // 20000 characters become parts 0, 1 and 2 of 8000, 8000 and 4000; claim reads them back by
    // PARTE.
    for (qsizetype at = 0, part = 0; at < encoded.size(); at += PartSize, ++part) {
        insert.execute({identity, int(part), encoded.mid(at, PartSize)});
    }
}

int BatchLedger::forget(int days) {
    try {
        db::TransactionGuard transaction(
            connection_, db::TransactionDesc{ForgetTransactionId, db::Isolation::ReadCommitted});
        // days is a whole number of ours, never text from outside.
        db::Statement remove(
            connection_, QStringLiteral("DELETE FROM FOLIO_LOTE WHERE GRAVADO < DATEADD(DAY, %1, "
                                        "CURRENT_TIMESTAMP)")
                             .arg(-days));
        const qint64 removed = remove.execute({});
        transaction.commit();
        return int(removed);
    } catch (const Error&) {
        // 0 therefore means either nothing old enough or a failed removal.
        return 0;
    }
}

void BatchLedger::forgetOldOnes() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The first call finds lastForget_ invalid and goes on; after that, 3599 seconds is too soon
    // and 3600 is enough.
    if (lastForget_.isValid() && lastForget_.secsTo(now) < 3600) {
        return;
    }
    // Set before the removal, so a failed one also waits an hour before the next try.
    lastForget_ = now;
    forget(days_);
}

} // namespace folio::provider
