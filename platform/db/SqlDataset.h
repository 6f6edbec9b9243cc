#pragma once

#include "platform/data/DataPacket.h"
#include "platform/data/Params.h"
#include "platform/db/MasterLink.h"
#include "platform/db/Statement.h"

#include <QString>

#include <memory>

namespace folio::db {

// An SQL statement on a connection with named parameters (":NAME") and,
// optionally, declared fields. Opening it runs the statement; next() moves
// through the rows one at a time.
//
// With declared fields the rows hold exactly those fields, matched to the
// statement's columns by name (a declared field that the statement does not
// return is an error); without them the rows hold every column.
class SqlDataset {
public:
    explicit SqlDataset(Connection* connection = nullptr, QString name = {});
    ~SqlDataset();
    SqlDataset(const SqlDataset&) = delete;
    SqlDataset& operator=(const SqlDataset&) = delete;

    const QString& name() const { return name_; }
    Connection* connection() const { return connection_; }
    void setConnection(Connection* connection);

    // Closes the dataset; the parameters are those of the new text, without values.
    void setCommandText(const QString& sql);
    const QString& commandText() const { return commandText_; }

    data::Params& params() { return params_; }
    const data::Params& params() const { return params_; }
    data::Param* findParam(const QString& name);
    // Throws when there is no such parameter.
    data::Param& paramByName(const QString& name);

    void setDeclaredFields(const data::FieldDefs& fields) { declared_ = fields; }
    const data::FieldDefs& declaredFields() const { return declared_; }

    // Makes this a detail of link's master, which then lists it among its
    // details; nullptr unlinks it.
    void setMasterLink(MasterLink* link);
    MasterLink* masterLink() const { return masterLink_; }
    SqlDataset* master() const { return master_; }
    // The datasets linked to this one as their master, in the order linked.
    const QList<SqlDataset*>& details() const { return details_; }
    // The names of the parameters that take their values from the master.
    QStringList linkedParameters() const;

    // Runs the statement. Fails with a clear error when there is no statement.
    void open();
    void close();
    bool isOpen() const { return cursor_ != nullptr; }

    // The fields of the open result.
    const data::FieldDefs& fields() const { return fields_; }
    int fieldIndex(const QString& name) const;
    // Moves to the next row; false at the end.
    bool next();
    const VariantList& currentRow() const { return row_; }
    // The value of field name in the current row (Empty when there is none).
    Variant value(const QString& name) const;

    // Runs a statement that returns no rows; answers the rows affected.
    qint64 execSql();
    // The same without asking the engine how many rows it touched (a call
    // of its own to the engine), for a statement whose count nobody reads.
    void runSql();

private:
    Statement& statement();
    VariantList parameterValues() const;

    Connection* connection_;
    QString name_;
    QString commandText_;
    QStringList parameterNames_; // one per marker, in order
    data::Params params_;        // one per distinct name
    data::FieldDefs declared_;
    MasterLink* masterLink_ = nullptr;
    SqlDataset* master_ = nullptr;
    QList<SqlDataset*> details_;

    std::unique_ptr<Statement> statement_;
    std::unique_ptr<Cursor> cursor_;
    data::FieldDefs fields_;
    QList<int> columnOfField_;
    VariantList fetched_;
    VariantList row_;
};

} // namespace folio::db
