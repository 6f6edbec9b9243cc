#include "platform/clientdataset/RowSet.h"

#include <new>

namespace folio::clientdataset::detail {

static_assert(sizeof(RowData) % alignof(Variant) == 0, "the values follow the row unpadded");

RowValues& RowValues::operator=(const VariantList& values) {
    Q_ASSERT(values.size() == size_);
    std::copy(values.begin(), values.end(), data_);
    return *this;
}

RowValues& RowValues::operator=(const RowValues& values) {
    Q_ASSERT(values.size_ == size_);
    if (this != &values) {
        std::copy(values.begin(), values.end(), data_);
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

RowBlock::RowBlock(size_t capacity, qsizetype valueCount)
    : capacity_(capacity), valueCount_(valueCount),
      room_(static_cast<std::byte*>(::operator new(capacity* RowData::footprint(valueCount)))) {}

RowBlock::~RowBlock() {
    ::operator delete(static_cast<void*>(room_));
}

RowPtr RowBlock::make(size_t detailCount) {
    Q_ASSERT(!full());
    void* room = room_ + used_ * RowData::footprint(valueCount_);
    RowPtr row(new (room) RowData(valueCount_, detailCount));
    row->inBlock = true;
    ++used_;
    return row;
}

} // namespace folio::clientdataset::detail
