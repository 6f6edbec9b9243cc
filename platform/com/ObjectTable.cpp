/*
 * Keeps shared references to objects under ids from a rising counter, which neither release nor
 * clear sets back. Both removals take entries out of the map before dropping references, so code
 * run by an object's destructor finds its id already gone.
 */
#include "platform/com/ObjectTable.h"

#include "platform/com/Dispatch.h"

namespace folio::com {

ObjectTable::~ObjectTable() {
    clear();
}

ObjectRef ObjectTable::add(std::shared_ptr<Dispatch> object) {
    const quint64 id = nextId_++;
    objects_.emplace(id, std::move(object));
    return ObjectRef{id};
}

// Returns a shared reference, so the object outlives a release while the caller holds it.
std::shared_ptr<Dispatch> ObjectTable::find(quint64 id) const {
    auto it = objects_.find(id);
    return it == objects_.end() ? nullptr : it->second;
}

bool ObjectTable::release(quint64 id) {
    auto it = objects_.find(id);
    if (it == objects_.end()) {
        return false;
    }
    // Out of the table first: the object's end may run code of its own.
    std::shared_ptr<Dispatch> object = std::move(it->second);
    objects_.erase(it);
    object.reset();
    return true;
}

void ObjectTable::clear() {
    std::map<quint64, std::shared_ptr<Dispatch>> objects;
    objects.swap(objects_);
    // Ids rise with age, so walking backwards frees 3, then 2, then 1.
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
        it->second.reset();
    }
}

} // namespace folio::com
