/*
 * Moves a dataset between the Browse, Insert and Edit states. While a record is edited its values
 * live in buffer_, apart from the row in the row set; post() writes them into the row and cancel()
 * drops them. Starting a change in a detail first puts its master into edit, and finishing a
 * master first settles its details, so a nested change stays part of an open master record. Steps
 * that add or remove rows mark the view stale through viewValid_ before cur_ is corrected. Posted
 * changes also get a log number and adjust aggregates that are already built.
 */
#include "platform/clientdataset/ClientDataSet.h"

#include "platform/clientdataset/ChangeLog.h"
#include "platform/clientdataset/FieldError.h"

#include <algorithm>

// ClientDataSet: the edit state machine (insert, edit, post, cancel, delete)
// and the aggregates it keeps up to date.

namespace folio::clientdataset {

using detail::AggregateState;
using detail::ChangeLog;
using detail::RowData;
using detail::RowSet;
using detail::RowStatus;

namespace {

// Keeps one value per field definition, so positions match field indexes. Nested columns get a
// default Variant, the others an explicit null.
VariantList blankValues(const data::FieldDefs& defs) {
    VariantList values;
    values.reserve(defs.size());
    for (const data::FieldDef& def : defs) {
        values.append(def.isNested() ? Variant() : Variant::null());
    }
    return values;
}

} // namespace

// --- editing --------------------------------------------------------------

void ClientDataSet::beginInsert(bool appendAtEnd) {
    requireActive();
    checkBrowseMode();
    // On a master without records, edit() turns into an insert, so adding a detail row can create
    // its master row as well.
    if (master_ && !master_->editing()) {
        master_->edit();
    }
    RowSet* set = rowSet();
    if (!set) {
        throw error(QStringLiteral("the master dataset has no current record"));
    }
    fire(events_.beforeInsert);
    fire(events_.beforeScroll);

    int n = count();
    // Appending, or inserting into an empty view, goes to the end of the set. Otherwise the view
    // position has to be translated: if a filter shows only the third of three rows, cur_ is 0 but
    // the new row belongs at set index 2. That is why cur_ is passed along only without a filter.
    int position = int(set->rows.size());
    if (!appendAtEnd && n > 0) {
        position = indexInSet(*set, rowAt(std::min(cur_, n - 1)), filtered_ ? -1 : cur_);
    }
    const VariantList blank = blankValues(binding_.defs());
    detail::RowPtr row = detail::makeRow(blank.size(), binding_.nestedCount());
    row->id = root()->nextRowId_++;
    row->status = RowStatus::Inserted;
    row->pending = true;
    row->values = blank;
    // The order value is worked out while the set does not yet contain the new row, so position
    // still names the row that will follow it.
    row->order = orderBefore(*set, position);
    // The pointer stays good after the move, because the set takes over the owner and the row
    // itself does not move.
    RowData* raw = row.get();
    set->rows.insert(set->rows.begin() + position, std::move(row));
    viewValid_ = false;

    editRow_ = raw;
    buffer_ = raw->values;
    // Defaults first, then the link to the master's current key.
    for (const auto& field : fields_) {
        if (field->kind() == FieldKind::Data && !field->defaultValue().isBlank()) {
            buffer_[field->index()] = field->converted(field->defaultValue());
        }
    }
    // A default declared for the link field is overwritten here, since a detail row must carry the
    // key of the master row it belongs to. A negative index on either side means there is no link
    // to fill.
    if (master_ && detailLinkIndex_ >= 0) {
        int masterIndex = master_->binding_.linkIndex(size_t(slot_));
        if (masterIndex >= 0) {
            buffer_[detailLinkIndex_] = master_->valueAt(masterIndex);
        }
    }
    state_ = DataSetState::Insert;
    cur_ = filtered_ ? positionOf(raw) : position;
    bof_ = eof_ = false;
    notifyState();
    for (ClientDataSet* detail : details_) {
        detail->masterMoved();
    }
    // A handler that throws undoes the insert: the row leaves the set, the state returns to Browse
    // and the details follow the old current row before the exception goes on. A master put into
    // edit above stays in edit.
    try {
        fire(events_.onNewRecord);
    } catch (...) {
        set->rows.erase(set->rows.begin() + indexInSet(*set, raw, position));
        editRow_ = nullptr;
        buffer_.clear();
        state_ = DataSetState::Browse;
        viewValid_ = false;
        clampPosition();
        notifyState();
        notifyDataSet();
        for (ClientDataSet* detail : details_) {
            detail->masterMoved();
        }
        throw;
    }
    // Values set by the onNewRecord handler do not count as changes. A new record left untouched
    // after that is therefore cancelled by checkBrowseMode(), not posted.
    modified_ = false;
    notifyDataSet();
    fire(events_.afterInsert);
    fire(events_.afterScroll);
}

void ClientDataSet::append() {
    beginInsert(true);
}

void ClientDataSet::insert() {
    beginInsert(false);
}

// Does nothing if an edit or insert is already open, and becomes an insert when there is no record
// to edit.
void ClientDataSet::edit() {
    requireActive();
    if (editing()) {
        return;
    }
    if (count() == 0) {
        insert();
        return;
    }
    // This dataset is not editing here, so the call only settles its details.
    checkBrowseMode();
    if (master_ && !master_->editing()) {
        master_->edit();
    }
    fire(events_.beforeEdit);
    RowData* row = currentRow();
    editRow_ = row;
    // The row keeps its posted values until post(), which compares the buffer with them; cancel()
    // can then simply drop the copy.
    buffer_ = row->values;
    state_ = DataSetState::Edit;
    modified_ = false;
    notifyState();
    notifyRecord(nullptr);
    fire(events_.afterEdit);
}

// Gives a row its log number once and then does the same for the master's current row, up to the
// root. With the root's counter at 5 and neither row logged, a posted detail row gets 5 and its
// master row 6; posting the detail again changes neither, so rows keep the place of their first
// change.
void ClientDataSet::markLogged(RowData* row) {
    if (row->logSeq == 0) {
        row->logSeq = root()->nextLogSeq_++;
    }
    if (master_) {
        if (RowData* masterRow = master_->currentRow()) {
            master_->markLogged(masterRow);
        }
        // A change in the nested rows is a change of the master's record.
        if (master_->editing()) {
            master_->modified_ = true;
        }
    }
}

// Details are settled before beforePost, so the handler sees their finished changes. Until the
// checks have passed, this dataset's row is untouched.
void ClientDataSet::post() {
    requireActive();
    requireEditing();
    notifyUpdateRecord();
    detailsCheckBrowseMode();
    fire(events_.beforePost);
    // Runs after beforePost so that the handler can still fill in values. An empty string counts
    // as missing, just like a blank value. The exception leaves the state and buffer_ as they are,
    // so the user can correct the field and post again.
    for (const auto& field : fields_) {
        if (field->kind() == FieldKind::Data && field->required()) {
            const Variant& value = buffer_.at(field->index());
            if (value.isBlank() ||
                (value.type() == Variant::Type::String && value.toString().isEmpty())) {
                notifyFocus(*field);
                throw FieldError(
                    QStringLiteral("Field '%1' must have a value").arg(field->fieldName()),
                    field->fieldName());
            }
        }
    }

    RowSet* set = rowSet();
    RowData* row = editRow_;
    const bool inserting = state_ == DataSetState::Insert;
    // Copied because the row is overwritten below, while the log, the aggregates and the key
    // cascade still need the earlier values.
    VariantList old = row->values;
    if (inserting) {
        row->values = buffer_;
        row->pending = false;
        markLogged(row);
        aggregateAdd(*set, row->values.span());
    } else if (buffer_ != row->values) {
        // Only the first change of a loaded row saves its original. A value loaded as 1 and posted
        // as 2, then 3, still has 1 as original. Inserted rows keep their status, and an unchanged
        // buffer does not reach this branch at all.
        if (row->status == RowStatus::Original) {
            row->status = RowStatus::Modified;
            row->original = old;
        }
        row->values = buffer_;
        markLogged(row);
        // Both calls do nothing while the aggregates are not built; the first read then goes over
        // rows that already hold the new values.
        aggregateRemove(*set, {old.constData(), size_t(old.size())});
        aggregateAdd(*set, row->values.span());
    }
    // A changed key goes into the link of the nested rows (cascade updates).
    if (binding_.nestedCount() > 0 &&
        ChangeLog::cascadeLinks(*row, binding_.defs(), inserting ? VariantList() : old)) {
        // The cascade writes into nested rows without passing through aggregateAdd() and
        // aggregateRemove(), so the details have to rebuild their totals.
        for (ClientDataSet* detail : details_) {
            detail->invalidateAggregates();
        }
    }
    editRow_ = nullptr;
    buffer_.clear();
    state_ = DataSetState::Browse;
    modified_ = false;
    if (filtered_) {
        viewValid_ = false;
        // The new values may move the row within the view or out of it. If it is still shown, cur_
        // follows it; otherwise the old position is kept and clamped.
        int position = positionOf(row);
        if (position >= 0) {
            cur_ = position;
        }
        clampPosition();
    }
    notifyState();
    notifyDataSet();
    if (filtered_) {
        // The posted row may have left the filter, and the current row with it.
        for (ClientDataSet* detail : details_) {
            detail->masterMoved();
        }
    }
    fire(events_.afterPost);
}

// An edited row needs no restoring, since its values were never touched; an inserted one has to be
// taken out of the set. Detail changes that were already posted are not undone for an edited row,
// because detailsCancel() only ends edits still open.
void ClientDataSet::cancel() {
    if (!active() || !editing()) {
        return;
    }
    detailsCancel();
    fire(events_.beforeCancel);
    const bool inserting = state_ == DataSetState::Insert;
    if (inserting) {
        RowSet* set = rowSet();
        int index = indexInSet(*set, editRow_, filtered_ ? -1 : cur_);
        if (index >= 0) {
            set->rows.erase(set->rows.begin() + index);
            // The row after the removed one becomes current; clampPosition() below covers the case
            // that there is none.
            if (!filtered_) {
                cur_ = index;
            }
        }
        viewValid_ = false;
    }
    editRow_ = nullptr;
    buffer_.clear();
    state_ = DataSetState::Browse;
    modified_ = false;
    clampPosition();
    notifyState();
    notifyDataSet();
    if (inserting) {
        for (ClientDataSet* detail : details_) {
            detail->masterMoved();
        }
    }
    fire(events_.afterCancel);
}

// Deleting a record that is still being inserted is the same as cancelling it, since it was never
// posted.
void ClientDataSet::deleteRecord() {
    requireActive();
    if (state_ == DataSetState::Insert) {
        cancel();
        return;
    }
    if (count() == 0) {
        throw error(QStringLiteral("Cannot perform this operation on an empty dataset"));
    }
    if (master_ && !master_->editing()) {
        master_->edit();
    }
    detailsCancel();
    fire(events_.beforeDelete);
    fire(events_.beforeScroll);
    RowData* row = currentRow();
    // An open edit is dropped first, as editRow_ points to the row about to leave the set.
    const bool wasEditing = state_ == DataSetState::Edit;
    if (wasEditing) {
        editRow_ = nullptr;
        buffer_.clear();
        state_ = DataSetState::Browse;
        modified_ = false;
    }
    RowSet* set = rowSet();
    int index = indexInSet(*set, row, filtered_ ? -1 : cur_);
    // The row still holds its last posted values, not the dropped edits, so exactly what was
    // counted is taken out.
    aggregateRemove(*set, row->values.span());
    // Moved out before the erase so that the row outlives its slot: it goes on to the deleted
    // list, or ends with this function if it was an inserted one.
    detail::RowPtr owned = std::move(set->rows[size_t(index)]);
    set->rows.erase(set->rows.begin() + index);
    if (owned->status == RowStatus::Inserted) {
        // Never sent: it leaves no trace in the log. Its master still counts
        // as changed.
        if (master_ && master_->editing()) {
            master_->modified_ = true;
        }
    } else {
        // A modified row already has its original. A value loaded as 10, posted as 12 and then
        // deleted is logged with 10.
        if (owned->status == RowStatus::Original) {
            owned->original = owned->values;
        }
        owned->status = RowStatus::Deleted;
        markLogged(owned.get());
        set->deleted.push_back(std::move(owned));
    }
    viewValid_ = false;
    if (!filtered_) {
        cur_ = index;
    }
    clampPosition();
    if (wasEditing) {
        notifyState();
    }
    notifyDataSet();
    for (ClientDataSet* detail : details_) {
        detail->masterMoved();
    }
    fire(events_.afterDelete);
    fire(events_.afterScroll);
}

// Ends an open edit by posting it if something changed and cancelling it otherwise. Details go
// first, because posting one can set modified_ here and so decide between the two.
void ClientDataSet::checkBrowseMode() {
    if (!active()) {
        return;
    }
    detailsCheckBrowseMode();
    if (editing()) {
        notifyUpdateRecord();
        if (modified_) {
            post();
        } else {
            cancel();
        }
    }
}

void ClientDataSet::detailsCheckBrowseMode() {
    for (ClientDataSet* detail : details_) {
        detail->checkBrowseMode();
    }
}

void ClientDataSet::detailsCancel() {
    for (ClientDataSet* detail : details_) {
        detail->cancel();
    }
}

// --- aggregates -----------------------------------------------------------

AggregateState* ClientDataSet::aggregatesOf(RowSet* set) const {
    // Null means there is nothing to compute, and aggregateValue() then returns a null value. The
    // states belong to a row set, so each master row has its own totals for its nested rows.
    if (!set || !aggregatesActive_ || aggregates_.empty()) {
        return nullptr;
    }
    if (set->aggregatesVersion != aggregatesVersion_) {
        // First use of this level since the rows were loaded or replaced:
        // one pass builds the state, every later change is incremental.
        set->aggregates.assign(aggregates_.size(), AggregateState());
        for (const auto& row : set->rows) {
            // A pending row is left out because post() adds it; counting it here too would count
            // it twice.
            if (!row->pending) {
                for (size_t a = 0; a < aggregates_.size(); ++a) {
                    aggregates_[a].add(set->aggregates[a],
                                       row->values.at(aggregates_[a].fieldIndex));
                }
            }
        }
        set->aggregatesVersion = aggregatesVersion_;
    }
    return set->aggregates.data();
}

void ClientDataSet::aggregateAdd(RowSet& set, std::span<const Variant> values) {
    if (!aggregatesActive_ || set.aggregatesVersion != aggregatesVersion_) {
        return; // built from the rows on first use
    }
    for (size_t a = 0; a < aggregates_.size(); ++a) {
        aggregates_[a].add(set.aggregates[a], values[size_t(aggregates_[a].fieldIndex)]);
    }
}

// Takes values instead of a row, because post() calls it when the row already holds the new ones.
void ClientDataSet::aggregateRemove(RowSet& set, std::span<const Variant> values) {
    if (!aggregatesActive_ || set.aggregatesVersion != aggregatesVersion_) {
        return;
    }
    for (size_t a = 0; a < aggregates_.size(); ++a) {
        aggregates_[a].remove(set.aggregates[a], values[size_t(aggregates_[a].fieldIndex)]);
    }
}

// Raising the version makes all row sets of this dataset stale without visiting them. A set built
// at version 4 is rebuilt on the next read once the dataset is at 5.
void ClientDataSet::invalidateAggregates() {
    ++aggregatesVersion_;
    for (ClientDataSet* detail : details_) {
        detail->invalidateAggregates();
    }
}

Variant ClientDataSet::aggregateValue(int index) const {
    if (!active() || !aggregatesActive_) {
        return Variant::null();
    }
    AggregateState* states = aggregatesOf(rowSet());
    if (!states) {
        return Variant::null();
    }
    return aggregates_[size_t(index)].result(states[index]);
}

} // namespace folio::clientdataset
