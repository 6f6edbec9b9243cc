#pragma once

#include "platform/data/DataPacket.h"
#include "platform/db/Connection.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace folio::db {

// A column of a statement's result as this layer reads it.
struct Column {
    data::FieldDef def; // name (the column's alias), type, size, required = NOT NULL
    unsigned sqlType = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
    unsigned length = 0; // bytes
};

class Cursor;

// A statement prepared on a connection's attachment, with '?' markers for its
// parameters. Values are always bound, never spliced into the text. It is
// prepared on first use and again after the connection was reopened (also
// after a lost link), never used on an attachment it was not prepared on.
//
// Runs in the connection's current transaction, or in a short one of its own
// when none is active (committed when the work is done, rolled back when it
// fails).
class Statement {
public:
    Statement(Connection& connection, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    const QString& sql() const { return sql_; }

    // Prepares now (also done by the calls below); throws on a bad statement.
    void prepare();
    bool isSelect();
    int parameterCount();
    // The result's columns; empty for a statement that returns none.
    const QList<Column>& columns();

    // Executes a statement that returns no rows; answers the rows affected.
    qint64 execute(const VariantList& values);
    // The same without asking the engine how many rows it touched, for a
    // statement whose count nobody reads (an insert of one row): the count is
    // a call of its own to the engine.
    void run(const VariantList& values);
    // Opens the result of a select.
    std::unique_ptr<Cursor> open(const VariantList& values);

private:
    friend class Cursor;
    struct Prepared;
    Prepared& prepared();
    qint64 execute(const VariantList& values, bool countRows);

    Connection& connection_;
    QString sql_;
    std::shared_ptr<Prepared> prepared_; // shared with the cursors opened on it
};

// The rows of an open select. Fetches one row at a time; ends its own
// transaction, if it started one, when it is closed or destroyed. It keeps
// what it reads with, so it may outlive its Statement, not its Connection.
class Cursor {
public:
    ~Cursor();
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    const QList<Column>& columns() const { return columns_; }
    // Reads the next row into row (one value per column); false at the end.
    bool fetch(VariantList& row);
    void close();

private:
    friend class Statement;
    struct Handles;
    Cursor(QList<Column> columns, std::unique_ptr<Handles> handles);

    QList<Column> columns_;
    std::unique_ptr<Handles> handles_;
};

// Converts ":NAME" parameter markers outside literals and comments into '?'
// and answers the names in order of appearance.
QString convertNamedParameters(const QString& sql, QStringList* names);

} // namespace folio::db
