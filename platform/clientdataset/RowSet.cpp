/*
 * Keeps each row and its values in one stretch of raw memory and manages their lifetimes by hand.
 * makeRow gives a row an allocation of its own, while RowBlock places rows side by side in room
 * from the shared pool or from operator new. In both cases RowData builds and destroys the values,
 * and RowDeleter frees memory only for a row that stands alone. Rows of a block must therefore be
 * gone before the block is.
 */
#include "platform/clientdataset/RowSet.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

namespace folio::clientdataset::detail {

// valueData takes the address just past the row as the first value, which is properly aligned only
// if this holds.
static_assert(sizeof(RowData) % alignof(Variant) == 0, "the values follow the row unpadded");

RowValues& RowValues::operator=(const VariantList& values) {
    Q_ASSERT(values.size() == size_);
    std::copy_n(values.begin(), std::min(size_, values.size()), data_);
    return *this;
}

// Copies the values, not the pointer: data_ must go on pointing behind its own row.
RowValues& RowValues::operator=(const RowValues& values) {
    Q_ASSERT(values.size_ == size_);
    if (this != &values) {
        std::copy_n(values.begin(), std::min(size_, values.size_), data_);
    }
    return *this;
}

bool RowValues::operator==(const VariantList& values) const {
    return values.size() == size_ && std::equal(begin(), end(), values.begin());
}

RowData::RowData(qsizetype valueCount, size_t detailCount) : values(valueData(), valueCount) {
    Variant* data = valueData();
    qsizetype made = 0;
    try {
        for (; made < valueCount; ++made) {
            new (data + made) Variant();
        }
        details.resize(detailCount);
    } catch (...) {
        // A constructor that throws gets no destructor call, so the values built so far are
        // destroyed here, and only those.
        std::destroy(data, data + made);
        throw;
    }
}

RowData::~RowData() {
    Variant* data = valueData();
    std::destroy(data, data + values.size());
}

size_t RowData::footprint(qsizetype valueCount) {
    return sizeof(RowData) + size_t(valueCount) * sizeof(Variant);
}

void RowDeleter::operator()(RowData* row) const noexcept {
    // Read before the destructor runs, since the flag is part of the row it ends.
    const bool inBlock = row->inBlock;
    row->~RowData();
    if (!inBlock) {
        ::operator delete(static_cast<void*>(row));
    }
}

RowPtr makeRow(qsizetype valueCount, size_t detailCount) {
    void* room = ::operator new(RowData::footprint(valueCount));
    try {
        return RowPtr(new (room) RowData(valueCount, detailCount));
    } catch (...) {
        ::operator delete(room);
        throw;
    }
}

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool AddressSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool AddressSanitized = true;
#else
constexpr bool AddressSanitized = false;
#endif
#else
constexpr bool AddressSanitized = false;
#endif

// The pieces given back by blocks, for the blocks to come.
class PiecePool {
public:
    void* take() {
        {
            std::lock_guard lock(mutex_);
            if (!free_.empty()) {
                void* piece = free_.back();
                free_.pop_back();
                return piece;
            }
        }
        return ::operator new(RowBlock::PieceBytes);
    }
    void give(void* piece) noexcept {
        {
            std::lock_guard lock(mutex_);
            // The limit comes to 512 pieces (32 MiB of 64 KiB each). A piece beyond it, or one the
            // list finds no memory for, is released instead, so giving back never throws.
            if (Keeps && free_.size() < RowBlock::PoolBytes / RowBlock::PieceBytes) {
                try {
                    free_.push_back(piece);
                    return;
                } catch (const std::bad_alloc&) {
                }
            }
        }
        ::operator delete(piece);
    }

private:
    // Under the address sanitizer every piece goes back to the C library, so
    // that a row used after its block is gone is caught.
    static constexpr bool Keeps = !AddressSanitized;
    std::mutex mutex_;
    std::vector<void*> free_;
};

// Never destroyed: a dataset that outlives the statics of this file (one of
// another static) still gives its pieces back to it.
PiecePool& piecePool() {
    static PiecePool* const pool = new PiecePool;
    return *pool;
}

} // namespace

size_t RowBlock::rowsPerPiece(qsizetype valueCount) {
    // A row wider than a piece would divide to 0; it counts as one row per piece, and the
    // constructor then gives it room of its own size.
    return std::max<size_t>(1, PieceBytes / RowData::footprint(valueCount));
}

// piece_ must be declared before room_, because members are initialized in that order and the
// choice of room depends on it.
RowBlock::RowBlock(size_t capacity, qsizetype valueCount)
    : capacity_(capacity), valueCount_(valueCount),
      piece_(capacity == rowsPerPiece(valueCount) &&
             capacity * RowData::footprint(valueCount) <= PieceBytes),
      room_(static_cast<std::byte*>(
          piece_ ? piecePool().take() : ::operator new(capacity* RowData::footprint(valueCount)))) {
}

size_t RowBlock::bytes() const {
    return piece_ ? PieceBytes : capacity_ * RowData::footprint(valueCount_);
}

RowBlock::~RowBlock() {
    if (piece_) {
        piecePool().give(room_);
    } else {
        ::operator delete(static_cast<void*>(room_));
    }
}

RowPtr RowBlock::make(size_t detailCount) {
    Q_ASSERT(!full());
    void* room = room_ + used_ * RowData::footprint(valueCount_);
    RowPtr row(new (room) RowData(valueCount_, detailCount));
    // Must be set before the row is handed out, or RowDeleter would pass the middle of the block
    // to operator delete. used_ moves on only after the row is built, so a constructor that throws
    // leaves its place free for the next call.
    row->inBlock = true;
    ++used_;
    return row;
}

} // namespace folio::clientdataset::detail
