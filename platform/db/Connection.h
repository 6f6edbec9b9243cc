#pragma once

#include <QList>
#include <QString>

#include <memory>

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
// locks (when the settings ask for it), unless its descriptor says snapshot.
//
// Not thread-safe: one thread uses a connection, as the server's main thread does.
class Connection {
public:
    explicit Connection(ConnectionSettings settings = {});
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const ConnectionSettings& settings() const { return settings_; }
    // Takes effect at the next open; the connection must be closed.
    void setSettings(const ConnectionSettings& settings);

    bool isOpen() const;
    // Opens the attachment if it is not open; throws folio::Error on failure.
    void open();
    // Rolls back every active transaction and detaches.
    void close();

    // Starts a transaction under desc.id, opening the connection first if needed.
    // An id that is already active is refused.
    void startTransaction(const TransactionDesc& desc);
    void commit(const TransactionDesc& desc);
    void rollback(const TransactionDesc& desc);
    bool inTransaction() const;
    bool isActive(quint32 id) const;
    int activeTransactionCount() const;

    // For the statements of this layer.
    Firebird::IAttachment* attachment();                // opens first if needed
    Firebird::ITransaction* currentTransaction() const; // nullptr when none is active
    // Starts a short transaction that is not registered under an id.
    Firebird::ITransaction* startImplicitTransaction();
    // Changes at every open and close, so that prepared statements of an
    // earlier attachment are never used on a new one.
    quint64 generation() const { return generation_; }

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
    Active* find(quint32 id) const;
    QByteArray transactionParameters(Isolation isolation) const;

    ConnectionSettings settings_;
    Firebird::IAttachment* attachment_ = nullptr;
    QList<std::shared_ptr<Active>> active_; // in the order they were started
    quint64 generation_ = 0;
};

// Ends the transaction desc on every path: rolled back when the guard dies
// while the transaction is still active.
class TransactionGuard {
public:
    TransactionGuard(Connection& connection, const TransactionDesc& desc);
    ~TransactionGuard();
    TransactionGuard(const TransactionGuard&) = delete;
    TransactionGuard& operator=(const TransactionGuard&) = delete;

    void commit();
    void rollback();

private:
    Connection& connection_;
    TransactionDesc desc_;
};

} // namespace folio::db
