#pragma once

#include "platform/ui/DataLink.h"
#include "platform/ui/DataSetModel.h"
#include "platform/ui/DataSource.h"

#include <QFlags>
#include <QPointer>
#include <QTableView>

#include <functional>

namespace folio::ui {

enum class GridOption {
    Titles = 0x1,         // a title row
    Indicator = 0x2,      // a narrow column marking the current row and its state
    ColumnResize = 0x4,   // columns resized by dragging their titles
    ColumnLines = 0x8,    // lines between the columns ...
    RowLines = 0x10,      // ... and between the rows (both or neither are drawn)
    Tabs = 0x20,          // Tab and Shift+Tab move between the cells
    Editing = 0x40,       // cells are typed into
    ConfirmDelete = 0x80, // Ctrl+Delete asks the platform's confirmation first
    CancelOnExit = 0x100, // an untouched inserted row is cancelled when the focus leaves
};
Q_DECLARE_FLAGS(GridOptions, GridOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(GridOptions)

// The platform's default options: all of them.
inline constexpr GridOptions DefaultGridOptions = GridOptions(0x1ff);

// A grid that shows the rows of its data source's dataset and moves with it.
//
// The current record is the current row (marked in the indicator: an arrow
// while browsing, an I-beam while editing, an asterisk while inserting).
// Clicking a row or moving with the arrow keys, Page Up and Down, Ctrl+Home
// and Ctrl+End moves the dataset, which first ends a pending edit; a move
// that fails is shown in the default error box and the grid stays on the
// dataset's row. With Tabs on, Tab and Shift+Tab go from cell to cell and
// row to row, and leave the grid past its last (or first) cell, as Ctrl+Tab
// always does. Escape cancels a pending edit of the dataset; Ctrl+Delete
// deletes the current record, after the confirmation when ConfirmDelete is on.
//
// Clicking a cell of another row moves the dataset there and makes exactly
// that cell current, however the grid is scrolled.
//
// With Editing on, typing into a cell (or F2, or a double click) of a column
// that is not read-only opens its editor and puts the dataset into edit through the data source;
// the text goes into the field when the editor closes and when the dataset posts. New rows come
// from elsewhere (a navigator, the form's own code): the grid inserts none by itself.
class DBGrid : public QTableView, private DataLink {
    Q_OBJECT
public:
    explicit DBGrid(QWidget* parent = nullptr);
    ~DBGrid() override;

    void setDataSource(DataSource* source);
    DataSource* dataSource() const { return source_; }
    void setColumns(const QList<GridColumn>& columns);
    QList<GridColumn> columns() const { return model_->columns(); }
    void setOptions(GridOptions options);
    GridOptions options() const { return options_; }

    DataSetModel* dataModel() const { return model_; }

    // With Editing off: called when a row is chosen, by a double click on it
    // or by Enter on the current row; an error it throws is shown in the
    // default error box.
    std::function<void()> OnRowChosen;
    // The rectangle of a cell in the viewport, for pointing at it.
    QRect cellRect(int row, int column) const;
    // The open cell editor, if any.
    QWidget* cellEditor() const;

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void hideEvent(QHideEvent* event) override;

private:
    class IndicatorHeader;
    class CellDelegate;

    void updateRecord() override;

    void syncCurrent();
    void applyWidths();
    int defaultWidth(int column) const;
    // Moves the dataset to a row; an error is shown.
    void moveToRow(int row);
    void moveBy(int rows);
    void deleteCurrent();
    void focusMoved(QWidget* old, QWidget* now);
    // Writes the open editor's text into its field and closes it; throws
    // when the field refuses the text.
    void writeEditor();
    clientdataset::ClientDataSet* activeDataSet() const;

    QPointer<DataSource> source_;
    DataSetModel* model_;
    IndicatorHeader* indicator_;
    GridOptions options_ = DefaultGridOptions;
    QList<bool> resizedByUser_;
    bool syncing_ = false;
    int clickedColumn_ = -1; // while a click moves the dataset: the column clicked
    bool applyingWidths_ = false;
};

} // namespace folio::ui
