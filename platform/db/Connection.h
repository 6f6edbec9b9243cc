#pragma once

#include "platform/db/FbRef.h"

#include <QString>

#include <utility>
#include <vector>

namespace Firebird {
class IAttachment;
class ITransaction;
} // namespace Firebird

namespace folio::db {

// What a connection needs to reach its database. The password is kept here
// only to be handed to Firebird; nothing in this layer logs or shows it.
struct ConnectionSettings {
    QString database = QStringLiteral("BIBLIOTECA"); // alias, path, or host:alias
    QString userName = QStringLiteral("sysdba");
    QString password;
    QString roleName;
    QString charSet = QStringLiteral("WIN1252");
    int sqlDialect = 3;
    bool waitOnLocks = true;
    // How long, in seconds, a transaction that waits on locks waits for a row
    // that another transaction holds before the statement fails (with code
    // isc_lock_timeout and a message for the desk). 0 waits without end.
    int lockTimeout = 10;
    // Values set in the attachment's USER_SESSION context (name, value) right
    // after every attach, the reopening after a lost link included, before
    // anything else runs on it: what the database's triggers read of who the
    // attachment works for.
    std::vector<std::pair<QString, QString>> userSession;
};

enum class Isolation { ReadCommitted, Snapshot };

// Identifies one transaction on a connection, as a transaction descriptor does.
struct TransactionDesc {
    quint32 id = 0;
    Isolation isolation = Isolation::ReadCommitted;
};

// One attachment to a Firebird database, opened on first use. A failed open
// leaves it closed, so the next use tries again from the start.
//
// Several transactions may be active at once, each started and ended through
// its descriptor id. Statements run in the transaction started last that is
// still active; when none is, a statement runs in a short transaction of its
// own. Every transaction is read committed with record versions and waits on
// locks up to the settings' lock timeout (when the settings ask for waiting),
// unless its descriptor says snapshot.
//
// A lost link (the attachment deleted on the server, the server restarted, the
// network broken) is noticed by the call that meets it: that call fails with
// Firebird's message and the connection drops the attachment without another
// word to the server. Its transactions stay listed as lost, so that their
// owners learn it: a statement that would run in a lost transaction fails,
// committing one fails, rolling one back only ends it. The next use opens a new
// attachment; prepared statements notice it by the generation and prepare
// again.
//
// Not thread-safe: one thread at a time uses a connection and everything made
// on it (statements, cursors, datasets). Desks served side by side each need a
// connection of their own. Statements, cursors and datasets must not outlive
// their connection.
class Connection {
public:
    explicit Connection(ConnectionSettings settings = {});
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const ConnectionSettings& settings() const { return settings_; }
    // Takes effect at the next open; the connection must be closed.
    void setSettings(const ConnectionSettings& settings);
    // Overwrites the password of the settings once the attachment it opened
    // is open: a later open then goes without one. The connection keeps a
    // copy of its own of the password it is given, so the copies its caller
    // keeps stay as they are; copies taken of settings() share it.
    void forgetPassword();

    bool isOpen() const;
    // Opens the attachment if it is not open; throws folio::Error on failure.
    // The first attachment of this process to a database opens alone; others
    // to it wait until it is open (Firebird holds those that race its opening
    // of a database for a second). Safe from several threads on their own
    // connections.
    void open();
    // Rolls back every active transaction and detaches. Every handle is let go
    // even when Firebird refuses (the first refusal is thrown afterwards).
    void close();

    // Starts a transaction under desc.id, opening the connection first if needed.
    // An id that is already active (or lost and not yet ended) is refused.
    void startTransaction(const TransactionDesc& desc);
    // A commit that fails leaves the transaction active, to be rolled back.
    void commit(const TransactionDesc& desc);
    void rollback(const TransactionDesc& desc);
    bool inTransaction() const;
    bool isActive(quint32 id) const;
    int activeTransactionCount() const;

    // For the statements of this layer.
    Firebird::IAttachment* attachment(); // opens first if needed; the connection keeps it
    // The transaction statements run in, nullptr when none is active; throws
    // when the newest active one was lost with its link. The connection keeps it.
    Firebird::ITransaction* currentTransaction() const;
    // Starts a short transaction that is not registered under an id; the
    // caller owns it.
    fb::Ref<Firebird::ITransaction> startImplicitTransaction();
    // Changes at every open and close, so that prepared statements of an
    // earlier attachment are never used on a new one.
    quint64 generation() const { return generation_; }
    // Forgets the attachment after its link was lost, with reason (Firebird's
    // message) kept for the transactions that were active on it.
    void dropLink(const QString& reason);

    // Creates the database named by settings (default character set given by
    // defaultCharSet) and leaves it closed. Throws on failure. Scratch
    // databases of tests may turn forced writes off.
    static void createDatabase(const ConnectionSettings& settings,
                               const QString& defaultCharSet = QStringLiteral("WIN1252"),
                               bool forcedWrites = true);
    // Drops the database of this connection, which must be able to open it.
    void dropDatabase();

private:
    struct Active;
    Active* find(quint32 id);
    const Active* find(quint32 id) const;
    void remove(const Active* active);
    QByteArray transactionParameters(Isolation isolation) const;
    fb::Ref<Firebird::ITransaction> begin(Isolation isolation);

    ConnectionSettings settings_;
    fb::Ref<Firebird::IAttachment> attachment_;
    std::vector<Active> active_; // in the order they were started
    quint64 generation_ = 0;
    // The database this open attachment is counted under (see open()).
    QString countedAs_;
    void forgetAttachment();
};

// Ends the transaction desc on every path: rolled back when the guard dies
// while the transaction is still active. A failure of that rollback is let
// go, so that it never hides the error that left the transaction behind.
class TransactionGuard {
public:
    // Starts the transaction; throws (and ends nothing) when it cannot start.
    TransactionGuard(Connection& connection, const TransactionDesc& desc);
    ~TransactionGuard();
    TransactionGuard(const TransactionGuard&) = delete;
    TransactionGuard& operator=(const TransactionGuard&) = delete;

    // Throws when the commit fails; the transaction is then rolled back by
    // the guard at the latest.
    void commit();
    void rollback();

private:
    Connection& connection_;
    TransactionDesc desc_;
};

} // namespace folio::db
