#pragma once

#include "platform/com/Message.h"
#include "platform/com/TypeLibrary.h"
#include "platform/variant/Variant.h"

#include <QList>
#include <QStringList>

#include <memory>

namespace folio::com {

class ObjectTable;

// The dispatch face of an object: member names to dispatch IDs through the
// type information of one interface, and calls by dispatch ID with variant
// arguments. Subclasses bind the members to an object's C++ interface.
class Dispatch {
public:
    // interfaceInfo belongs to library.
    Dispatch(std::shared_ptr<const TypeLibrary> library, const TypeInfo& interfaceInfo);
    virtual ~Dispatch();
    Dispatch(const Dispatch&) = delete;
    Dispatch& operator=(const Dispatch&) = delete;

    const TypeInfo& interfaceInfo() const { return interfaceInfo_; }
    const std::shared_ptr<const TypeLibrary>& library() const { return library_; }

    // The dispatch IDs of the names, in their order, found in any letter case
    // through the interface and its parents. Throws folio::Error naming the
    // first name that is no member.
    QList<qint32> idsOfNames(const QStringList& names) const;

    // Calls member dispid. args are the arguments in the order of the
    // member's signature, without its return value; by-reference arguments
    // receive the callee's values. Objects that the call hands out are added
    // to objects and come back as object references. Throws folio::Error for
    // an unknown member, a call of another kind or with another number of
    // arguments than the member's, and for the member's own failure.
    Variant invoke(qint32 dispid, quint32 flags, VariantList& args, ObjectTable& objects);

protected:
    // Called once the member is known and the call fits it.
    virtual Variant invokeMember(const MemberInfo& member, VariantList& args,
                                 ObjectTable& objects) = 0;

private:
    std::shared_ptr<const TypeLibrary> library_;
    const TypeInfo& interfaceInfo_;
};

} // namespace folio::com
