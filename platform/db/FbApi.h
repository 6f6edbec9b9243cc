#pragma once

// The thin edge between Firebird's OO API and the rest of this layer: a status
// object per call, ownership of interfaces, and the translation of
// Firebird::FbException (which is not a std::exception) into folio::Error.
// Nothing outside platform/db includes this header.

#include "platform/db/Connection.h"
#include "platform/db/FbRef.h"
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
// Whether code stands anywhere in the status's errors.
bool hasCode(const Firebird::IStatus* status, qint64 code);
// Whether the failure says that the attachment is gone: deleted, shut down,
// or its network link broken. Nothing more can be done on it.
bool linkLost(const Firebird::IStatus* status);

// The desk's words for a database fault that a librarian cannot mend at
// the desk (the database's disk full, its file not writable or not there,
// the database server not answering or refusing the server's user, the link
// to it lost, the server failing a login while it stops or starts), empty
// for any other failure. rethrow makes it the error's face, and Firebird's
// own text its details for the administrator (folio::withDetails).
QString faultSentence(const Firebird::IStatus* status);
// The words for a link lost while work was under way.
QString linkLostSentence();
// The words for a database that could not be opened for a reason that has
// no sentence of its own.
QString openFailedSentence();

// Whether the failure says that another transaction holds (or has just
// changed) a row this one must change: a lock wait that ran out of time.
bool recordHeld(const Firebird::IStatus* status);

// Throws the folio::Error of a Firebird failure, with Firebird's first error
// code. A row held by another transaction becomes a refusal in the desk's
// words, that a desk can show as it is; a fault of faultSentence gets that
// sentence, with Firebird's text (after the context) as its details.
[[noreturn]] void rethrow(const Firebird::FbException& error, const QString& context = {});

// Runs body, turning a Firebird failure into folio::Error.
template <typename Body> auto call(Body&& body, const QString& context = {}) {
    try {
        return body();
    } catch (const Firebird::FbException& error) {
        rethrow(error, context);
    }
}

// The same for work on connection's attachment: a failure that shows the link
// is lost drops the link first (Connection::dropLink), so that the next use
// opens a new attachment.
template <typename Body> auto call(Connection& connection, Body&& body) {
    try {
        return body();
    } catch (const Firebird::FbException& error) {
        if (linkLost(error.getStatus())) {
            connection.dropLink(messageOf(error.getStatus()));
        }
        rethrow(error);
    }
}

// The final calls. Each releases its interface when it succeeds, so ref then
// lets go of it; when it fails ref keeps it (and releases it when reset) and
// the Firebird::FbException goes on.
void commit(Ref<Firebird::ITransaction>& transaction);
void rollback(Ref<Firebird::ITransaction>& transaction);
void free(Ref<Firebird::IStatement>& statement);
void close(Ref<Firebird::IResultSet>& resultSet);
void detach(Ref<Firebird::IAttachment>& attachment);

// A final call on a path that has nobody to tell of a failure (a destructor,
// cleanup after an earlier error): the interface is let go either way.
template <typename T> void endQuietly(Ref<T>& ref, void (*end)(Ref<T>&)) noexcept {
    try {
        end(ref);
    } catch (const Firebird::FbException&) {
    }
    ref.reset();
}

struct Disposer {
    void operator()(Firebird::IXpbBuilder* p) const {
        if (p) {
            p->dispose();
        }
    }
};
using XpbRef = std::unique_ptr<Firebird::IXpbBuilder, Disposer>;

} // namespace folio::db::fb
