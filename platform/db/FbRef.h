#pragma once

// One owner for each Firebird interface, without pulling Firebird's headers
// into every header that holds one: the release happens where the interface
// is complete (in a .cpp of this layer).

#include <memory>

namespace folio::db::fb {

// Releases an interface that is still held when its owner dies, without the
// final call (commit, rollback, free, close, detach). That is what Firebird
// expects after a failed or abandoned use: the work of a released transaction
// is undone, a released statement or attachment goes with its handles.
template <typename T> struct Releaser {
    void operator()(T* p) const {
        if (p) {
            p->release();
        }
    }
};
template <typename T> using Ref = std::unique_ptr<T, Releaser<T>>;

} // namespace folio::db::fb
