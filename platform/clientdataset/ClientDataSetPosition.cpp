/*
 * Decides which rows a dataset shows and which one is current, and moves between them. A dataset
 * without a master reads its own storage; a detail reads the set nested in its master's current
 * row, so a move of the master swaps the detail's rows. With a filter on, positions index a lazily
 * rebuilt list of matching rows instead of the storage. Moving first ends a pending edit, then
 * sets position and flags before observers and details hear of it.
 */
#include "platform/clientdataset/ClientDataSet.h"

#include <algorithm>

// ClientDataSet: the rows of the current level, the position in them, and
// moving.

namespace folio::clientdataset {

using detail::RowData;
using detail::RowSet;

namespace {

// Static, so that valueAt can return a reference to it that outlives the call.
const Variant& nullValue() {
    static const Variant value = Variant::null();
    return value;
}

} // namespace

// --- rows and position ----------------------------------------------------

RowSet* ClientDataSet::rowSet() const {
    if (!master_) {
        return rows_.get();
    }
    if (slot_ < 0 || state_ == DataSetState::Inactive) {
        return nullptr;
    }
    RowData* masterRow = master_->currentRow();
    return masterRow ? &masterRow->details[size_t(slot_)] : nullptr;
}

// A detail's position belongs to one master row: when the master stands on
// another row, the detail starts again at its first row. The master calls it
// (through masterMoved, masterStateChanged, treeChanged) whenever its current
// row may have changed; answers whether it had.
bool ClientDataSet::syncToMaster() {
    if (!master_) {
        return false;
    }
    // Id 0 stands for "no master row", so losing the row counts as a change too.
    RowData* masterRow = master_->active() ? master_->currentRow() : nullptr;
    quint64 id = masterRow ? masterRow->id : 0;
    if (id == masterRowId_) {
        return false;
    }
    masterRowId_ = id;
    cur_ = 0;
    // The view holds plain pointers into the former master row's set. It must be dropped before
    // count() below, which would otherwise count those rows.
    viewValid_ = false;
    if (editing()) {
        // The master leaves a row only after ending its details' edits; a
        // pending edit of another row can never be posted into this one.
        editRow_ = nullptr;
        buffer_.clear();
        modified_ = false;
        state_ = DataSetState::Browse;
    }
    bof_ = true;
    eof_ = count() == 0;
    return true;
}

void ClientDataSet::ensureView() const {
    if (viewValid_) {
        return;
    }
    view_.clear();
    if (RowSet* set = rowSet()) {
        for (const auto& row : set->rows) {
            // A pending row stays in view whatever its values. Others are matched on their stored
            // values, so text still in the edit buffer does not hide a row.
            if (row->pending || !filterExpr_ || filterExpr_->matches(row->values.span())) {
                view_.push_back(row.get());
            }
        }
    }
    viewValid_ = true;
}

int ClientDataSet::count() const {
    RowSet* set = rowSet();
    if (!set) {
        return 0;
    }
    if (filtered_) {
        ensureView();
        return int(view_.size());
    }
    return int(set->rows.size());
}

// Does no range check: index must lie in 0..count() - 1, which also guarantees that rowSet() is
// not null.
RowData* ClientDataSet::rowAt(int index) const {
    if (filtered_) {
        ensureView();
        return view_[size_t(index)];
    }
    return rowSet()->rows[size_t(index)].get();
}

RowData* ClientDataSet::currentRow() const {
    // The row being edited stays current even if the position or the filter no longer leads to it.
    if (editRow_) {
        return editRow_;
    }
    int n = count();
    if (n == 0) {
        return nullptr;
    }
    // The position may lie past the end after rows went away: with cur_ 4 and three rows left this
    // reads index 2, leaving cur_ itself alone.
    return rowAt(std::min(cur_, n - 1));
}

int ClientDataSet::indexInSet(const RowSet& set, const RowData* row, int hint) {
    if (hint >= 0 && size_t(hint) < set.rows.size() && set.rows[size_t(hint)].get() == row) {
        return hint;
    }
    // Testing before the decrement ends the unsigned loop at 0 and skips an empty set.
    for (size_t i = set.rows.size(); i-- > 0;) {
        if (set.rows[i].get() == row) {
            return int(i);
        }
    }
    return -1;
}

// Counts the way rowAt does, within the view when filtered; -1 means the filter hides the row or
// the set lacks it.
int ClientDataSet::positionOf(const RowData* row) const {
    if (!filtered_) {
        RowSet* set = rowSet();
        return set ? indexInSet(*set, row, cur_) : -1;
    }
    ensureView();
    auto found = std::find(view_.begin(), view_.end(), row);
    return found == view_.end() ? -1 : int(found - view_.begin());
}

void ClientDataSet::clampPosition() {
    int n = count();
    cur_ = n == 0 ? 0 : std::clamp(cur_, 0, n - 1);
    if (n == 0) {
        bof_ = eof_ = true;
    }
}

// An order key for a row placed at position among the set's rows.
quint64 ClientDataSet::orderBefore(RowSet& set, int position) {
    // Before the first row the lower bound is 0; after the last, the upper is two gaps on. A row
    // appended after key 3 * OrderGap thus gets 4 * OrderGap. It is a lambda because the bounds
    // must be read again after renumbering.
    auto bounds = [&](quint64& prev, quint64& next) {
        prev = position > 0 ? set.rows[size_t(position - 1)]->order : 0;
        next = size_t(position) < set.rows.size() ? set.rows[size_t(position)]->order
                                                  : prev + 2 * detail::OrderGap;
    };
    quint64 prev = 0;
    quint64 next = 0;
    bounds(prev, next);
    // Keys 10 and 12 leave room for 11; 10 and 11, or two equal keys, leave none.
    if (next - prev < 2) {
        // No room left between the neighbours: space every key out again,
        // the deleted rows' among them.
        std::vector<RowData*> all;
        for (const auto& row : set.rows) {
            all.push_back(row.get());
        }
        for (const auto& row : set.deleted) {
            all.push_back(row.get());
        }
        std::stable_sort(all.begin(), all.end(),
                         [](const RowData* a, const RowData* b) { return a->order < b->order; });
        for (size_t i = 0; i < all.size(); ++i) {
            // Starting at one gap rather than 0 keeps room in front of the first row.
            all[i]->order = quint64(i + 1) * detail::OrderGap;
        }
        bounds(prev, next);
    }
    return prev + (next - prev) / 2;
}

// The count is taken after beforeScroll fires, and an index out of range is clamped, such as the
// -1 that last() passes for an empty set. Details follow before afterScroll, so its handlers find
// them on the new master row.
void ClientDataSet::moveTo(int index, bool bof, bool eof) {
    fire(events_.beforeScroll);
    int n = count();
    cur_ = n == 0 ? 0 : std::clamp(index, 0, n - 1);
    bof_ = bof || n == 0;
    eof_ = eof || n == 0;
    notifyScrolled();
    for (ClientDataSet* detail : details_) {
        detail->masterMoved();
    }
    fire(events_.afterScroll);
}

void ClientDataSet::first() {
    requireActive();
    checkBrowseMode();
    moveTo(0, true, false);
}

void ClientDataSet::last() {
    requireActive();
    checkBrowseMode();
    moveTo(count() - 1, false, true);
}

void ClientDataSet::next() {
    requireActive();
    checkBrowseMode();
    // Reaching the last row leaves eof_ false; only a further call sets it, without any scroll
    // event. With three rows, the third next() after first() does so, and a loop until eof()
    // handles every row.
    if (cur_ < count() - 1) {
        moveTo(cur_ + 1, false, false);
    } else {
        eof_ = true;
    }
}

void ClientDataSet::prior() {
    requireActive();
    checkBrowseMode();
    if (cur_ > 0) {
        moveTo(cur_ - 1, false, false);
    } else {
        bof_ = true;
    }
}

bool ClientDataSet::bof() const {
    return bof_;
}

bool ClientDataSet::eof() const {
    return eof_;
}

int ClientDataSet::recordCount() const {
    return active() ? count() : 0;
}

// Counts from 1. A current row that the filter hides also gives 0, as positionOf answers -1.
int ClientDataSet::recNo() const {
    if (!active()) {
        return 0;
    }
    RowData* row = currentRow();
    if (!row) {
        return 0;
    }
    return positionOf(row) + 1;
}

quint64 ClientDataSet::rowId() const {
    if (!active()) {
        return 0;
    }
    RowData* row = currentRow();
    return row ? row->id : 0;
}

void ClientDataSet::setRecNo(int recNo) {
    requireActive();
    int n = count();
    if (n == 0) {
        return;
    }
    // The row is chosen before the pending edit ends: cancelling an insert
    // removes a row and would shift the positions.
    RowData* target = rowAt(std::clamp(recNo - 1, 0, n - 1));
    checkBrowseMode();
    // The target may have been the cancelled insert itself, so it is only compared by address
    // here, never read. If row 1 of 5 was that insert, asking for record 3 lands on index 1, still
    // the row chosen.
    int index = positionOf(target);
    if (index < 0) {
        index = std::clamp(recNo - 1, 0, std::max(count() - 1, 0));
    }
    // Already there: no events, and bof_ and eof_ keep their values.
    if (index == cur_ && count() > 0) {
        return;
    }
    moveTo(index, false, false);
}

bool ClientDataSet::insertedInRow(int index) const {
    if (!active() || index < 0 || index >= count()) {
        return false;
    }
    const RowData* row = rowAt(index);
    return row->pending || row->status == detail::RowStatus::Inserted;
}

Variant ClientDataSet::valueInRow(int index, const Field& field) const {
    if (&field.dataSet() != this || field.kind() == FieldKind::DataSet || !active()) {
        return Variant::null();
    }
    // An aggregate belongs to the level, not to a row, so index is ignored, even one out of range.
    if (field.kind() == FieldKind::Aggregate) {
        return field.value();
    }
    if (index < 0 || index >= count()) {
        return Variant::null();
    }
    const RowData* row = rowAt(index);
    if (editing() && row == editRow_) {
        return buffer_.at(field.index());
    }
    return row->values.at(field.index());
}

// --- values ---------------------------------------------------------------

const Variant& ClientDataSet::valueAt(int fieldIndex) const {
    // The reference returned points into the buffer, a row or the shared Null; copy the value to
    // keep it across a move or an edit.
    if (editing()) {
        return buffer_.at(fieldIndex);
    }
    if (!active()) {
        return nullValue();
    }
    RowData* row = currentRow();
    return row ? row->values.at(fieldIndex) : nullValue();
}

void ClientDataSet::setValueAt(Field& field, const Variant& value) {
    requireActive();
    requireEditing();
    // If the conversion throws, the buffer, modified_ and the observers are left untouched. The
    // stored row is not written here.
    buffer_[field.index()] = field.converted(value);
    modified_ = true;
    notifyRecord(&field);
}

} // namespace folio::clientdataset
