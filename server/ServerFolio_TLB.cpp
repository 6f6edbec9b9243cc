/*
 * Answers dispatch calls on the main module and on the loan modules it hands out.
 * registerServerFolioInterfaces gives the server a factory for each interface, which queries the
 * object for that interface and wraps it in a dispatch object built on the type library's
 * description. RDMPrincipalDispatch answers the members IRDMPrincipal adds and leaves the others
 * to AppServerDispatch. A loan module read from the main one gets the same wrapper as one bound by
 * its own factory, so both answer calls alike.
 */
#include "server/ServerFolio_TLB.h"

#include "platform/com/AppServerDispatch.h"
#include "platform/com/ObjectTable.h"
#include "platform/variant/Error.h"
#include "platform/variant/Wipe.h"

namespace folio::server {

namespace {

// The reference points into library and holds only while that lives, so the callers here pass the
// shared library along with it.
const com::TypeInfo& interfaceOf(const com::TypeLibrary& library, const QUuid& id,
                                 const char* name) {
    const com::TypeInfo* info = library.findType(id);
    // An identity that is found but describes something else, such as a class, is refused like a
    // missing one.
    if (!info || info->kind != com::TypeKind::Interface) {
        throw Error(
            QStringLiteral("The type library does not describe %1").arg(QLatin1String(name)));
    }
    return *info;
}

std::shared_ptr<com::Dispatch>
bindEmprestimo(const com::ComPtr<IRDMEmprestimo>& loan,
               const std::shared_ptr<const com::TypeLibrary>& library) {
    return std::make_shared<com::AppServerDispatch>(
        library, interfaceOf(*library, IID_IRDMEmprestimo, "IRDMEmprestimo"), loan);
}

class RDMPrincipalDispatch : public com::AppServerDispatch {
public:
    RDMPrincipalDispatch(const std::shared_ptr<const com::TypeLibrary>& library,
                         const com::ComPtr<IRDMPrincipal>& principal)
        : AppServerDispatch(library, interfaceOf(*library, IID_IRDMPrincipal, "IRDMPrincipal"),
                            principal),
          principal_(principal) {}

protected:
    Variant invokeOwnMember(const com::MemberInfo& member, VariantList& args,
                            com::ObjectTable& objects) override {
        if (member.dispid == DispidEntrar) {
            // The count is tested first, so args[0] and args[1] are read only when both exist.
            if (args.size() != 2 || args[0].type() != Variant::Type::String ||
                args[1].type() != Variant::Type::String) {
                throw Error(QStringLiteral("Entrar takes a user and a password, both text"));
            }
            // The password of the request, in every copy of the call that
            // shares it, is overwritten once the login is done with it.
            QString senha = args[1].toString();
            // A destructor does the wiping so that it also happens when Entrar refuses the login
            // by throwing.
            struct Apagar {
                QString& senha;
                ~Apagar() { wipe(senha); }
            } apagar{senha};
            return Variant(principal_->Entrar(args[0].toString(), senha));
        }
        if (member.dispid == DispidExigeEntrada) {
            return Variant(principal_->ExigeEntrada());
        }
        // Members other than the three handled here go to the base class, so a new member of
        // IRDMPrincipal needs its own branch above this one.
        if (member.dispid != DispidRDMEmprestimo) {
            return AppServerDispatch::invokeOwnMember(member, args, objects);
        }
        com::ComPtr<IRDMEmprestimo> loan;
        const com::HResult result = principal_->Get_RDMEmprestimo(loan);
        // The getter reports failure as a result and never throws; here it becomes an exception
        // carrying the same message, the way the other branches fail.
        if (result.failed()) {
            throw Error(result.message());
        }
        if (!loan) {
            throw Error(QStringLiteral("RDMEmprestimo handed out no loan module"));
        }
        // The new wrapper goes into the caller's object table, and the caller receives what the
        // table answers for it, not the module itself. Each read adds another entry.
        return Variant(objects.add(bindEmprestimo(loan, library())));
    }

private:
    com::ComPtr<IRDMPrincipal> principal_;
};

} // namespace

void registerServerFolioInterfaces(com::ComServer& server) {
    server.registerInterface(
        IID_IRDMPrincipal, [](const com::ComPtr<com::IUnknown>& object,
                              const std::shared_ptr<const com::TypeLibrary>& library) {
            com::ComPtr<IRDMPrincipal> principal = com::queryInterface<IRDMPrincipal>(object);
            // A failed query gives a null pointer, which has to stop here because the wrapper
            // calls through it without testing.
            if (!principal) {
                throw Error(
                    QStringLiteral("Interface not supported: the object is no IRDMPrincipal"));
            }
            return std::shared_ptr<com::Dispatch>(
                std::make_shared<RDMPrincipalDispatch>(library, principal));
        });
    server.registerInterface(
        IID_IRDMEmprestimo, [](const com::ComPtr<com::IUnknown>& object,
                               const std::shared_ptr<const com::TypeLibrary>& library) {
            com::ComPtr<IRDMEmprestimo> loan = com::queryInterface<IRDMEmprestimo>(object);
            if (!loan) {
                throw Error(
                    QStringLiteral("Interface not supported: the object is no IRDMEmprestimo"));
            }
            return bindEmprestimo(loan, library);
        });
}

} // namespace folio::server
