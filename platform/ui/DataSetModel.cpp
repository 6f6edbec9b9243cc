/*
 * Feeds a Qt table view from a dataset without copying any values: a cell is read from the dataset
 * when the view asks for it. The model itself keeps just the column list in use and a row count,
 * which is the count the views were last told of, not necessarily the dataset's present one.
 * Signals from the data source lead to a full comparison with the dataset or to a refresh of the
 * current row, and these bring columns and count up to date. Edits go the other way, through one
 * write path that reaches the current record alone.
 */
#include "platform/ui/DataSetModel.h"

#include "platform/ui/FieldText.h"
#include "platform/variant/Error.h"

namespace folio::ui {

using clientdataset::Field;
using clientdataset::FieldKind;

DataSetModel::DataSetModel(QObject* parent) : QAbstractTableModel(parent) {}

void DataSetModel::setDataSource(DataSource* source) {
    if (source_) {
        // Without this, a replaced source would go on driving the model, and setting the same
        // source twice would run each slot twice per signal.
        disconnect(source_, nullptr, this, nullptr);
    }
    source_ = source;
    if (source_) {
        connect(source_, &DataSource::stateChanged, this, &DataSetModel::follow);
        connect(source_, &DataSource::dataSetChanged, this, &DataSetModel::follow);
        connect(source_, &DataSource::scrolled, this, &DataSetModel::follow);
        connect(source_, &DataSource::recordChanged, this, &DataSetModel::followRecord);
    }
    follow();
}

void DataSetModel::setColumns(const QList<GridColumn>& columns) {
    beginResetModel();
    columns_ = columns;
    // columns_ must be assigned first, because explicitColumns() looks at it; an empty list brings
    // back the implicit columns.
    shown_ = explicitColumns() ? columns_ : implicitColumns();
    rows_ = source_ && source_->isActive() ? source_->dataSet()->recordCount() : 0;
    endResetModel();
    Q_EMIT columnsChanged();
}

QList<GridColumn> DataSetModel::implicitColumns() const {
    QList<GridColumn> columns;
    if (!source_ || !source_->isActive()) {
        return columns;
    }
    const clientdataset::ClientDataSet* dataSet = source_->dataSet();
    for (int i = 0; i < dataSet->fieldCount(); ++i) {
        const Field* field = dataSet->field(i);
        if (field->kind() == FieldKind::Data) {
            columns.append({field->fieldName(), field->fieldName(), -1});
        }
    }
    return columns;
}

Field* DataSetModel::field(int column) const {
    if (!source_ || column < 0 || column >= shown_.size()) {
        return nullptr;
    }
    Field* found = source_->field(shown_.at(column).fieldName);
    return found && found->kind() != FieldKind::DataSet ? found : nullptr;
}

int DataSetModel::currentRow() const {
    if (!source_ || !source_->isActive()) {
        return -1;
    }
    // recNo() counts from 1: record 1 is row 0, and a recNo() of 0 gives -1.
    return source_->dataSet()->recNo() - 1;
}

void DataSetModel::follow() {
    if (!explicitColumns()) {
        QList<GridColumn> columns = implicitColumns();
        bool same = columns.size() == shown_.size();
        for (qsizetype i = 0; same && i < columns.size(); ++i) {
            // Names alone are compared, as an implicit column's title is its field name and its
            // width is always -1.
            same = columns.at(i).fieldName == shown_.at(i).fieldName;
        }
        if (!same) {
            beginResetModel();
            shown_ = columns;
            rows_ = source_ && source_->isActive() ? source_->dataSet()->recordCount() : 0;
            endResetModel();
            Q_EMIT columnsChanged();
            return;
        }
    }
    const int rows = source_ && source_->isActive() ? source_->dataSet()->recordCount() : 0;
    // rows_ has to change between the begin and end calls, since rowCount() answers from it. Going
    // from 5 rows to 3 announces the removal of rows 3 to 4, whichever records really went; the
    // repaint below then corrects the contents of the rows that stay.
    if (rows > rows_) {
        beginInsertRows({}, rows_, rows - 1);
        rows_ = rows;
        endInsertRows();
    } else if (rows < rows_) {
        beginRemoveRows({}, rows, rows_ - 1);
        rows_ = rows;
        endRemoveRows();
    }
    if (rows_ > 0 && !shown_.isEmpty()) {
        Q_EMIT dataChanged(index(0, 0), index(rows_ - 1, int(shown_.size()) - 1));
    }
    if (rows_ > 0) {
        // The vertical header has no text here; the signal makes views redraw it, so a mark for
        // the current row can move.
        Q_EMIT headerDataChanged(Qt::Vertical, 0, rows_ - 1);
    }
}

void DataSetModel::followRecord(const Field*) {
    const int row = currentRow();
    // A current row outside the announced count cannot be given a valid index, so the full
    // comparison runs instead.
    if (row < 0 || row >= rows_ || shown_.isEmpty()) {
        follow();
        return;
    }
    Q_EMIT dataChanged(index(row, 0), index(row, int(shown_.size()) - 1));
    Q_EMIT headerDataChanged(Qt::Vertical, row, row);
}

int DataSetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int DataSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(shown_.size());
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const {
    const Field* shown = field(index.column());
    // A field is found only while the source is active, so the dataset can be used below without
    // another check.
    if (!shown || index.row() >= rows_) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        // Only the display text is replaced; EditRole still gives the real value.
        if (shown_.at(index.column()).keyGivenAtSave &&
            source_->dataSet()->insertedInRow(index.row())) {
            return QString::fromUtf8(NewRowText);
        }
        return displayText(*shown, source_->dataSet()->valueInRow(index.row(), *shown));
    case Qt::EditRole:
        return editText(*shown, source_->dataSet()->valueInRow(index.row(), *shown));
    case Qt::TextAlignmentRole:
        if (shown->dataType() == data::FieldType::Integer ||
            shown->dataType() == data::FieldType::LargeInt) {
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        }
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) {
        return {};
    }
    if (orientation == Qt::Horizontal) {
        return section >= 0 && section < shown_.size() ? shown_.at(section).title : QString();
    }
    return QString();
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const Field* shown = field(index.column());
    // Fields of other kinds can be shown but not edited. The column's readOnly setting plays no
    // part in these flags.
    if (shown && shown->kind() == FieldKind::Data) {
        flags |= Qt::ItemIsEditable;
    }
    return flags;
}

void DataSetModel::writeCell(const QModelIndex& index, const QString& text) {
    Field* target = field(index.column());
    if (!target || target->kind() != FieldKind::Data || index.row() != currentRow() ||
        !source_->isEditing()) {
        return;
    }
    // Compared in the form EditRole hands to an editor, so closing an untouched editor does not
    // assign the field.
    if (text == editText(*target, target->value())) {
        return;
    }
    target->setAsString(text);
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole) {
        return false;
    }
    try {
        writeCell(index, value.toString());
    } catch (const Error&) {
        return false;
    }
    // True means that no folio::Error was thrown; it is also the answer when writeCell() had
    // nothing to do, as for a row that is not current.
    return true;
}

} // namespace folio::ui
