/*
 * Turns a Message into its CBOR array and back, and builds messages through one factory per kind.
 * A factory starts from a default message and sets the kind and the fields that kind uses, so the
 * others keep their defaults. encode and decode share one name table and each switch on the kind.
 * itemCount, encode and decode must agree on the number and order of items of each kind, so a
 * change to one has to be made in all three. No state is kept between calls.
 */
#include "platform/com/Message.h"

#include "platform/data/CborIo.h"
#include "platform/variant/Error.h"

#include "platform/variant/CborWriter.h"
#include <QCborStreamReader>

#include <limits>

namespace folio::com {

namespace cbor = data::cbor;

namespace {

struct Name {
    Message::Kind kind;
    const char* text;
};

// Read in both directions: encode looks up the text by kind, decode the kind by text. A new kind
// needs an entry here, or nameOf would send it as "error" and decode would refuse its name.
constexpr Name Names[] = {
    {Message::Kind::Create, "create"}, {Message::Kind::GetIds, "getids"},
    {Message::Kind::Invoke, "invoke"}, {Message::Kind::Release, "release"},
    {Message::Kind::Object, "object"}, {Message::Kind::Ids, "ids"},
    {Message::Kind::Result, "result"}, {Message::Kind::Released, "released"},
    {Message::Kind::Error, "error"},
};

// The items of each message, its name included.
quint64 itemCount(Message::Kind kind) {
    // encode announces this count before it writes the items, so it has to match what the switch
    // there appends. An invoke has 5: the name, object, dispid, flags and the argument list, which
    // counts as one item however many arguments it holds.
    switch (kind) {
    case Message::Kind::Released:
        return 1;
    case Message::Kind::Create:
    case Message::Kind::Release:
    case Message::Kind::Object:
    case Message::Kind::Ids:
        // For Create this is the form without an account; encode adds one when peerGiven is set.
        return 2;
    case Message::Kind::GetIds:
    case Message::Kind::Result:
    case Message::Kind::Error:
        return 3;
    case Message::Kind::Invoke:
        return 5;
    }
    // Reached only by a value that is none of the enumerators.
    return 1;
}

const char* nameOf(Message::Kind kind) {
    for (const Name& name : Names) {
        if (name.kind == kind) {
            return name.text;
        }
    }
    return "error";
}

// Reads the full 64-bit value and checks it before narrowing. 2147483648 is refused, where a bare
// cast would give -2147483648 and so another dispid or index.
qint32 readInt32(QCborStreamReader& reader, const char* what) {
    const qint64 value = cbor::readInteger(reader, what);
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max()) {
        cbor::fail(QStringLiteral("%1 out of range").arg(QLatin1String(what)));
    }
    return qint32(value);
}

// The same check for unsigned values: 4294967296 is refused, where a bare cast would turn it into
// account or flags 0.
quint32 readUnsigned32(QCborStreamReader& reader, const char* what) {
    const quint64 value = cbor::readUnsigned(reader, what);
    if (value > std::numeric_limits<quint32>::max()) {
        cbor::fail(QStringLiteral("%1 out of range").arg(QLatin1String(what)));
    }
    // The value fits here, since fail never returns.
    return quint32(value);
}

} // namespace

Message Message::create(const QString& name) {
    Message message;
    message.kind = Kind::Create;
    message.name = name;
    return message;
}

Message Message::create(const QString& name, std::optional<quint32> peerAccount) {
    Message message = create(name);
    // Set even when peerAccount is empty, so that encode writes a null third item. An account that
    // could not be told thus stays distinct from a message that carries no account item.
    message.peerGiven = true;
    message.peerAccount = peerAccount;
    return message;
}

Message Message::getIds(quint64 object, const QStringList& names) {
    Message message;
    message.kind = Kind::GetIds;
    message.object = object;
    message.names = names;
    return message;
}

Message Message::invoke(quint64 object, qint32 dispid, quint32 flags, const VariantList& args) {
    Message message;
    message.kind = Kind::Invoke;
    message.object = object;
    message.dispid = dispid;
    message.flags = flags;
    message.args = args;
    return message;
}

Message Message::release(quint64 object) {
    Message message;
    message.kind = Kind::Release;
    message.object = object;
    return message;
}

Message Message::objectAnswer(quint64 object) {
    Message message;
    message.kind = Kind::Object;
    message.object = object;
    return message;
}

Message Message::idsAnswer(const QList<qint32>& dispids) {
    Message message;
    message.kind = Kind::Ids;
    message.dispids = dispids;
    return message;
}

Message Message::resultAnswer(const Variant& value, const QList<QPair<qint32, Variant>>& refs) {
    Message message;
    message.kind = Kind::Result;
    message.value = value;
    message.refs = refs;
    return message;
}

Message Message::releasedAnswer() {
    Message message;
    message.kind = Kind::Released;
    return message;
}

Message Message::errorAnswer(const QString& text, qint64 code) {
    Message message;
    message.kind = Kind::Error;
    message.text = text;
    message.code = code;
    return message;
}

QByteArray Message::encode() const {
    QByteArray bytes;
    CborWriter writer(&bytes);
    // A create is 2 items without the account item and 2 + 1 = 3 with it, whether that item is a
    // number or null.
    writer.startArray(itemCount(kind) + (kind == Kind::Create && peerGiven ? 1 : 0));
    writer.append(QLatin1String(nameOf(kind)));
    switch (kind) {
    case Kind::Create:
        writer.append(name);
        if (peerGiven) {
            if (peerAccount) {
                writer.append(quint64(*peerAccount));
            } else {
                writer.append(nullptr);
            }
        }
        break;
    case Kind::GetIds:
        writer.append(object);
        writer.startArray(quint64(names.size()));
        for (const QString& item : names) {
            writer.append(item);
        }
        writer.endArray();
        break;
    case Kind::Invoke:
        writer.append(object);
        writer.append(qint64(dispid));
        writer.append(quint64(flags));
        writer.startArray(quint64(args.size()));
        for (const Variant& arg : args) {
            // Each variant has to write exactly one CBOR item, because the array was started with
            // the number of arguments.
            arg.writeCbor(writer);
        }
        writer.endArray();
        break;
    case Kind::Release:
    case Kind::Object:
        writer.append(object);
        break;
    case Kind::Ids:
        writer.startArray(quint64(dispids.size()));
        for (qint32 id : dispids) {
            writer.append(qint64(id));
        }
        writer.endArray();
        break;
    case Kind::Result:
        value.writeCbor(writer);
        writer.startArray(quint64(refs.size()));
        for (const auto& ref : refs) {
            // Each entry is an array of its own, index first: a value 7 for argument 1 goes out as
            // [1, 7].
            writer.startArray(2);
            writer.append(qint64(ref.first));
            ref.second.writeCbor(writer);
            writer.endArray();
        }
        writer.endArray();
        break;
    // The name written above is the whole message, matching the count of 1.
    case Kind::Released:
        break;
    case Kind::Error:
        writer.append(text);
        writer.append(code);
        break;
    }
    writer.endArray();
    return bytes;
}

Message Message::decode(const QByteArray& bytes) {
    QCborStreamReader reader(bytes);
    Message message;
    cbor::enterArray(reader, "message");
    const QString name = cbor::readText(reader, "message name");
    // Needed because a new Message already has the kind Error: without it an unknown name would be
    // read as an error answer.
    bool known = false;
    for (const Name& entry : Names) {
        if (name == QLatin1String(entry.text)) {
            message.kind = entry.kind;
            known = true;
        }
    }
    if (!known) {
        cbor::fail(QStringLiteral("unknown message \"%1\"").arg(name));
    }
    switch (message.kind) {
    case Kind::Create:
        message.name = cbor::readText(reader, "class name");
        // The optional account is recognised by whether a third item is there. A message of two
        // items leaves peerGiven false; a null third item sets it and leaves peerAccount empty.
        if (cbor::hasNext(reader)) {
            message.peerGiven = true;
            if (reader.isNull()) {
                // Steps over the null. Left unread, it would be taken for an extra item by the
                // check after the switch.
                reader.next();
            } else {
                message.peerAccount = readUnsigned32(reader, "account");
            }
        }
        break;
    case Kind::GetIds:
        message.object = cbor::readUnsigned(reader, "object");
        cbor::enterArray(reader, "names");
        // Runs until the array has no more items, so an empty list is valid and gives no names.
        while (cbor::hasNext(reader)) {
            message.names.append(cbor::readText(reader, "name"));
        }
        cbor::leave(reader, "names");
        break;
    case Kind::Invoke:
        message.object = cbor::readUnsigned(reader, "object");
        message.dispid = readInt32(reader, "dispid");
        message.flags = readUnsigned32(reader, "flags");
        cbor::enterArray(reader, "arguments");
        while (cbor::hasNext(reader)) {
            message.args.append(Variant::readCbor(reader));
        }
        cbor::leave(reader, "arguments");
        break;
    case Kind::Release:
    case Kind::Object:
        message.object = cbor::readUnsigned(reader, "object");
        break;
    case Kind::Ids:
        cbor::enterArray(reader, "dispids");
        while (cbor::hasNext(reader)) {
            message.dispids.append(readInt32(reader, "dispid"));
        }
        cbor::leave(reader, "dispids");
        break;
    case Kind::Result:
        message.value = Variant::readCbor(reader);
        cbor::enterArray(reader, "by-reference arguments");
        while (cbor::hasNext(reader)) {
            cbor::enterArray(reader, "by-reference argument");
            // Taken before the value, in the order encode writes the pair.
            const qint32 index = readInt32(reader, "argument index");
            message.refs.append({index, Variant::readCbor(reader)});
            cbor::leave(reader, "by-reference argument");
        }
        cbor::leave(reader, "by-reference arguments");
        break;
    case Kind::Released:
        break;
    case Kind::Error:
        message.text = cbor::readText(reader, "error message");
        message.code = cbor::readInteger(reader, "error code");
        break;
    }
    // Each case reads only the items it knows, so anything left in the array is refused here, such
    // as the 1 in ["released", 1].
    if (cbor::hasNext(reader)) {
        cbor::fail(QStringLiteral("extra items in the message \"%1\"").arg(name));
    }
    cbor::leave(reader, "message");
    // Comes after the outer array is left, and refuses bytes that follow a complete message.
    cbor::expectEnd(reader, bytes.size(), "message");
    return message;
}

} // namespace folio::com
