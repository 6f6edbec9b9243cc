#pragma once

#include "platform/ui/DataSource.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>

namespace folio::ui {

// A column of a data-aware grid: the field it shows (by column name), its
// title, and its width in pixels (-1: the default width of its field).
// What a keyGivenAtSave column shows on a row not saved yet.
inline constexpr const char* NewRowText = "(novo)";

struct GridColumn {
    QString fieldName;
    QString title;
    int width = -1;
    bool readOnly = false; // shown, never typed into
    // Shows NewRowText, not the value, on rows inserted here and not yet
    // applied: for a key the server gives at the save.
    bool keyGivenAtSave = false;
    bool operator==(const GridColumn&) const = default;
};

// The rows of a data source's dataset as a table for a grid: one row per
// visible record, one column per grid column (every data field, titled by
// its name, when no columns are set). Values are read in place, without
// moving the dataset; the row in edit or insert shows its pending values.
//
// The model follows the source's notifications: rows added or removed at the
// end when the count changes, every row repainted, a reset only when the
// implicit columns change.
class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataSetModel(QObject* parent = nullptr);

    void setDataSource(DataSource* source);
    DataSource* dataSource() const { return source_; }
    void setColumns(const QList<GridColumn>& columns);
    // The columns shown: those set, or the dataset's data fields.
    QList<GridColumn> columns() const { return shown_; }
    bool explicitColumns() const { return !columns_.isEmpty(); }

    // The dataset's field of a column; nullptr when the source is not active
    // or the dataset has no such field.
    clientdataset::Field* field(int column) const;
    // The row of the dataset's current record; -1 when there is none.
    int currentRow() const;

    // Puts text into the field of a cell of the current row; throws when the
    // field refuses it. Does nothing for another row, or when the dataset is
    // not in edit or insert.
    void writeCell(const QModelIndex& index, const QString& text);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // writeCell for Qt's views. A text the field refuses is not stored and
    // answers false; the model shows nothing itself: the view that commits
    // reports the error (DBGrid through writeCell and the default error box).
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

Q_SIGNALS:
    // The columns were set or the implicit ones changed.
    void columnsChanged();

private:
    void follow();
    void followRecord(const clientdataset::Field* field);
    QList<GridColumn> implicitColumns() const;

    QPointer<DataSource> source_;
    QList<GridColumn> columns_;
    QList<GridColumn> shown_;
    int rows_ = 0;
};

} // namespace folio::ui
