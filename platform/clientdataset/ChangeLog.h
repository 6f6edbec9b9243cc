#pragma once

// The change log of a client dataset tree. Internal to the engine.
//
// The log is kept in the rows themselves: a changed row carries its status
// (inserted, modified, deleted), the values it was fetched with (original)
// and the sequence number of its first change (logSeq); a deleted row waits
// in its RowSet's deleted list until the server has taken its deletion. A
// master row whose nested rows changed carries a logSeq too, so that the
// changes travel inside it.
//
// ChangeLog reads and rewrites those marks: it counts them, collects them
// into the data::Delta that travels, takes the server's answer back into the
// rows, and puts the rows back as fetched. It never notifies anyone; the
// dataset does that after each operation.

#include "platform/clientdataset/RowSet.h"
#include "platform/data/Delta.h"

#include <vector>

namespace folio::clientdataset::detail {

class ChangeLog {
public:
    // Inserts, modifications and deletions under set, nested ones included.
    // An unposted row and a modification back to the fetched values do not count.
    static int count(const RowSet& set);

    // The changes of set (a top-level RowSet whose level has the fields defs)
    // as the delta that travels, in log order:
    //  - an inserted row: Insert with all its values, its nested changes inside;
    //  - a modified row: Modify with the values as fetched and, per field, the
    //    new value or Empty where the value is as fetched; nested changes inside;
    //  - a row unchanged itself whose nested rows changed: Unmodified;
    //  - a deleted row: Delete with the values as fetched; whatever happened to
    //    its nested rows is not sent, as they go with it.
    // This object remembers which row each record of the delta came from, for
    // reconcile(); the rows must stay in place until then.
    data::Delta collect(RowSet& set, const data::FieldDefs& defs);

    // Takes the server's answer to the delta last collected into the rows.
    // When the batch was not stored (more failures than maxErrors, or a
    // failure of the batch as a whole) nothing changes and it answers false.
    // Otherwise the values the server set go into their rows (a new key is
    // carried into the link of the nested rows), every applied record leaves
    // the log, a failed one stays in it, and it answers true.
    bool reconcile(const data::ApplyResult& result, int maxErrors);

    // Puts every row under set back as fetched: inserted rows go, deleted
    // rows come back in their places, modified rows take their fetched values.
    static void revert(RowSet& set, const data::FieldDefs& defs);

    // Carries a change of a master row's key into the link field of its
    // nested rows (defs are the master level's fields). The nested rows take
    // it as if fetched so: nothing enters the log. Only links whose master
    // value differs from oldValues are carried (all when oldValues is empty).
    // Answers whether any nested row changed.
    static bool cascadeLinks(RowData& master, const data::FieldDefs& defs,
                             const VariantList& oldValues);

private:
    // One record of the delta, tied to the row it came from, so that the
    // server's answer (addressed by RecordPath) finds its rows again.
    struct Node {
        RowData* row = nullptr;
        RowSet* set = nullptr;
        const data::FieldDefs* defs = nullptr;
        std::vector<std::vector<Node>> details; // per nested slot
    };

    static QList<data::Change> collectLevel(RowSet& set, const data::FieldDefs& defs,
                                            std::vector<Node>* nodes);
    Node* find(const data::RecordPath& path);

    std::vector<Node> nodes_;
};

} // namespace folio::clientdataset::detail
