#pragma once

#include "platform/com/Dispatch.h"
#include "platform/com/Unknown.h"
#include "platform/provider/AppServer.h"

namespace folio::com {

// The dispatch face of an application server: the seven IAppServer
// operations by their dispatch IDs, onto a provider::IAppServer. Arguments
// come in the order of the published signatures; the by-reference ones
// (ErrorCount, RecsOut, Params, OwnerData) receive the server's values.
//
// An interface derived from IAppServer adds its own members in a subclass
// through invokeOwnMember.
class AppServerDispatch : public Dispatch {
public:
    AppServerDispatch(std::shared_ptr<const TypeLibrary> library, const TypeInfo& interfaceInfo,
                      ComPtr<provider::IAppServer> target);

    provider::IAppServer& target() const { return *target_; }

protected:
    Variant invokeMember(const MemberInfo& member, VariantList& args,
                         ObjectTable& objects) override;
    // The members that IAppServer does not have; throws "Member not found".
    virtual Variant invokeOwnMember(const MemberInfo& member, VariantList& args,
                                    ObjectTable& objects);

private:
    ComPtr<provider::IAppServer> target_;
};

} // namespace folio::com
