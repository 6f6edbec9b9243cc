#pragma once

// Reading a data packet into a dataset's row storage. Internal to the engine.

#include "platform/clientdataset/RowSet.h"
#include "platform/data/DataPacket.h"

#include <functional>
#include <memory>
#include <vector>

namespace folio::clientdataset::detail {

// Reads the CBOR form of a data::DataPacket straight into RowData: each value
// is decoded once and moved into its place in its row, every list is sized
// once, and no data::Row is built. A packet is refused as
// data::DataPacket::decode refuses it.
class PacketLoader : public data::PacketVisitor {
public:
    // Called once the packet's field definitions are read, before any row:
    // binds the dataset's fields to them and answers the map of the values.
    using Bind = std::function<LevelMap(const data::FieldDefs& fields)>;

    // Rows get their ids from nextRowId, which is advanced.
    PacketLoader(Bind bind, quint64& nextRowId) : bind_(std::move(bind)), nextRowId_(nextRowId) {}

    // The top level's rows of the packet in bytes; throws folio::Error for a
    // damaged packet, and what bind throws.
    std::unique_ptr<RowSet> load(const QByteArray& bytes);

private:
    // How one packet level's values reach a dataset level: LevelMap seen
    // from the packet's side.
    struct Plan {
        std::vector<int> target; // per packet field: the dataset field, or -1
        std::vector<int> slot;   // per packet field: the dataset's nested slot, or -1
        std::vector<std::pair<int, int>>
            copies;               // (from, to) dataset fields naming one packet field
        std::vector<Plan> nested; // per dataset nested slot
        int fieldCount = 0;
        // Every packet field's value goes to the dataset field of its own
        // index, and only there: the reader writes straight into the row.
        bool direct = false;
    };
    // The level being read: its rows go into set (nullptr: read and dropped).
    struct Level {
        const Plan* plan = nullptr;
        RowSet* set = nullptr;
        RowData* row = nullptr;
        quint64 rows = 0;
        quint64 announced = 0;     // the rows the packet said the level holds
        RowBlock* block = nullptr; // where the level's next row is made
    };

    static Plan planOf(const LevelMap& map, const data::FieldDefs& packet);

    void fields(const data::FieldDefs& fields) override;
    void beginRows(qsizetype expected) override;
    void endRows() override;
    void beginRow() override;
    Variant* valueSlots() override;
    void value(int fieldIndex, Variant&& value) override;
    void beginNested(int fieldIndex) override;
    void endNested() override;
    void endRow() override;

    Bind bind_;
    quint64& nextRowId_;
    Plan plan_;
    std::unique_ptr<RowSet> top_;
    std::vector<Level> levels_;
    const Plan* nestedPlan_ = nullptr; // of the nested field whose rows come next
    RowSet* nestedSet_ = nullptr;
};

} // namespace folio::clientdataset::detail
