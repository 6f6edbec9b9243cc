#pragma once

#include <optional>

#include "platform/variant/Variant.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace folio::com {

// The flags of an invoke: how the call reaches a member; a caller may give both.
enum DispatchFlag : quint32 {
    DispatchMethod = 0x1,
    DispatchPropertyGet = 0x2,
};

// One message of a link (docs/protocol.md gives the whole protocol). Every
// request gets exactly one answer, in order: its own answer or an error.
//
// CBOR form: an array whose first item is the message's name.
//   requests  ["create", name]                       name: ProgID or braced class ID
//             ["create", name, account]              account: uid of the desk, or null
//             ["getids", object, [name...]]
//             ["invoke", object, dispid, flags, [argument...]]
//             ["release", object]
//   answers   ["object", object]                     to create
//             ["ids", [dispid...]]                   to getids
//             ["result", value, [[index, value]...]] to invoke: the by-reference arguments
//             ["released"]                           to release
//             ["error", message, code]               to any request
//   object: unsigned integer; dispid, code: integer; flags: unsigned integer;
//   argument, value: a variant in its CBOR form.
struct Message {
    enum class Kind { Create, GetIds, Invoke, Release, Object, Ids, Result, Released, Error };

    static Message create(const QString& name);
    // The creation the socket server sends for a desk: with the local
    // account the desk's connection comes from (empty: it could not be told).
    static Message create(const QString& name, std::optional<quint32> peerAccount);
    static Message getIds(quint64 object, const QStringList& names);
    static Message invoke(quint64 object, qint32 dispid, quint32 flags, const VariantList& args);
    static Message release(quint64 object);
    static Message objectAnswer(quint64 object);
    static Message idsAnswer(const QList<qint32>& dispids);
    static Message resultAnswer(const Variant& value, const QList<QPair<qint32, Variant>>& refs);
    static Message releasedAnswer();
    static Message errorAnswer(const QString& message, qint64 code = 0);

    bool isRequest() const { return kind <= Kind::Release; }

    QByteArray encode() const;
    // Throws folio::Error when bytes are not exactly one well-formed message.
    static Message decode(const QByteArray& bytes);

    Kind kind = Kind::Error;
    QString name;                       // create
    bool peerGiven = false;             // create: the third item is there
    std::optional<quint32> peerAccount; // create: its value (null: unknown)
    quint64 object = 0;                 // getids, invoke, release, object
    QStringList names;                  // getids
    qint32 dispid = 0;                  // invoke
    quint32 flags = 0;                  // invoke
    VariantList args;                   // invoke
    QList<qint32> dispids;              // ids
    Variant value;                      // result
    QList<QPair<qint32, Variant>> refs; // result
    QString text;                       // error
    qint64 code = 0;                    // error
};

} // namespace folio::com
