#pragma once

#include <QString>

namespace folio::db {

class SqlDataset;

// Ties detail datasets to a master, as a data source between two SQL
// datasets does: a detail linked to it takes each of its parameters from the
// master's current row, from the field of the same name.
class MasterLink {
public:
    explicit MasterLink(SqlDataset* master = nullptr, QString name = {})
        : master_(master), name_(std::move(name)) {}
    SqlDataset* master() const { return master_; }
    const QString& name() const { return name_; }

private:
    SqlDataset* master_;
    QString name_;
};

} // namespace folio::db
