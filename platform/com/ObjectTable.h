#pragma once

#include "platform/variant/Variant.h"

#include <map>
#include <memory>

namespace folio::com {

class Dispatch;

// The objects that one link holds, by the ids that the link's calls name
// them with. Ids start at 1 and are never given twice in one table. Removing
// an object from the table releases the table's reference to it.
class ObjectTable {
public:
    ObjectTable() = default;
    ~ObjectTable();
    ObjectTable(const ObjectTable&) = delete;
    ObjectTable& operator=(const ObjectTable&) = delete;

    ObjectRef add(std::shared_ptr<Dispatch> object);
    // nullptr when the table holds no object of that id.
    std::shared_ptr<Dispatch> find(quint64 id) const;
    // false when the table holds no object of that id.
    bool release(quint64 id);
    // Releases every object, the newest first.
    void clear();
    qsizetype size() const { return qsizetype(objects_.size()); }

private:
    std::map<quint64, std::shared_ptr<Dispatch>> objects_;
    quint64 nextId_ = 1;
};

} // namespace folio::com
