#pragma once

// Baselines written straight against Firebird's OO API, with none of our
// layers in between: what a careful program does to get the same work done.
// They run on an attachment that our own connection holds, so that both sides
// of a comparison share it.
//
// Every function turns a Firebird failure into folio::Error.

#include <QByteArray>

#include <memory>
#include <vector>

namespace Firebird {
class IAttachment;
class IMessageMetadata;
class IStatement;
class ITransaction;
} // namespace Firebird

namespace folio::bench::raw {

// The transaction our connection starts for a read committed descriptor:
// read/write, read committed with record versions, waiting on locks.
QByteArray readCommittedTpb();

// Starts a transaction, opens a cursor on sql (prepared by the same call, as
// ExecutarConsulta prepares its statement afresh each time) and fetches every
// row into the message buffer, where the values are left; closes the cursor,
// commits and answers the number of rows.
int fetchAllInTransaction(Firebird::IAttachment* attachment, const char* sql);

// A read committed transaction for a piece of raw work: committed by
// commit(), rolled back when it dies still active.
class Transaction {
public:
    explicit Transaction(Firebird::IAttachment* attachment);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    Firebird::ITransaction* get() const { return transaction_; }
    void commit();

private:
    Firebird::ITransaction* transaction_ = nullptr;
};

// A statement prepared once and run many times, with its input message
// filled in place: integers, text (of the connection's character set) and
// dates (days since 1858-11-17), each with its null flag.
class Prepared {
public:
    Prepared(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction,
             const char* sql);
    ~Prepared();
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;

    void setInt(unsigned index, int value);
    void setText(unsigned index, const char* text);
    void setDate(unsigned index, int firebirdDate);
    void setNull(unsigned index);

    // Executes a statement without a result; answers the rows affected.
    unsigned long long execute(Firebird::ITransaction* transaction);
    // Executes a singleton select whose first column is a BIGINT (a GEN_ID)
    // and answers that value.
    qint64 selectInt64(Firebird::ITransaction* transaction);
    // Opens the select and fetches every row into the output buffer, where
    // the values are left; answers the number of rows.
    int fetchAll(Firebird::ITransaction* transaction);
    // After fetchAll, the first column (a BIGINT) of the last row fetched.
    qint64 fetchedInt64() const;

private:
    Firebird::IStatement* statement_ = nullptr;
    Firebird::IMessageMetadata* input_ = nullptr;
    Firebird::IMessageMetadata* output_ = nullptr;
    std::vector<unsigned char> inBuffer_;
    std::vector<unsigned char> outBuffer_;
    std::vector<unsigned> offsets_, nullOffsets_, types_, lengths_;
    unsigned firstOutOffset_ = 0, firstOutNullOffset_ = 0;
};

// A key draw as a careful program makes it: its GEN_ID select prepared once,
// each draw in a short transaction of its own.
class KeyDraw {
public:
    // sql is a select of one BIGINT, such as "SELECT GEN_ID(GEN_IDLIVRO,1) FROM RDB$DATABASE".
    KeyDraw(Firebird::IAttachment* attachment, const char* sql);

    qint64 draw();

private:
    Firebird::IAttachment* attachment_;
    std::unique_ptr<Prepared> select_;
};

// A book open as the book provider makes it: its book and copy statements
// with the key as a parameter, prepared once, both read in one transaction.
class BookOpen {
public:
    explicit BookOpen(Firebird::IAttachment* attachment);

    // Reads book with its copies; fails unless it finds the book and copies of them.
    void open(int book, int copies);

private:
    Firebird::IAttachment* attachment_;
    std::unique_ptr<Prepared> book_, copies_;
};

// Prepares statements outside any piece of work being timed: a transaction
// to prepare them in, committed when the preparing is done.
std::unique_ptr<Prepared> prepareOnce(Firebird::IAttachment* attachment, const char* sql);

} // namespace folio::bench::raw
