/*
 * Keeps a table view and a dataset on the same record, in both directions. Keys, clicks and the
 * view's own cursor moves go through moveToRow, which moves the dataset; the source's signals and
 * a finished move come back through syncCurrent, which puts the view's current cell on the model's
 * current row. While syncCurrent works, syncing_ stops currentChanged from answering with a move
 * of its own. A cell editor's text reaches its field through writeEditor or the delegate's
 * setModelData, both by way of the model's writeCell. User actions run inside handled, so an error
 * ends up in the error box instead of leaving the event handler.
 */
#include "platform/ui/DBGrid.h"

#include "platform/ui/ErrorBox.h"
#include "platform/ui/FieldText.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>

namespace folio::ui {

using clientdataset::ClientDataSet;
using clientdataset::DataSetState;
using clientdataset::Field;
using clientdataset::FieldKind;

namespace {

// Keys such as the arrows carry no text, and Backspace or Ctrl+C carry a control character; both
// count as not printable, so refusedBy lets them through to do their work.
bool printable(const QKeyEvent& event) {
    const QString text = event.text();
    return !text.isEmpty() && text.at(0).isPrint();
}

// One refused character refuses the whole key, as a key event can carry several characters.
// Without a field nothing is refused here; edit() turns such a column away by its own test.
bool refusedBy(const Field* field, const QKeyEvent& event) {
    if (!field || !printable(event)) {
        return false;
    }
    for (QChar c : event.text()) {
        if (!acceptsCharacter(*field, c)) {
            return true;
        }
    }
    return false;
}

// Keys that end the typing in a cell editor.
bool leavesCell(const QKeyEvent& key) {
    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return true;
    default:
        return false;
    }
}

} // namespace

// The row indicator: the current row's mark, drawn in the header's cell.
class DBGrid::IndicatorHeader : public QHeaderView {
public:
    explicit IndicatorHeader(DBGrid& grid) : QHeaderView(Qt::Vertical, &grid), grid_(grid) {
        setSectionResizeMode(QHeaderView::Fixed);
        setSectionsClickable(false);
        setHighlightSections(false);
        setFixedWidth(12);
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        // Only one section gets a mark. When the model has no current row its number matches no
        // section and the column stays blank.
        if (!grid_.source_ || logicalIndex != grid_.model_->currentRow()) {
            return;
        }
        painter->save();
        // The section painting leaves a clip of its own behind.
        painter->setClipRect(rect);
        painter->setRenderHint(QPainter::Antialiasing);
        const QColor ink = palette().color(QPalette::WindowText);
        painter->setPen(QPen(ink, 1));
        painter->setBrush(ink);
        // All marks are drawn around the centre of the section. With the centre at (6, 10) the
        // browse arrow has its corners at (4, 6), (8.5, 10) and (4, 14).
        const QPointF c = QRectF(rect).center();
        switch (grid_.source_->state()) {
        case DataSetState::Browse: {
            QPainterPath arrow;
            arrow.moveTo(c.x() - 2, c.y() - 4);
            arrow.lineTo(c.x() + 2.5, c.y());
            arrow.lineTo(c.x() - 2, c.y() + 4);
            arrow.closeSubpath();
            painter->drawPath(arrow);
            break;
        }
        case DataSetState::Edit:
            painter->drawLine(QPointF(c.x(), c.y() - 4), QPointF(c.x(), c.y() + 4));
            painter->drawLine(QPointF(c.x() - 2, c.y() - 4), QPointF(c.x() + 2, c.y() - 4));
            painter->drawLine(QPointF(c.x() - 2, c.y() + 4), QPointF(c.x() + 2, c.y() + 4));
            break;
        case DataSetState::Insert:
            painter->drawLine(QPointF(c.x(), c.y() - 4), QPointF(c.x(), c.y() + 4));
            painter->drawLine(QPointF(c.x() - 3.5, c.y() - 2), QPointF(c.x() + 3.5, c.y() + 2));
            painter->drawLine(QPointF(c.x() - 3.5, c.y() + 2), QPointF(c.x() + 3.5, c.y() - 2));
            break;
        case DataSetState::Inactive:
            break;
        }
        painter->restore();
    }

private:
    DBGrid& grid_;
};

// Cell editors: a plain line edit that takes only the characters its field takes.
class DBGrid::CellDelegate : public QStyledItemDelegate {
public:
    explicit CellDelegate(DBGrid& grid) : QStyledItemDelegate(&grid), grid_(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        auto* editor = new QLineEdit(parent);
        editor->setFrame(false);
        const Field* field = grid_.model_->field(index.column());
        // The limit is set for text fields with a known size only: a maximum length of 0 would
        // make the editor take no text at all.
        if (field &&
            (field->dataType() == data::FieldType::String ||
             field->dataType() == data::FieldType::FixedString) &&
            field->size() > 0) {
            editor->setMaxLength(field->size());
        }
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->setText(index.data(Qt::EditRole).toString());
        }
    }

    // A text the field refuses is shown in the default error box.
    void setModelData(QWidget* editor, QAbstractItemModel*,
                      const QModelIndex& index) const override {
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            // This runs when the base delegate commits an editor, for instance on losing the
            // focus. The error has to be caught here, since it would otherwise pass through Qt's
            // own event code.
            handled([&] { grid_.model_->writeCell(index, line->text()); });
        }
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // The test comes before anything else so that a refused character never reaches the
            // line edit. The current column is the editor's column, because cellEditor() finds an
            // editor at the current index.
            if (refusedBy(grid_.model_->field(grid_.currentIndex().column()), *key)) {
                return true;
            }
            if (leavesCell(*key)) {
                // The text goes into the field first; one the field refuses
                // is shown once and the editor stays open for correcting it.
                if (handled([this] { grid_.writeEditor(); }) && key->key() != Qt::Key_Return &&
                    key->key() != Qt::Key_Enter) {
                    // Enter leaves the cell current with its editor closed. Tab and Backtab go on
                    // to the grid, which picks the next cell, but only once the text is in the
                    // field: after a refusal the cursor must not move away from the open editor.
                    grid_.keyPressEvent(key);
                }
                return true;
            }
        }
        if (event->type() == QEvent::FocusOut) {
            // A box or a menu taking over is no leaving of the cell: the
            // editor stays, and the keyboard comes back to it.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) {
                // Returning here skips the base filter, which would commit the text and close the
                // editor on a lost focus. The event itself still reaches the line edit.
                return false;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    DBGrid& grid_;
};

DBGrid::DBGrid(QWidget* parent)
    : QTableView(parent), model_(new DataSetModel(this)), indicator_(new IndicatorHeader(*this)) {
    setModel(model_);
    setVerticalHeader(indicator_);

    setItemDelegate(new CellDelegate(*this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // Rows are one text line high plus 3 pixels: with a font height of 15, rows are 18 and the
    // title row is 20. The minimum section size is lowered to match, as a style may ask for more.
    const int rowHeight = fontMetrics().height() + 3;
    indicator_->setMinimumSectionSize(rowHeight);
    indicator_->setDefaultSectionSize(rowHeight);
    QHeaderView* titles = horizontalHeader();
    titles->setHighlightSections(false);
    titles->setSectionsClickable(false);
    titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titles->setMinimumSectionSize(8);
    titles->setFixedHeight(rowHeight + 2);

    // A new set of columns makes the remembered user widths meaningless, since they are kept by
    // column position. Clearing them first lets applyWidths set every column afresh.
    connect(model_, &DataSetModel::columnsChanged, this, [this] {
        resizedByUser_.clear();
        applyWidths();
        syncCurrent();
    });
    // This signal comes for the grid's own width changes too. applyingWidths_ tells them apart, so
    // that only a resize from outside applyWidths is remembered as the user's.
    connect(titles, &QHeaderView::sectionResized, this, [this](int section, int, int) {
        if (!applyingWidths_ && section >= 0 && section < resizedByUser_.size()) {
            resizedByUser_[section] = true;
        }
    });
    // The application's signal is used because the focus may leave from a child, such as a cell
    // editor, without the grid itself getting a focus event.
    connect(qApp, &QApplication::focusChanged, this, &DBGrid::focusMoved);
    // The default value of options_ alone configures nothing: the headers, grid lines and edit
    // triggers follow the flags only through setOptions. It comes last because it needs both
    // headers in place.
    setOptions(DefaultGridOptions);
}

DBGrid::~DBGrid() {
    // The focus leaves a grid that is being destroyed: nothing to cancel then.
    disconnect(qApp, nullptr, this, nullptr);
    // source_ is a QPointer and is null when the source was destroyed first; then there is no link
    // left to take back.
    if (source_) {
        source_->removeLink(this);
    }
}

void DBGrid::setDataSource(DataSource* source) {
    // The old source is let go completely before the new one is stored. A link or connection left
    // behind would let a source no longer shown move the cursor or ask for the editor's text.
    if (source_) {
        source_->removeLink(this);
        disconnect(source_, nullptr, this, nullptr);
    }
    source_ = source;
    // The model follows the source first, then the grid its model.
    model_->setDataSource(source);
    if (source_) {
        source_->addLink(this);
        connect(source_, &DataSource::stateChanged, this, [this] {
            applyWidths();
            syncCurrent();
        });
        connect(source_, &DataSource::dataSetChanged, this, &DBGrid::syncCurrent);
        connect(source_, &DataSource::scrolled, this, &DBGrid::syncCurrent);
        connect(source_, &DataSource::recordChanged, this,
                [this] { indicator_->viewport()->update(); });
    }
    // Also needed with a null source: the widths fall back to those without fields, and the cursor
    // is cleared when there is no current row.
    applyWidths();
    syncCurrent();
}

void DBGrid::setColumns(const QList<GridColumn>& columns) {
    model_->setColumns(columns);
}

void DBGrid::setOptions(GridOptions options) {
    options_ = options;
    horizontalHeader()->setVisible(options.testFlag(GridOption::Titles));
    indicator_->setVisible(options.testFlag(GridOption::Indicator));
    horizontalHeader()->setSectionResizeMode(
        options.testFlag(GridOption::ColumnResize) ? QHeaderView::Interactive : QHeaderView::Fixed);
    // The table view has a single switch for its lines, so either flag turns on both directions.
    setShowGrid(options.testFlag(GridOption::ColumnLines) ||
                options.testFlag(GridOption::RowLines));
    // This decides whether the item view claims the Tab key for its cells; when off, Tab moves the
    // focus as in any other widget.
    setTabKeyNavigation(options.testFlag(GridOption::Tabs));
    setEditTriggers(options.testFlag(GridOption::Editing)
                        ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed
                        : QAbstractItemView::NoEditTriggers);
}

QRect DBGrid::cellRect(int row, int column) const {
    return visualRect(model_->index(row, column));
}

QWidget* DBGrid::cellEditor() const {
    const QModelIndex current = currentIndex();
    // The editor is looked up at the current index, so it is found only while its cell is the
    // current one. Text must therefore be written before the cursor moves on.
    return current.isValid() ? indexWidget(current) : nullptr;
}

// Gives null for a missing source as well as for an inactive one, so callers need a single test
// before they touch the dataset.
ClientDataSet* DBGrid::activeDataSet() const {
    return source_ && source_->isActive() ? source_->dataSet() : nullptr;
}

int DBGrid::defaultWidth(int column) const {
    const QFontMetrics metrics(font());
    const QList<GridColumn> shown = model_->columns();
    const QString title = column < shown.size() ? shown.at(column).title : QString();
    int characters = 0;
    if (const Field* field = model_->field(column)) {
        switch (field->dataType()) {
        case data::FieldType::String:
        case data::FieldType::FixedString:
            // A size of 0 counts as one character and a size of 200 as 64, so that neither an
            // unsized nor a very long field gives an unusable column.
            characters = std::clamp(field->size(), 1, 64);
            break;
        case data::FieldType::Boolean:
            characters = 5;
            break;
        default:
            characters = 10;
            break;
        }
    } else {
        characters = 10;
    }
    // The wider of content and title wins, plus 8 pixels of room. With an average character width
    // of 7, a Boolean column needs 35; under a title 50 wide it becomes 58.
    return std::max(characters * metrics.averageCharWidth(), metrics.horizontalAdvance(title)) + 8;
}

// Runs again at each state change of the source, as the fields that give the default widths may
// only be known then. Columns the user has resized are left alone. A width of 0 or more in the
// column is taken as given, and a negative one asks for the computed default.
void DBGrid::applyWidths() {
    const QList<GridColumn> shown = model_->columns();
    // Growing the list adds columns as not resized and keeps the marks already there.
    resizedByUser_.resize(shown.size(), false);
    applyingWidths_ = true;
    for (int column = 0; column < shown.size(); ++column) {
        if (shown.at(column).width >= 0) {
            if (!resizedByUser_.at(column)) {
                setColumnWidth(column, shown.at(column).width);
            }
        } else if (!resizedByUser_.at(column)) {
            setColumnWidth(column, defaultWidth(column));
        }
    }
    applyingWidths_ = false;
}

void DBGrid::syncCurrent() {
    // Setting the current index below calls currentChanged, which would otherwise move the dataset
    // in response to the dataset's own move.
    syncing_ = true;
    const int row = model_->currentRow();
    if (row >= 0 && row < model_->rowCount() && model_->columnCount() > 0) {
        // The column is kept across row changes: a click under way decides first, then the present
        // cell, then column 0. The clamp covers a column list that has become shorter, so column 5
        // of what are now 3 columns becomes column 2.
        const int kept = clickedColumn_ >= 0        ? clickedColumn_
                         : currentIndex().isValid() ? currentIndex().column()
                                                    : 0;
        const int column = std::clamp(kept, 0, model_->columnCount() - 1);
        const QModelIndex target = model_->index(row, column);
        if (currentIndex() != target) {
            selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
        }
        scrollTo(target);
    } else if (selectionModel()) {
        // With no current record, or no columns, the old cursor must go, or it would point at a
        // cell that stands for nothing.
        selectionModel()->clear();
    }
    indicator_->viewport()->update();
    syncing_ = false;
}

void DBGrid::moveToRow(int row) {
    ClientDataSet* dataSet = activeDataSet();
    if (!dataSet || row < 0) {
        return;
    }
    // Rows count from 0 and record numbers from 1, so row 0 is record 1.
    handled([&] { dataSet->setRecNo(row + 1); });
    // Needed after a failed move above all: the view may already stand on the wanted row, and this
    // brings it back to the one the dataset kept.
    syncCurrent();
}

void DBGrid::moveBy(int rows) {
    ClientDataSet* dataSet = activeDataSet();
    if (!dataSet || dataSet->recNo() == 0 || rows == 0) {
        return;
    }
    // The target is reckoned from the dataset's record and not from the view's cursor. From record
    // 3, a move by -5 gives 3 - 1 - 5 = -3, which is held at row 0, the first record.
    moveToRow(std::max(dataSet->recNo() - 1 + rows, 0));
}

void DBGrid::deleteCurrent() {
    ClientDataSet* dataSet = activeDataSet();
    if (!dataSet || dataSet->isEmpty()) {
        return;
    }
    if (options_.testFlag(GridOption::ConfirmDelete) && !confirmDelete()) {
        return;
    }
    handled([&] { dataSet->deleteRecord(); });
}

// The steps are ordered so that the dataset enters edit only when an editor can follow: option,
// row, column and typed character are tested first, and the base class opens the editor last. A
// plain edit(index) call arrives with AllEditTriggers and counts as opening whatever triggers are
// set.
bool DBGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    const bool opening =
        trigger == QAbstractItemView::AllEditTriggers || (editTriggers() & trigger);
    if (cellEditor() || !opening) {
        return QTableView::edit(index, trigger, event);
    }
    // Edit mode applies to the dataset's current record, so a cell of any other row cannot be
    // opened.
    if (!options_.testFlag(GridOption::Editing) || !source_ || !index.isValid() ||
        index.row() != model_->currentRow()) {
        return false;
    }
    const Field* field = model_->field(index.column());
    if (!field || field->kind() != FieldKind::Data ||
        model_->columns().value(index.column()).readOnly) {
        return false;
    }
    // A key the field does not take must be turned away before source_->edit(), or a mistyped
    // letter would leave the dataset in edit with nothing to change.
    if (event && event->type() == QEvent::KeyPress &&
        refusedBy(field, *static_cast<QKeyEvent*>(event))) {
        return false;
    }
    if (!source_->isEditing()) {
        // Stays false both when the source declines and when edit() throws; the error box has then
        // been shown and no editor opens.
        bool editing = false;
        handled([&] { editing = source_->edit(); });
        if (!editing) {
            return false;
        }
    }
    // Going into edit can refresh the rows, so the index passed in may be out of date. The cell is
    // looked up again by current row and column.
    syncCurrent();
    const QModelIndex target = model_->index(model_->currentRow(), index.column());
    return target.isValid() && QTableView::edit(target, trigger, event);
}

void DBGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    if (OnRowChosen && !options_.testFlag(GridOption::Editing)) {
        // A double click beside the rows chooses nothing, yet it is still accepted.
        if (indexAt(event->position().toPoint()).isValid()) {
            handled(OnRowChosen);
        }
        event->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

void DBGrid::keyPressEvent(QKeyEvent* event) {
    const bool control = event->modifiers().testFlag(Qt::ControlModifier);
    // A page is as many whole rows as fit the viewport: 205 pixels with rows of 20 gives 10. The
    // inner maximum avoids a division by zero, the outer one keeps a page at one row or more in a
    // very low grid.
    const int page =
        std::max(1, viewport()->height() / std::max(1, indicator_->defaultSectionSize()));
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (OnRowChosen && !options_.testFlag(GridOption::Editing)) {
            if (model_->rowCount() > 0) {
                handled(OnRowChosen);
            }
            event->accept();
            return;
        }
        break;
    case Qt::Key_Up:
        // The row keys do not go to the base class, which would move only the view's cursor. The
        // dataset moves first and syncCurrent brings the cursor after it.
        moveBy(-1);
        return;
    case Qt::Key_Down:
        moveBy(1);
        return;
    case Qt::Key_PageUp:
        moveBy(-page);
        return;
    case Qt::Key_PageDown:
        moveBy(page);
        return;
    case Qt::Key_Home:
        if (control) {
            moveToRow(0);
            return;
        }
        // Without Ctrl, Home and End go to the table view, which moves within the row.
        break;
    case Qt::Key_End:
        if (control) {
            moveToRow(std::max(model_->rowCount() - 1, 0));
            return;
        }
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        const bool forward =
            event->key() == Qt::Key_Tab && !event->modifiers().testFlag(Qt::ShiftModifier);
        if (!options_.testFlag(GridOption::Tabs)) {
            event->ignore();
            return;
        }
        if (control) {
            // Ctrl+Tab leaves the grid whatever the cell.
            QTableView::focusNextPrevChild(forward);
            event->accept();
            return;
        }
        const int columns = model_->columnCount();
        const int row = model_->currentRow();
        const int column = currentIndex().isValid() ? currentIndex().column() : 0;
        const int step = forward ? 1 : -1;
        // The step stays inside the row while a neighbouring column exists, so the dataset is not
        // touched. With 4 columns, Tab from column 2 goes to column 3; from column 3 it falls to
        // the row step below and lands in column 0.
        if (row >= 0 && columns > 0 && column + step >= 0 && column + step < columns) {
            setCurrentIndex(model_->index(row, column + step));
            event->accept();
            return;
        }
        if (row >= 0 && columns > 0 && row + step >= 0 && row + step < model_->rowCount()) {
            moveBy(step);
            // The row is read again from the model after the move, because a failed move leaves
            // the dataset where it was. Going backwards the cell is the last one of the row above.
            setCurrentIndex(model_->index(model_->currentRow(), forward ? 0 : columns - 1));
            event->accept();
            return;
        }
        // Past the last cell (or in an empty grid) the focus moves on.
        event->ignore();
        return;
    }
    case Qt::Key_Delete:
        if (control) {
            deleteCurrent();
            return;
        }
        break;
    case Qt::Key_Escape:
        // With a cell editor open, Escape goes to the delegate first and only closes the editor
        // without writing its text. The next Escape arrives here and cancels the record's edit.
        if (source_ && source_->isEditing()) {
            handled([this] { source_->dataSet()->cancel(); });
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QTableView::keyPressEvent(event);
}

void DBGrid::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && index.row() != model_->currentRow()) {
        // The dataset moves to the clicked row, and the clicked cell becomes
        // the current one: the view may scroll it into full sight, but the
        // press is not read again at a place that moved under it.
        clickedColumn_ = index.column();
        // Each syncCurrent during the move, including those set off by the source's signals, sees
        // clickedColumn_. If the move fails, the clicked column becomes current in the old row.
        // The reset afterwards gives later moves the column of the current cell again.
        moveToRow(index.row());
        clickedColumn_ = -1;
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void DBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // Catches cursor moves the view makes by itself. The row comparison leaves a step to another
    // column of the same record without any effect on the dataset.
    if (!syncing_ && current.isValid() && current.row() != model_->currentRow()) {
        moveToRow(current.row());
    }
    indicator_->viewport()->update();
}

void DBGrid::hideEvent(QHideEvent* event) {
    if (cellEditor()) {
        // The editor's text is written before the grid disappears, and a refusal is shown here
        // instead of being thrown out of the event.
        handled([this] { writeEditor(); });
    }
    QTableView::hideEvent(event);
}

void DBGrid::focusMoved(QWidget* old, QWidget* now) {
    // A null widget on either side means the focus came from or went to no widget of this
    // application, as when another program's window is activated. That does not count as leaving
    // the grid.
    if (!options_.testFlag(GridOption::CancelOnExit) || !old || !now) {
        return;
    }
    // Both tests include the children, so going from the grid into its own cell editor is no exit.
    const bool wasInside = old == this || isAncestorOf(old);
    const bool isInside = now == this || isAncestorOf(now);
    if (!wasInside || isInside) {
        return;
    }
    ClientDataSet* dataSet = activeDataSet();
    // Only an inserted record without changes is dropped; one with typed data stays pending, and
    // so does an edit of an existing record.
    if (dataSet && dataSet->state() == DataSetState::Insert && !dataSet->modified()) {
        handled([dataSet] { dataSet->cancel(); });
    }
}

void DBGrid::writeEditor() {
    QWidget* editor = cellEditor();
    if (!editor) {
        return;
    }
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        // When the field refuses the text, the exception skips the closing below and the editor
        // stays open with what was typed.
        model_->writeCell(currentIndex(), line->text());
    }
    // NoHint closes the editor without opening one in a neighbouring cell. The text is already in
    // the field by now.
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void DBGrid::updateRecord() {
    // Not wrapped in handled, unlike the other callers: the error passes to whoever asked for the
    // pending text, who must learn that the field did not take it.
    writeEditor();
}

} // namespace folio::ui
