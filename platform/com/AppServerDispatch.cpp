/*
 * Carries calls made by dispid with a list of variants over to the typed methods of an IAppServer.
 * invokeMember checks the number of arguments, converts those that must be text or integers, calls
 * the server and writes output values back into the caller's list. An argument of the wrong kind
 * raises an Error before the server is reached. A dispid outside the known operations goes to
 * invokeOwnMember, which here refuses it.
 */
#include "platform/com/AppServerDispatch.h"

#include "platform/variant/Error.h"

namespace folio::com {

namespace {

using provider::IAppServer;

[[noreturn]] void mismatch(const MemberInfo& member, qsizetype index, const char* expected) {
    // An argument the type library does not describe has no name, so its position, counted from 0,
    // stands in the message.
    const QString name =
        index < member.params.size() ? member.params[index].name : QString::number(index);
    throw Error(QStringLiteral("Type mismatch: %1 of %2 must be %3")
                    .arg(name, member.name, QLatin1String(expected)));
}

// Accepts text as it is and turns a blank value into a null string. Nothing else is converted: a
// number passed for a text is a mismatch.
QString text(const MemberInfo& member, const VariantList& args, qsizetype index) {
    const Variant& value = args[index];
    if (value.type() == Variant::Type::String) {
        return value.toString();
    }
    if (value.isBlank()) {
        return QString();
    }
    mismatch(member, index, "text");
}

int integer(const MemberInfo& member, const VariantList& args, qsizetype index) {
    const Variant& value = args[index];
    // Empty and Null differ here: Empty counts as 0, while Null leaves ok false and ends as a
    // mismatch.
    if (value.isEmpty()) {
        return 0;
    }
    bool ok = false;
    const int result = value.isNull() ? 0 : value.toInt(&ok);
    if (!ok) {
        mismatch(member, index, "an integer");
    }
    return result;
}

// The number of arguments of each operation in its published signature.
qsizetype argumentCount(qint32 dispid) {
    // Each count must cover the highest index invokeMember uses for that operation: GetRecords
    // reads up to args[6], hence 7. The count includes output arguments. The answer -1 marks a
    // dispid not listed here, whose count is then not checked.
    switch (dispid) {
    case IAppServer::DispidApplyUpdates:
        return 5;
    case IAppServer::DispidGetRecords:
        return 7;
    case IAppServer::DispidDataRequest:
    case IAppServer::DispidGetParams:
        return 2;
    case IAppServer::DispidGetProviderNames:
        return 0;
    case IAppServer::DispidRowRequest:
    case IAppServer::DispidExecute:
        return 4;
    default:
        return -1;
    }
}

} // namespace

// The target must not be null, as invokeMember dereferences it for every call.
AppServerDispatch::AppServerDispatch(std::shared_ptr<const TypeLibrary> library,
                                     const TypeInfo& interfaceInfo,
                                     ComPtr<provider::IAppServer> target)
    : Dispatch(std::move(library), interfaceInfo), target_(std::move(target)) {}

Variant AppServerDispatch::invokeMember(const MemberInfo& member, VariantList& args,
                                        ObjectTable& objects) {
    IAppServer& server = *target_;
    const qsizetype expected = argumentCount(member.dispid);
    // This has to come before the switch, which indexes args without looking at its size.
    if (expected >= 0 && args.size() != expected) {
        // The type library describes the operation otherwise than it is published.
        throw Error(QStringLiteral("Invalid number of parameters: %1 takes %2, %3 given")
                        .arg(member.name)
                        .arg(expected)
                        .arg(args.size()));
    }
    switch (member.dispid) {
    case IAppServer::DispidApplyUpdates: {
        int errorCount = 0;
        Variant result = server.AS_ApplyUpdates(text(member, args, 0), args[1],
                                                integer(member, args, 2), errorCount, args[4]);
        // Position 3 is output only: what the caller passed there is not read, and it is replaced
        // only if the call returns without throwing.
        args[3] = Variant(errorCount);
        return result;
    }
    case IAppServer::DispidGetRecords: {
        int recsOut = 0;
        Variant result =
            server.AS_GetRecords(text(member, args, 0), integer(member, args, 1), recsOut,
                                 integer(member, args, 3), text(member, args, 4), args[5], args[6]);
        // As with the error count above, args[2] is written after the call and its incoming value
        // plays no part.
        args[2] = Variant(recsOut);
        return result;
    }
    case IAppServer::DispidDataRequest:
        return server.AS_DataRequest(text(member, args, 0), args[1]);
    case IAppServer::DispidGetProviderNames:
        return server.AS_GetProviderNames();
    case IAppServer::DispidGetParams:
        return server.AS_GetParams(text(member, args, 0), args[1]);
    case IAppServer::DispidRowRequest:
        return server.AS_RowRequest(text(member, args, 0), args[1], integer(member, args, 2),
                                    args[3]);
    case IAppServer::DispidExecute:
        server.AS_Execute(text(member, args, 0), text(member, args, 1), args[2], args[3]);
        // The operation has no result, so the caller receives an Empty value.
        return Variant();
    default:
        return invokeOwnMember(member, args, objects);
    }
}

Variant AppServerDispatch::invokeOwnMember(const MemberInfo& member, VariantList& /*args*/,
                                           ObjectTable& /*objects*/) {
    // Reports the member by its name together with that of the interface, and leaves the arguments
    // and objects untouched.
    throw Error(QStringLiteral("Member not found: %1 is not bound on %2")
                    .arg(member.name, interfaceInfo().name));
}

} // namespace folio::com
