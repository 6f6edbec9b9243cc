#pragma once

#include "platform/data/Delta.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

namespace folio::provider {

// The record of the batches a provider has stored, by the identity the client
// gave each one (the save's option LOTE), with the answer it was given: a
// batch sent again after its answer was lost is answered from here instead of
// being applied a second time. It lives in the tables FOLIO_LOTE and
// FOLIO_LOTE_RESPOSTA of the database (migration 010-lotes).
//
// claim and record run in the batch's transaction, so an identity is stored
// exactly when the batch is. claim writes the identity's row before the batch's
// first record: a second server that gets the same identity at the same time
// waits on that row's primary key and, once the first commits, finds the batch
// stored (or, when the first rolled back, takes the identity itself).
//
// Not thread-safe: one thread uses it, with the connection it was made on.
class BatchLedger {
public:
    // Identities are kept days days (DefaultDays unless its caller says).
    explicit BatchLedger(db::Connection& connection, int days = DefaultDays);
    ~BatchLedger();
    BatchLedger(const BatchLedger&) = delete;
    BatchLedger& operator=(const BatchLedger&) = delete;

    // The longest identity taken; a longer (or an empty) one is refused.
    static constexpr int LongestIdentity = 64;
    // How long identities are kept, in days, unless the caller says; and
    // the longest it may say.
    static constexpr int DefaultDays = 7;
    static constexpr int LongestDays = 36500;

    // Inside the batch's transaction: takes identity for this batch, or
    // answers the result stored for it when a batch of that identity was
    // stored already. An identity is bound to the batch that took it: the
    // provider that stored it, whom the attachment works for (its
    // USER_SESSION FOLIO_USUARIO, else its user) and digest, the change
    // log's; a batch sent under an identity another one took is refused,
    // never answered with that one's result. Throws folio::Error for an
    // identity it refuses or a database failure.
    std::optional<data::ApplyResult> claim(const QString& identity, const QString& provider = {},
                                           const QByteArray& digest = {});
    // Inside the same transaction, once the batch is written: the answer the
    // batch of identity (claimed before) gets, stored with it.
    void record(const QString& identity, const data::ApplyResult& result);

    // Removes, in a transaction of its own, the identities stored more than
    // days ago; answers how many. A failure (another server removing the same
    // rows) is let go: the next removal takes them.
    int forget(int days);
    // forget(the days it was made with), at most once an hour for this
    // ledger; meant to run after a batch was committed. Never throws.
    void forgetOldOnes();

private:
    db::Statement& statement(std::unique_ptr<db::Statement>& kept, const QString& sql);

    db::Connection& connection_;
    std::unique_ptr<db::Statement> insert_, owner_, read_, insertPart_;
    QDateTime lastForget_;
    int days_;
};

} // namespace folio::provider
