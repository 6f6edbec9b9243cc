/*
 * Runs one SQL text with named parameters and walks through its rows. Setting the text derives the
 * parameters; the Statement is built at first use and kept until the text or the connection
 * changes. open() gathers one value per marker, from the master's current row or from the
 * dataset's own parameters, and maps the result's columns to fields; next() then fills the current
 * row through that map. Master and details hold plain pointers to each other, which setMasterLink
 * and the destructor keep in step.
 */
#include "platform/db/SqlDataset.h"

#include "platform/variant/Error.h"

namespace folio::db {

SqlDataset::SqlDataset(Connection* connection, QString name)
    : connection_(connection), name_(std::move(name)) {}

// Leaves its master's list and clears the pointers its details hold to it, so that neither side is
// left with a dangling one.
SqlDataset::~SqlDataset() {
    setMasterLink(nullptr);
    for (SqlDataset* detail : details_) {
        detail->master_ = nullptr;
        detail->masterLink_ = nullptr;
    }
    try {
        close();
    } catch (const Error&) {
        // Nothing is left to report a failing close to.
    }
}

void SqlDataset::setConnection(Connection* connection) {
    // The cursor and the statement belong to the old connection, so both go before the pointer
    // changes. The parameters and their values stay.
    close();
    statement_.reset();
    connection_ = connection;
}

void SqlDataset::setMasterLink(MasterLink* link) {
    // The old master's list is left first, so a dataset stands in one list at a time; linking
    // again to the same master moves it to the end.
    if (master_) {
        master_->details_.removeAll(this);
    }
    masterLink_ = link;
    master_ = link ? link->master() : nullptr;
    if (master_) {
        master_->details_.append(this);
    }
}

QStringList SqlDataset::linkedParameters() const {
    QStringList names;
    if (!master_) {
        return names;
    }
    // A closed master is judged by its declared fields, so the links can be asked for before it
    // has been opened.
    const data::FieldDefs& masterFields =
        master_->isOpen() ? master_->fields() : master_->declaredFields();
    for (const data::Param& param : params_) {
        if (data::indexOfField(masterFields, param.name) >= 0) {
            names.append(param.name);
        }
    }
    return names;
}

void SqlDataset::setCommandText(const QString& sql) {
    close();
    statement_.reset();
    commandText_ = sql;
    parameterNames_.clear();
    convertNamedParameters(sql, &parameterNames_);
    params_.clear();
    // A name used twice gets one parameter but keeps both places in parameterNames_: ":ID" and
    // ":id" give two markers and the single parameter "ID". Integer is just the starting type;
    // parameterValues does not look at it.
    for (const QString& name : parameterNames_) {
        if (!findParam(name)) {
            params_.append(
                data::Param{name, data::FieldType::Integer, data::ParamType::Input, Variant()});
        }
    }
}

// The pointer leads into params_, so it must not be kept across a setCommandText, which rebuilds
// that list.
data::Param* SqlDataset::findParam(const QString& name) {
    for (data::Param& param : params_) {
        if (param.name.compare(name, Qt::CaseInsensitive) == 0) {
            return &param;
        }
    }
    return nullptr;
}

data::Param& SqlDataset::paramByName(const QString& name) {
    data::Param* param = findParam(name);
    if (!param) {
        throw Error(QStringLiteral("%1: o parâmetro '%2' não existe").arg(name_, name));
    }
    return *param;
}

Statement& SqlDataset::statement() {
    if (!connection_) {
        throw Error(QStringLiteral("%1: nenhuma conexão foi definida").arg(name_));
    }
    if (commandText_.trimmed().isEmpty()) {
        throw Error(QStringLiteral("%1: nenhuma instrução SQL foi definida").arg(name_));
    }
    if (!statement_) {
        statement_ = std::make_unique<Statement>(*connection_,
                                                 convertNamedParameters(commandText_, nullptr));
    }
    return *statement_;
}

VariantList SqlDataset::parameterValues() const {
    VariantList values;
    values.reserve(parameterNames_.size());
    const SqlDataset* master = master_;
    for (const QString& name : parameterNames_) {
        // A field of the master wins over a value set on the parameter of the same name. When the
        // master stands on no row, its value is Empty and the parameter's own value is still not
        // used.
        if (master && master->fieldIndex(name) >= 0) {
            values.append(master->value(name));
            continue;
        }
        Variant value;
        for (const data::Param& param : params_) {
            if (param.name.compare(name, Qt::CaseInsensitive) == 0) {
                value = param.value;
                break;
            }
        }
        values.append(value);
    }
    return values;
}

void SqlDataset::open() {
    // Opening an open dataset does nothing, so changed parameters take effect only after a
    // close().
    if (isOpen()) {
        return;
    }
    Statement& stmt = statement();
    // The cursor stays local until the fields are matched. If a declared field is missing, the
    // throw destroys it and the dataset remains closed.
    std::unique_ptr<Cursor> cursor = stmt.open(parameterValues());
    const QList<Column>& columns = cursor->columns();

    fields_.clear();
    columnOfField_.clear();
    if (declared_.isEmpty()) {
        for (int i = 0; i < columns.size(); ++i) {
            fields_.append(columns[i].def);
            columnOfField_.append(i);
        }
    } else {
        for (const data::FieldDef& field : declared_) {
            if (field.isNested()) {
                continue;
            }
            int found = -1;
            for (int i = 0; i < columns.size(); ++i) {
                if (columns[i].def.name.compare(field.name, Qt::CaseInsensitive) == 0) {
                    found = i;
                    break;
                }
            }
            if (found < 0) {
                throw Error(QStringLiteral("%1: o campo '%2' não existe").arg(name_, field.name));
            }
            fields_.append(field);
            // With columns A, B, C and declared fields C, A the map becomes 2, 0.
            columnOfField_.append(found);
        }
    }
    row_.clear();
    cursor_ = std::move(cursor);
}

void SqlDataset::close() {
    row_.clear();
    if (cursor_) {
        // Moved out first, so that the dataset counts as closed even if closing the cursor throws.
        std::unique_ptr<Cursor> cursor = std::move(cursor_);
        cursor->close();
    }
}

int SqlDataset::fieldIndex(const QString& name) const {
    return data::indexOfField(fields_, name);
}

bool SqlDataset::next() {
    if (!cursor_) {
        throw Error(
            QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(name_));
    }
    if (!cursor_->fetch(fetched_)) {
        // The end of the rows clears the current row but leaves the dataset open; close() is still
        // needed to end the cursor's work.
        row_.clear();
        return false;
    }
    if (declared_.isEmpty()) {
        // Here row_ shares its list with fetched_, and the next fetch then starts a new list. With
        // declared fields the values are copied one by one, and fetched_ can be refilled in place.
        row_ = fetched_;
    } else {
        row_.resize(columnOfField_.size());
        for (int i = 0; i < columnOfField_.size(); ++i) {
            row_[i] = fetched_[columnOfField_[i]];
        }
    }
    return true;
}

Variant SqlDataset::value(const QString& name) const {
    int index = fieldIndex(name);
    // The size is checked too, because the fields are known before the first next() and after the
    // last row, while row_ is empty then.
    if (index < 0 || index >= row_.size()) {
        return {};
    }
    return row_[index];
}

qint64 SqlDataset::execSql() {
    // An open cursor on the same statement is closed before the statement runs again.
    close();
    return statement().execute(parameterValues());
}

void SqlDataset::runSql() {
    close();
    statement().run(parameterValues());
}

} // namespace folio::db
