/*
 * Answers the requests of one link: creating an object through a factory of the server, looking up
 * member IDs, invoking a member and releasing an object. Objects live in the session's table, and
 * the ID that a create request is answered with is what later requests name. An unknown class or
 * ID and a failing call become error answers, while a message of another kind throws to the
 * caller.
 */
#include "platform/com/ServerSession.h"

#include "platform/com/ComServer.h"
#include "platform/com/Dispatch.h"
#include "platform/variant/Error.h"

#include <exception>

namespace folio::com {

namespace {

Message unknownObject(quint64 id) {
    return Message::errorAnswer(QStringLiteral("The link holds no object %1").arg(id));
}

// Runs a call, turning every failure into an error answer with its message.
template <class Call> Message guarded(Call call) {
    try {
        return call();
    } catch (const Error& error) {
        // The error's code goes along with its text; the branch below has just a text to pass on.
        return Message::errorAnswer(error.message(), error.code());
    } catch (const std::exception& error) {
        return Message::errorAnswer(QString::fromLocal8Bit(error.what()));
    }
}

} // namespace

ServerSession::ServerSession(ComServer& server) : server_(server) {}

ServerSession::~ServerSession() {
    releaseAll();
}

void ServerSession::releaseAll() {
    objects_.clear();
}

Message ServerSession::answer(const Message& request) {
    switch (request.kind) {
    case Message::Kind::Create:
        return create(request);
    case Message::Kind::GetIds: {
        std::shared_ptr<Dispatch> object = objects_.find(request.object);
        if (!object) {
            return unknownObject(request.object);
        }
        return guarded([&] { return Message::idsAnswer(object->idsOfNames(request.names)); });
    }
    case Message::Kind::Invoke:
        return invoke(request);
    case Message::Kind::Release:
        return objects_.release(request.object) ? Message::releasedAnswer()
                                                : unknownObject(request.object);
    // This is outside guarded, so it reaches the caller as an exception and not the peer as an
    // answer.
    default:
        throw Error(QStringLiteral("A link sent an answer where a request belongs"));
    }
}

Message ServerSession::create(const Message& request) {
    ClassFactory* factory = server_.findFactory(request.name);
    if (!factory) {
        return Message::errorAnswer(
            QStringLiteral("Class not registered: this server has no class %1").arg(request.name));
    }
    // A factory that throws does so before add is called, so nothing is left in the table.
    return guarded(
        [&] { return Message::objectAnswer(objects_.add(factory->createDispatch(link_)).id); });
}

Message ServerSession::invoke(const Message& request) {
    // Held here as well, so that a call that releases its own object still
    // finishes on a living one.
    std::shared_ptr<Dispatch> object = objects_.find(request.object);
    if (!object) {
        return unknownObject(request.object);
    }
    return guarded([&] {
        // A copy, since request is const and the values of out parameters are read back from args
        // after the call.
        VariantList args = request.args;
        Variant value = object->invoke(request.dispid, request.flags, args, objects_);
        QList<QPair<qint32, Variant>> refs;
        const MemberInfo* member =
            object->library()->findMember(object->interfaceInfo(), request.dispid);
        // Counts dispatch arguments, not parameters: for (in a, retval r, out b) r is skipped, b
        // has index 1 and refs holds {1, args[1]}.
        qint32 index = 0;
        for (const ParamInfo& param : member->params) {
            if (param.retval) {
                continue;
            }
            if (param.out) {
                refs.append({index, args[index]});
            }
            ++index;
        }
        return Message::resultAnswer(value, refs);
    });
}

} // namespace folio::com
