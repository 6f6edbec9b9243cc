#pragma once

#include "platform/ui/DataSource.h"

#include <QLabel>
#include <QPointer>

namespace folio::ui {

// A label that shows the display text of one field of its data source's
// current record; empty while the source is not active.
class DBText : public QLabel {
    Q_OBJECT
public:
    explicit DBText(QWidget* parent = nullptr);

    void setDataSource(DataSource* source);
    DataSource* dataSource() const { return source_; }
    void setDataField(const QString& fieldName);
    const QString& dataField() const { return fieldName_; }

private:
    void showField();

    QPointer<DataSource> source_;
    QString fieldName_;
};

} // namespace folio::ui
