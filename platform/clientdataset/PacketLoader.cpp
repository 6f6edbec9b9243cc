/*
 * Builds a tree of RowSets while DataPacket::read walks the bytes and calls back into this class.
 * fields works out a plan for every level; after that, beginRows opens a level for the set chosen
 * by fields or beginNested just before, and endRows closes it, so the last entry of levels_ is the
 * level being read. Values are moved to their fields as they come, and endRow fills the fields
 * that share a packet value. Rows for which the dataset has no place are read but not stored.
 */
#include "platform/clientdataset/PacketLoader.h"

namespace folio::clientdataset::detail {

// Turns the map around, from "where does this field come from" to "where does this packet value
// go". With valueFrom {1, 0, 1} and two packet fields, target becomes {1, 0}, and the third
// dataset field, which also wants packet field 1, becomes the copy (0, 2).
PacketLoader::Plan PacketLoader::planOf(const LevelMap& map, const data::FieldDefs& packet) {
    Plan plan;
    plan.fieldCount = int(map.valueFrom.size());
    plan.target.assign(size_t(packet.size()), -1);
    plan.slot.assign(size_t(packet.size()), -1);
    for (size_t field = 0; field < map.valueFrom.size(); ++field) {
        const int from = map.valueFrom[field];
        if (from < 0 || from >= packet.size()) {
            continue;
        }
        if (plan.target[size_t(from)] < 0) {
            plan.target[size_t(from)] = int(field);
        } else {
            plan.copies.emplace_back(plan.target[size_t(from)], int(field));
        }
    }
    plan.direct = plan.copies.empty() && packet.size() == plan.fieldCount;
    // Nested fields are exempt from the index test because they carry rows, not a value, and their
    // target stays -1.
    for (int p = 0; plan.direct && p < packet.size(); ++p) {
        plan.direct = packet[p].isNested() || plan.target[size_t(p)] == p;
    }
    plan.nested.resize(map.nested.size());
    for (size_t slot = 0; slot < map.nested.size(); ++slot) {
        // detailFrom names the packet's nested slot; find its field.
        int packetSlot = 0;
        for (int p = 0; p < packet.size(); ++p) {
            if (!packet[p].isNested()) {
                continue;
            }
            // Slots count nested fields only: with nested fields at packet positions 1 and 4, slot
            // 1 is position 4.
            if (packetSlot++ == map.detailFrom[slot]) {
                plan.slot[size_t(p)] = int(slot);
                plan.nested[slot] = planOf(map.nested[slot], packet[p].fields);
                break;
            }
        }
    }
    return plan;
}

std::unique_ptr<RowSet> PacketLoader::load(const QByteArray& bytes) {
    top_ = std::make_unique<RowSet>();
    levels_.clear();
    data::DataPacket::read(bytes, *this);
    return std::move(top_);
}

void PacketLoader::fields(const data::FieldDefs& fields) {
    // Levels point into plan_, so it has to stay unchanged until the last row is read.
    plan_ = planOf(bind_(fields), fields);
    nestedPlan_ = &plan_;
    nestedSet_ = top_.get();
}

void PacketLoader::beginRows(qsizetype expected) {
    Level level;
    level.plan = nestedPlan_;
    level.set = nestedSet_;
    if (level.set && expected > 0) {
        level.set->rows.reserve(size_t(expected));
        level.announced = quint64(expected);
    }
    levels_.push_back(level);
}

void PacketLoader::endRows() {
    levels_.pop_back();
}

void PacketLoader::beginRow() {
    Level& level = levels_.back();
    // With no set the row stays null; beginNested then passes null on, so everything below a
    // dropped level is dropped as well.
    if (!level.set) {
        level.row = nullptr;
        return;
    }
    if (!level.block || level.block->full()) {
        // Room for the rows still announced, at most a piece at a time, so
        // that a packet announcing more rows than it holds costs no more
        // than the rows it holds. Rows of a level whose number is not known
        // get room as they come, doubling, so that a level of few rows (a
        // book's copies) takes little room.
        const quint64 fit = RowBlock::rowsPerPiece(level.plan->fieldCount);
        // Without an announced number the blocks hold 1, 1, 2, 4 rows and so on, up to a full
        // piece. A level that goes past its announced number continues by the same rule, from the
        // rows it already has.
        const quint64 want = level.announced > level.rows ? level.announced - level.rows
                                                          : std::max<quint64>(level.rows, 1);
        auto block =
            std::make_unique<RowBlock>(size_t(std::min(want, fit)), level.plan->fieldCount);
        level.block = block.get();
        level.set->blocks.push_back(std::move(block));
    }
    RowPtr row = level.block->make(level.plan->nested.size());
    row->id = nextRowId_++;
    row->order = ++level.rows * OrderGap;
    level.row = row.get();
    level.set->rows.push_back(std::move(row));
}

Variant* PacketLoader::valueSlots() {
    const Level& level = levels_.back();
    return level.row && level.plan->direct ? level.row->values.data() : nullptr;
}

void PacketLoader::value(int fieldIndex, Variant&& value) {
    const Level& level = levels_.back();
    if (!level.row) {
        return;
    }
    const int target = level.plan->target[size_t(fieldIndex)];
    if (target >= 0) {
        level.row->values[target] = std::move(value);
    }
}

void PacketLoader::beginNested(int fieldIndex) {
    const Level& level = levels_.back();
    const int slot = level.row ? level.plan->slot[size_t(fieldIndex)] : -1;
    nestedPlan_ = slot >= 0 ? &level.plan->nested[size_t(slot)] : nullptr;
    // The row's details got their final size when the row was made, so this pointer stays good
    // while the nested rows are read.
    nestedSet_ = slot >= 0 ? &level.row->details[size_t(slot)] : nullptr;
}

void PacketLoader::endNested() {
    nestedPlan_ = nullptr;
    nestedSet_ = nullptr;
}

void PacketLoader::endRow() {
    const Level& level = levels_.back();
    if (level.row) {
        // Copying waits for the end of the row, when the source field has received its value
        // whatever the order of the packet's fields.
        for (const auto& [from, to] : level.plan->copies) {
            level.row->values[to] = level.row->values[from];
        }
    }
}

} // namespace folio::clientdataset::detail
