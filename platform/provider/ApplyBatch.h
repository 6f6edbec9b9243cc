#pragma once

#include "platform/variant/Variant.h"

#include <QHash>
#include <QString>

#include <map>
#include <memory>
#include <vector>

namespace folio::provider {

class DataSetProvider;

// One change log being applied by a provider (DataSetProvider::applyUpdates),
// as its handlers see it: the save's options (AS_ApplyUpdates's MaxErrors and
// OwnerData) and the state the handlers keep for this batch alone, made
// empty at its start and gone at its end, so that nothing carries over from
// an earlier batch of the same provider.
//
// Each record of the batch is one unit of work: a record that fails leaves
// nothing of itself in the database (its statements, and those its handlers
// ran, are undone to a savepoint taken before it), and nothing of itself in
// the batch's state either: lastKey and every state kept are as they were
// before the record. A record's unit holds its nested records: a master that
// fails takes its nested records with it (those are answered as not stored).
//
// Not thread-safe: used on the thread applying the batch, during the batch.
class ApplyBatch {
public:
    ApplyBatch(DataSetProvider& provider, int maxErrors, Variant& ownerData);
    ~ApplyBatch();
    ApplyBatch(const ApplyBatch&) = delete;
    ApplyBatch& operator=(const ApplyBatch&) = delete;

    DataSetProvider& provider() const { return provider_; }
    // How many records may fail before the batch stops and stores nothing
    // (-1: any number).
    int maxErrors() const { return maxErrors_; }
    // What the client sent with the change log (Empty when it sent none);
    // handlers may change what goes back to the client.
    Variant& ownerData() const { return ownerData_; }
    // The save's option name in the OwnerData (data::optionOf).
    Variant option(const QString& name) const;

    // The key the master record inserted last in this batch was given, for
    // the nested records inserted after it: Empty until one is set.
    Variant lastKey(const QString& field) const { return lastKeys_.value(field); }
    void setLastKey(const QString& field, const Variant& key) { lastKeys_.insert(field, key); }

    // Makes state (a handler's own, of a copyable type) part of this batch:
    // it is made T{} now and again once the batch ends, and a record that
    // fails leaves it as it was before the record (a copy is kept before
    // each record, when records are undone one by one). For the handlers
    // that gather what the records touched and check it once the batch is
    // written; state must outlive the batch.
    template <class T> void keep(T& state) {
        state = T{};
        kept_.push_back(std::make_unique<Kept<T>>(state));
    }

    // The batch's state as it stands, to be put back with restore when the
    // record begun after it fails (DataSetProvider's use).
    class Snapshot;
    Snapshot snapshot() const;
    void restore(Snapshot&& snapshot);

private:
    struct Slot {
        virtual ~Slot() = default;
        virtual std::shared_ptr<void> copy() const = 0;
        // Puts a copy back, or (none) makes the state T{}.
        virtual void restore(const std::shared_ptr<void>& copy) = 0;
    };
    template <class T> struct Kept : Slot {
        explicit Kept(T& state) : state(state) {}
        ~Kept() override { state = T{}; }
        std::shared_ptr<void> copy() const override { return std::make_shared<T>(state); }
        void restore(const std::shared_ptr<void>& copy) override {
            state = copy ? *static_cast<const T*>(copy.get()) : T{};
        }
        T& state;
    };

    DataSetProvider& provider_;
    int maxErrors_;
    Variant& ownerData_;
    QHash<QString, Variant> lastKeys_;
    std::vector<std::unique_ptr<Slot>> kept_;
};

class ApplyBatch::Snapshot {
public:
    Snapshot() = default;
    Snapshot(Snapshot&&) = default;
    Snapshot& operator=(Snapshot&&) = default;

private:
    friend class ApplyBatch;
    QHash<QString, Variant> lastKeys_;
    std::vector<std::shared_ptr<void>> copies_; // one per kept state, in order
};

} // namespace folio::provider
