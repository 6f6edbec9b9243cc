/*
 * Makes the objects of one component class and maintains its registry entries. The constructor
 * looks up the class and its default interface in the server's type library at once, so a factory
 * that exists has its type information. A new object passes from the creator to
 * ComServer::counted, which ties it to the server's count, and then to ComServer::bind when a
 * dispatch face is wanted. Registration writes the entries from the class key inwards;
 * unregistration takes them away in the opposite sense.
 */
#include "platform/com/ClassFactory.h"

#include "platform/com/ComServer.h"
#include "platform/com/Guid.h"
#include "platform/com/Registry.h"
#include "platform/variant/Error.h"

namespace folio::com {

namespace {

// An ID that belongs to another kind of type, such as an interface, is refused like an unknown
// one. The result refers into the server's type library and is valid only as long as that library.
const TypeInfo& coclassOf(const ComServer& server, const QUuid& classId) {
    const TypeInfo* coclass = server.typeLibrary().findType(classId);
    if (!coclass || coclass->kind != TypeKind::CoClass) {
        throw Error(QStringLiteral("The type library %1 holds no class %2")
                        .arg(server.typeLibrary().name, guidText(classId)));
    }
    return *coclass;
}

const TypeInfo& defaultInterfaceOf(const ComServer& server, const TypeInfo& coclass) {
    const TypeInfo* found = server.typeLibrary().findInterface(coclass.defaultInterface);
    if (!found) {
        throw Error(QStringLiteral("The type library does not describe %1, the interface of %2")
                        .arg(coclass.defaultInterface, coclass.name));
    }
    return *found;
}

} // namespace

// The name and description are copied, but defaultInterface_ stays a reference into the type
// library. That holds because the server owns both and declares the library before its factories,
// so the factories are destroyed first.
ClassFactory::ClassFactory(ComServer& server, const QUuid& classId, Instancing instancing,
                           ThreadingModel threadingModel, Creator creator,
                           RegistrationStep registrationStep)
    : server_(server), classId_(classId), instancing_(instancing), threadingModel_(threadingModel),
      creator_(std::move(creator)), registrationStep_(std::move(registrationStep)),
      className_(coclassOf(server, classId).name),
      description_(coclassOf(server, classId).helpString),
      defaultInterface_(defaultInterfaceOf(server, coclassOf(server, classId))) {}

QString ClassFactory::classIdText() const {
    return guidText(classId_);
}

QString ClassFactory::progId() const {
    return server_.typeLibrary().name + QLatin1Char('.') + className_;
}

// The object is counted only after the creator has succeeded, so a creator that throws or returns
// null leaves the server's count as it was.
ComPtr<IUnknown> ClassFactory::createInstance(LinkState* link) const {
    std::unique_ptr<IUnknown> object = creator_(link);
    if (!object) {
        throw Error(QStringLiteral("The class %1 made no object").arg(className_));
    }
    return server_.counted(std::move(object));
}

// The default interface needs a binding from ComServer::registerInterface, or bind throws. The new
// object's only reference is then the temporary here, so the object is deleted and counted out
// again.
std::shared_ptr<Dispatch> ClassFactory::createDispatch(LinkState* link) const {
    return server_.bind(createInstance(link), defaultInterface_.guid);
}

void ClassFactory::updateRegistry(bool doRegister) const {
    Registry registry;
    const QString id = classIdText();
    const QString classKey = QStringLiteral("CLSID\\") + id;
    const QString prog = progId();
    if (doRegister) {
        registry.setValue(classKey, QString(), description_);
        registry.setValue(classKey + QStringLiteral("\\LocalServer32"), QString(),
                          ComServer::localServerValue(server_.programPath()));
        registry.setValue(classKey + QStringLiteral("\\ProgID"), QString(), prog);
        // The ProgID has a key of its own outside CLSID. Its Clsid subkey leads from the name to
        // the class ID, and the ProgID subkey above leads back.
        registry.setValue(prog, QString(), description_);
        registry.setValue(prog + QStringLiteral("\\Clsid"), QString(), id);
        registry.setValue(classKey + QStringLiteral("\\Version"), QString(),
                          server_.typeLibrary().versionText());
        registry.setValue(classKey + QStringLiteral("\\TypeLib"), QString(),
                          guidText(server_.typeLibrary().libraryId));
        // The step is optional, and calling an empty std::function would throw
        // std::bad_function_call.
        if (registrationStep_) {
            registrationStep_(true, id, prog);
        }
    } else {
        if (registrationStep_) {
            registrationStep_(false, id, prog);
        }
        // Subkeys go before the keys that hold them, so the removal does not depend on deleteKey
        // taking a whole tree. An exception on the way leaves the later keys in place.
        registry.deleteKey(classKey + QStringLiteral("\\TypeLib"));
        registry.deleteKey(classKey + QStringLiteral("\\Version"));
        registry.deleteKey(classKey + QStringLiteral("\\ProgID"));
        registry.deleteKey(prog + QStringLiteral("\\Clsid"));
        registry.deleteKey(classKey + QStringLiteral("\\LocalServer32"));
        registry.deleteKey(classKey);
        registry.deleteKey(prog);
    }
}

} // namespace folio::com
