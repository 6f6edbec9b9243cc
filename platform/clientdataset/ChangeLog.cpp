/*
 * Turns the logged edits of a tree of rows into a delta and folds the server's answer back in.
 * collect builds nodes_ in step with the changes, so the index paths of the answer lead back to
 * rows; reconcile takes over the stored values through them, clears what was saved and drops the
 * nodes. revert undoes the logged edits in place and needs no nodes. The nodes hold raw pointers
 * to rows, sets and field definitions, so these must stay alive from collect to reconcile.
 */
#include "platform/clientdataset/ChangeLog.h"

#include <algorithm>
#include <functional>
#include <set>

namespace folio::clientdataset::detail {

namespace {

// The position in this list is the slot in a row's details: only nested fields are counted, not
// all fields.
std::vector<const data::FieldDefs*> nestedDefs(const data::FieldDefs& defs) {
    std::vector<const data::FieldDefs*> nested;
    for (const data::FieldDef& def : defs) {
        if (def.isNested()) {
            nested.push_back(&def.fields);
        }
    }
    return nested;
}

} // namespace

// A deleted row counts as one, whatever it holds. A master that is itself unchanged adds nothing,
// so a book with two edited copies counts 2.
int ChangeLog::count(const RowSet& set) {
    int changes = int(set.deleted.size());
    for (const auto& row : set.rows) {
        // Skips the nested rows as well, so a change in a nested row is found only if its masters
        // carry a logSeq too.
        if (row->logSeq == 0 || row->pending) {
            continue;
        }
        // Compares values, so a row edited and then set back to its original does not count.
        if (row->status == RowStatus::Inserted ||
            (row->status == RowStatus::Modified && row->values != row->original)) {
            ++changes;
        }
        for (const RowSet& nested : row->details) {
            changes += count(nested);
        }
    }
    return changes;
}

data::Delta ChangeLog::collect(RowSet& set, const data::FieldDefs& defs) {
    nodes_.clear();
    data::Delta delta;
    delta.fields = defs;
    delta.changes = collectLevel(set, defs, &nodes_);
    return delta;
}

QList<data::Change> ChangeLog::collectLevel(RowSet& set, const data::FieldDefs& defs,
                                            std::vector<Node>* nodes) {
    std::vector<RowData*> entries;
    for (const auto& row : set.rows) {
        if (row->logSeq != 0 && !row->pending) {
            entries.push_back(row.get());
        }
    }
    for (const auto& row : set.deleted) {
        entries.push_back(row.get());
    }
    // Deleted rows sit in a list of their own; sorting by logSeq puts them back among the other
    // edits in logged order.
    std::sort(entries.begin(), entries.end(),
              [](const RowData* a, const RowData* b) { return a->logSeq < b->logSeq; });
    std::vector<const data::FieldDefs*> slotDefs = nestedDefs(defs);

    QList<data::Change> changes;
    for (RowData* row : entries) {
        data::Change change;
        Node node;
        node.row = row;
        node.set = &set;
        node.defs = &defs;
        if (row->status == RowStatus::Deleted) {
            change.kind = data::UpdateKind::Delete;
            change.oldValues = row->original;
        } else {
            bool nestedChanges = false;
            node.details.resize(row->details.size());
            for (size_t slot = 0; slot < row->details.size() && slot < slotDefs.size(); ++slot) {
                QList<data::Change> nested =
                    collectLevel(row->details[slot], *slotDefs[slot], &node.details[slot]);
                nestedChanges = nestedChanges || !nested.isEmpty();
                change.details.append(nested);
            }
            if (row->status == RowStatus::Inserted) {
                change.kind = data::UpdateKind::Insert;
                change.newValues = row->values;
            } else if (row->status == RowStatus::Modified && row->values != row->original) {
                change.kind = data::UpdateKind::Modify;
                change.oldValues = row->original;
                change.newValues.reserve(row->values.size());
                for (qsizetype i = 0; i < row->values.size(); ++i) {
                    // A blank stands for "unchanged": original 7, "D" and values 7, "E" give
                    // blank, "E".
                    change.newValues.append(row->values[i] == row->original[i] ? Variant()
                                                                               : row->values[i]);
                }
            } else if (nestedChanges) {
                // The row itself has nothing to save and goes along only to carry its nested
                // changes. original is empty unless the row was edited, hence the fallback to
                // values.
                change.kind = data::UpdateKind::Unmodified;
                change.oldValues = row->original.isEmpty() ? row->values : row->original;
            } else {
                // Leaves out both the change and the node; the two lists must stay equal in length
                // for the paths to fit.
                continue;
            }
        }
        changes.append(change);
        nodes->push_back(std::move(node));
    }
    return changes;
}

// A path is an index followed by pairs of slot and index: {0, 1, 2} is top change 0, its nested
// slot 1, change 2 in there. An even length or an index out of range gives null.
ChangeLog::Node* ChangeLog::find(const data::RecordPath& path) {
    if (path.isEmpty() || path[0] < 0 || size_t(path[0]) >= nodes_.size()) {
        return nullptr;
    }
    Node* node = &nodes_[size_t(path[0])];
    for (qsizetype k = 1; k + 1 < path.size(); k += 2) {
        int slot = path[k];
        int index = path[k + 1];
        if (slot < 0 || size_t(slot) >= node->details.size() || index < 0 ||
            size_t(index) >= node->details[size_t(slot)].size()) {
            return nullptr;
        }
        node = &node->details[size_t(slot)][size_t(index)];
    }
    return path.size() % 2 == 1 ? node : nullptr;
}

// A negative maxErrors accepts any number of failed records. On false, rows, log and nodes are
// left as they were.
bool ChangeLog::reconcile(const data::ApplyResult& result, int maxErrors) {
    bool stored = maxErrors < 0 || result.errorCount <= maxErrors;
    for (const data::FailedRecord& failed : result.errors) {
        // An error with an empty path belongs to no single record, so the whole save counts as not
        // stored, whatever maxErrors allows.
        if (failed.path.isEmpty()) {
            stored = false;
        }
    }
    if (!stored) {
        return false;
    }

    for (const data::AppliedRecord& applied : result.applied) {
        Node* node = find(applied.path);
        if (!node) {
            continue;
        }
        VariantList before = node->row->values;
        for (const auto& [name, value] : applied.values) {
            int index = data::indexOfField(*node->defs, name);
            if (index >= 0 && !(*node->defs)[index].isNested()) {
                // An empty value is kept as Null, because an empty one in a later delta would read
                // as "unchanged".
                node->row->values[index] = value.isEmpty() ? Variant::null() : value;
            }
        }
        // If the server turned a book's key from -1 into 101, its nested rows must now point to
        // 101; before shows which keys moved.
        cascadeLinks(*node->row, *node->defs, before);
    }

    std::set<RowSet*> touched;
    std::function<bool(Node&, const data::RecordPath&)> merge = [&](Node& node,
                                                                    const data::RecordPath& path) {
        bool failed = false;
        for (const data::FailedRecord& record : result.errors) {
            failed = failed || record.path == path;
        }
        bool nestedKept = false;
        for (size_t slot = 0; slot < node.details.size(); ++slot) {
            for (size_t k = 0; k < node.details[slot].size(); ++k) {
                data::RecordPath nested = path;
                nested << int(slot) << int(k);
                // merge stands on the left so that it runs for each nested node; the other way
                // round, the first one kept would skip the rest.
                nestedKept = merge(node.details[slot][k], nested) || nestedKept;
            }
        }
        RowData& row = *node.row;
        if (!failed && row.status != RowStatus::Deleted) {
            row.status = RowStatus::Original;
            row.original.clear();
        }
        // A saved master with a failed nested row keeps its logSeq, or the next collect would not
        // reach that nested row.
        if (!failed && !nestedKept) {
            row.logSeq = 0;
        }
        touched.insert(node.set);
        return failed || nestedKept;
    };
    for (size_t i = 0; i < nodes_.size(); ++i) {
        merge(nodes_[i], data::RecordPath{int(i)});
    }
    // Erasing waits until all nodes are merged, since they point to these rows. Nodes of deleted
    // rows have no details, so no touched set lies inside a row erased here.
    for (RowSet* set : touched) {
        std::erase_if(set->deleted, [](const auto& row) { return row->logSeq == 0; });
    }
    nodes_.clear();
    return true;
}

// Inserted rows go, deleted ones return, and modified ones get their original values back, level
// by level.
void ChangeLog::revert(RowSet& set, const data::FieldDefs& defs) {
    std::erase_if(set.rows, [](const auto& row) { return row->status == RowStatus::Inserted; });
    bool reorder = !set.deleted.empty();
    for (auto& row : set.deleted) {
        set.rows.push_back(std::move(row));
    }
    set.deleted.clear();
    std::vector<const data::FieldDefs*> slotDefs = nestedDefs(defs);
    for (const auto& row : set.rows) {
        if (row->status == RowStatus::Modified || row->status == RowStatus::Deleted) {
            VariantList changed = row->values;
            row->values = row->original;
            row->original.clear();
            row->status = RowStatus::Original;
            // The values being undone serve as the old ones, so nested rows follow a key that goes
            // back.
            cascadeLinks(*row, defs, changed);
        }
        if (row->logSeq != 0) {
            row->logSeq = 0;
            for (size_t slot = 0; slot < row->details.size() && slot < slotDefs.size(); ++slot) {
                revert(row->details[slot], *slotDefs[slot]);
            }
        }
    }
    // Restored rows were added at the end; order puts them back in their places.
    if (reorder) {
        std::stable_sort(set.rows.begin(), set.rows.end(),
                         [](const auto& a, const auto& b) { return a->order < b->order; });
    }
}

// Copies a changed master key into the link field of the nested rows. With empty oldValues there
// is nothing to compare, and each linked slot is brought in line. The result tells whether a
// current value changed.
bool ChangeLog::cascadeLinks(RowData& master, const data::FieldDefs& defs,
                             const VariantList& oldValues) {
    bool changed = false;
    size_t slot = 0;
    for (const data::FieldDef& def : defs) {
        if (!def.isNested()) {
            continue;
        }
        // The slot advances before the link checks, so an unlinked nested field does not shift the
        // ones after it.
        RowSet& set = master.details[slot++];
        if (def.masterLink.isEmpty() || def.detailLink.isEmpty()) {
            continue;
        }
        int masterIndex = data::indexOfField(defs, def.masterLink);
        int detailIndex = data::indexOfField(def.fields, def.detailLink);
        if (masterIndex < 0 || detailIndex < 0) {
            continue;
        }
        const Variant& key = master.values.at(masterIndex);
        if (!oldValues.isEmpty() && oldValues.at(masterIndex) == key) {
            continue;
        }
        auto follow = [&](RowData& row) {
            if (row.values.at(detailIndex) != key) {
                row.values[detailIndex] = key;
                changed = true;
            }
            // original moves along with values, so that following the master does not itself show
            // up as an edit.
            if (!row.original.isEmpty()) {
                row.original[detailIndex] = key;
            }
        };
        for (const auto& row : set.rows) {
            follow(*row);
        }
        // Deleted rows follow too: revert may bring them back, and a delta sends their original
        // values.
        for (const auto& row : set.deleted) {
            follow(*row);
        }
    }
    return changed;
}

} // namespace folio::clientdataset::detail
