#pragma once

// The row storage of the client dataset engine. Internal to the engine: the
// datasets hand out fields and positions, never these structures.
//
// Every level (the rows of a top-level dataset, or the nested rows of one
// master row for one nested field) is a RowSet. A row keeps its values in one
// compact list, in the field order of its dataset, and owns the RowSets of its
// nested fields. Rows are held by pointer, so a row keeps its identity (and
// the change log its entry) whatever is inserted or removed around it.

#include "platform/variant/Variant.h"

#include <memory>
#include <set>
#include <vector>

namespace folio::clientdataset::detail {

enum class RowStatus : quint8 {
    Original, // as fetched (or as last applied)
    Inserted, // new on this client
    Modified, // changed since fetched; original holds the fetched values
    Deleted,  // removed from view, kept for the change log; original holds the fetched values
};

// Orders the values of one field for MAX: numbers by value, dates by day,
// text by code points; values of different kinds by kind.
struct ValueLess {
    bool operator()(const Variant& a, const Variant& b) const;
};

// The running state of one aggregate over the posted rows of one RowSet.
struct AggregateState {
    std::multiset<Variant, ValueLess> values; // non-null values (MAX only)
    int rows = 0;                             // posted rows
    int counted = 0;                          // non-null values
};

struct RowSet;

struct RowData {
    quint64 id = 0;     // unique within a dataset tree, never reused
    quint64 order = 0;  // sort key among the rows of its RowSet, fetched and deleted ones included
    quint64 logSeq = 0; // when the row, or one of its nested rows, entered the change log; 0: never
    RowStatus status = RowStatus::Original;
    bool pending = false;        // inserted and not posted yet
    VariantList values;          // one per field; a nested field's value stays Empty
    VariantList original;        // the fetched values of a modified or deleted row
    std::vector<RowSet> details; // one per nested field, in field order
};

struct RowSet {
    std::vector<std::unique_ptr<RowData>> rows;    // live rows in order, the pending one included
    std::vector<std::unique_ptr<RowData>> deleted; // fetched rows deleted on the client
    std::vector<AggregateState> aggregates;        // per aggregate of the dataset showing this set
    quint64 aggregatesVersion = 0; // built for this version of the dataset's aggregates
};

// Spacing of the order keys, so that a row inserted between two others gets a
// key between theirs without renumbering.
constexpr quint64 OrderGap = quint64(1) << 20;

// How the values of a packet level map onto a dataset's fields.
struct LevelMap {
    std::vector<int> valueFrom;  // per field: its index in the packet level, -1 for a nested field
    std::vector<int> detailFrom; // per nested slot: the slot in the packet row
    std::vector<LevelMap> nested;
    bool identity = false; // the packet's fields are the dataset's, in the same order
};

} // namespace folio::clientdataset::detail
