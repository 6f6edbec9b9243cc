/*
 * Saves a batch's last keys and kept states as copies and puts them back when a record fails,
 * pairing each copy with its slot by position.
 */
#include "platform/provider/ApplyBatch.h"

#include "platform/data/Params.h"

namespace folio::provider {

ApplyBatch::ApplyBatch(DataSetProvider& provider, int maxErrors, Variant& ownerData)
    : provider_(provider), maxErrors_(maxErrors), ownerData_(ownerData) {}

// Destroying kept_ resets every handler's state to T{} through the reference its slot holds.
ApplyBatch::~ApplyBatch() = default;

Variant ApplyBatch::option(const QString& name) const {
    return data::optionOf(ownerData_, name);
}

ApplyBatch::Snapshot ApplyBatch::snapshot() const {
    Snapshot snapshot;
    snapshot.lastKeys_ = lastKeys_;
    snapshot.copies_.reserve(kept_.size());
    for (const auto& slot : kept_) {
        snapshot.copies_.push_back(slot->copy());
    }
    return snapshot;
}

void ApplyBatch::restore(Snapshot&& snapshot) {
    lastKeys_ = std::move(snapshot.lastKeys_);
    // A state first kept by the failed record goes back to T{}.
    for (size_t i = 0; i < kept_.size(); ++i) {
        // Slots are only ever appended, so index i means the same state in both lists; with 2
        // copies and 3 slots, slot 2 gets nullptr.
        kept_[i]->restore(i < snapshot.copies_.size() ? snapshot.copies_[i] : nullptr);
    }
}

} // namespace folio::provider
