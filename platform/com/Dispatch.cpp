/*
 * Translates member names into dispatch IDs and checks calls by ID against the type information
 * before a subclass carries them out. A caller gets its IDs from idsOfNames and passes one to
 * invoke, which tests the member, the kind of call and the number of arguments before it reaches
 * invokeMember.
 */
#include "platform/com/Dispatch.h"

#include "platform/variant/Error.h"

namespace folio::com {

// interfaceInfo_ is a plain reference; the shared library_ keeps what it refers to alive.
Dispatch::Dispatch(std::shared_ptr<const TypeLibrary> library, const TypeInfo& interfaceInfo)
    : library_(std::move(library)), interfaceInfo_(interfaceInfo) {}

Dispatch::~Dispatch() = default;

QList<qint32> Dispatch::idsOfNames(const QStringList& names) const {
    QList<qint32> ids;
    for (const QString& name : names) {
        const MemberInfo* member = library_->findMember(interfaceInfo_, name);
        if (!member) {
            // One unknown name fails the whole request; the IDs found so far are dropped.
            throw Error(QStringLiteral("Unknown name: %1 is no member of %2")
                            .arg(name, interfaceInfo_.name));
        }
        ids.append(member->dispid);
    }
    return ids;
}

Variant Dispatch::invoke(qint32 dispid, quint32 flags, VariantList& args, ObjectTable& objects) {
    const MemberInfo* member = library_->findMember(interfaceInfo_, dispid);
    if (!member) {
        throw Error(QStringLiteral("Member not found: %1 has no member with dispatch ID %2")
                        .arg(interfaceInfo_.name)
                        .arg(dispid));
    }
    // flags is a set of bits, so a call that carries both the method and the property-get bit fits
    // either kind of member. A call with neither is refused.
    const quint32 fits = member->kind == MemberKind::Method ? DispatchMethod : DispatchPropertyGet;
    if ((flags & fits) == 0) {
        throw Error(QStringLiteral("Member not found: %1 is a %2")
                        .arg(member->name, member->kind == MemberKind::Method
                                               ? QStringLiteral("method")
                                               : QStringLiteral("property to read")));
    }
    if (args.size() != member->dispatchArgumentCount()) {
        throw Error(QStringLiteral("Invalid number of parameters: %1 takes %2, %3 given")
                        .arg(member->name)
                        .arg(member->dispatchArgumentCount())
                        .arg(args.size()));
    }
    return invokeMember(*member, args, objects);
}

} // namespace folio::com
