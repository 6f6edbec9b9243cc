#pragma once

// The thin edge between Firebird's OO API and the rest of this layer: a status
// object per call, ownership of interfaces, and the translation of
// Firebird::FbException (which is not a std::exception) into folio::Error.
// Nothing outside platform/db includes this header.

#include "platform/variant/Error.h"

#include <firebird/Interface.h>

#include <memory>

namespace folio::db::fb {

Firebird::IMaster* master();
Firebird::IUtil* util();

// A status wrapper that throws Firebird::FbException and disposes its status.
class Status {
public:
    Status();
    ~Status();
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;

    Firebird::ThrowStatusWrapper* operator&() { return &wrapper_; }

private:
    Firebird::IStatus* status_;
    Firebird::ThrowStatusWrapper wrapper_;
};

// Firebird's own text for a failed status, and its first error code.
QString messageOf(const Firebird::IStatus* status);
qint64 codeOf(const Firebird::IStatus* status);
[[noreturn]] void rethrow(const Firebird::FbException& error, const QString& context = {});

// Runs body, turning a Firebird failure into folio::Error.
template <typename Body> auto call(Body&& body, const QString& context = {}) {
    try {
        return body();
    } catch (const Firebird::FbException& error) {
        rethrow(error, context);
    }
}

// Owning pointers. An interface that is still held when its owner dies is
// released without the final call (commit, free, detach ...), which is what
// Firebird expects after a failed or abandoned use.
template <typename T> struct Releaser {
    void operator()(T* p) const {
        if (p) {
            p->release();
        }
    }
};
template <typename T> using Ref = std::unique_ptr<T, Releaser<T>>;

struct Disposer {
    void operator()(Firebird::IXpbBuilder* p) const {
        if (p) {
            p->dispose();
        }
    }
};
using XpbRef = std::unique_ptr<Firebird::IXpbBuilder, Disposer>;

} // namespace folio::db::fb
