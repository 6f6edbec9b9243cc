#pragma once

// The row storage of the client dataset engine. Internal to the engine: the
// datasets hand out fields and positions, never these structures.
//
// Every level (the rows of a top-level dataset, or the nested rows of one
// master row for one nested field) is a RowSet. A row keeps its values in the
// field order of its dataset, in its own allocation, and owns the RowSets of
// its nested fields. Rows are held by pointer, so a row keeps its identity
// (and the change log its entry) whatever is inserted or removed around it.
//
// A packet's rows are made in blocks (RowBlock) that their RowSet keeps: one
// piece of room for a few hundred rows instead of two allocations per row. A
// row removed from its set early is destroyed at once; its room is given back
// with its block.

#include "platform/variant/Variant.h"

#include <memory>
#include <set>
#include <span>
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

// The values of one row: as many as its dataset has fields, a number fixed
// when the row is made. They live just behind the row, in its allocation.
class RowValues {
public:
    RowValues(const RowValues&) = delete;

    qsizetype size() const { return size_; }
    Variant& operator[](qsizetype index) { return data_[index]; }
    const Variant& operator[](qsizetype index) const { return data_[index]; }
    const Variant& at(qsizetype index) const {
        Q_ASSERT(index >= 0 && index < size_);
        return data_[index];
    }
    const Variant* begin() const { return data_; }
    const Variant* end() const { return data_ + size_; }
    std::span<const Variant> span() const { return {data_, size_t(size_)}; }
    Variant* data() { return data_; }

    // Takes the values of a list as long as the row (of a longer one, as
    // many as the row holds).
    RowValues& operator=(const VariantList& values);
    RowValues& operator=(const RowValues& values);
    operator VariantList() const { return VariantList(begin(), end()); }
    bool operator==(const VariantList& values) const;
    bool operator!=(const VariantList& values) const { return !(*this == values); }

private:
    friend struct RowData;
    RowValues(Variant* data, qsizetype size) : data_(data), size_(size) {}
    Variant* data_;
    qsizetype size_;
};

struct RowData;
class RowBlock;
struct RowDeleter {
    void operator()(RowData* row) const noexcept;
};
using RowPtr = std::unique_ptr<RowData, RowDeleter>;

// A row of its own allocation, with valueCount Empty values and detailCount
// empty nested sets.
RowPtr makeRow(qsizetype valueCount, size_t detailCount);

struct RowData {
    quint64 id = 0;     // unique within a dataset tree, never reused
    quint64 order = 0;  // sort key among the rows of its RowSet, fetched and deleted ones included
    quint64 logSeq = 0; // when the row, or one of its nested rows, entered the change log; 0: never
    RowStatus status = RowStatus::Original;
    bool pending = false;        // inserted and not posted yet
    bool inBlock = false;        // made in a RowBlock, which gives its room back
    RowValues values;            // one per field; a nested field's value stays Empty
    VariantList original;        // the fetched values of a modified or deleted row
    std::vector<RowSet> details; // one per nested field, in field order

    RowData(const RowData&) = delete;
    ~RowData();

    // The room one row with valueCount values takes.
    static size_t footprint(qsizetype valueCount);

private:
    friend struct RowDeleter;
    friend class RowBlock;
    friend RowPtr makeRow(qsizetype, size_t);
    RowData(qsizetype valueCount, size_t detailCount);
    Variant* valueData() { return reinterpret_cast<Variant*>(this + 1); }
};

// Room for a known number of rows of one width, made one after another. The
// block is kept by the RowSet whose rows it holds and outlives all of them.
//
// A block of as many rows as a piece holds takes a piece (PieceBytes) and
// gives it back to a pool that the next packet takes its pieces from (up to
// PoolBytes are kept), so that a lookup asked again after every save reuses
// the room of its last answer, rather than asking the C library, which may
// have handed that room back to the kernel page by page meanwhile. A smaller
// block (a book's few copies) takes just the room it needs.
//
// Threads: a block belongs to the thread of its dataset; the pool is shared
// by every thread and guarded by a mutex of its own.
class RowBlock {
public:
    static constexpr size_t PieceBytes = 64 * 1024;
    static constexpr size_t PoolBytes = 32 * 1024 * 1024;
    // The rows of valueCount values one piece holds; at least one.
    static size_t rowsPerPiece(qsizetype valueCount);

    RowBlock(size_t capacity, qsizetype valueCount);
    RowBlock(const RowBlock&) = delete;
    ~RowBlock();

    bool full() const { return used_ == capacity_; }
    // The room the block holds, in bytes.
    size_t bytes() const;
    // The next row of the block, with Empty values and detailCount empty
    // nested sets; the block must not be full.
    RowPtr make(size_t detailCount);

private:
    size_t capacity_;
    size_t used_ = 0;
    qsizetype valueCount_;
    bool piece_; // room_ is a piece of the pool
    std::byte* room_;
};

struct RowSet {
    // Declared first so it is destroyed last, after every row it holds.
    std::vector<std::unique_ptr<RowBlock>> blocks;
    std::vector<RowPtr> rows;               // live rows in order, the pending one included
    std::vector<RowPtr> deleted;            // fetched rows deleted on the client
    std::vector<AggregateState> aggregates; // per aggregate of the dataset showing this set
    quint64 aggregatesVersion = 0;          // built for this version of the dataset's aggregates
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
