#pragma once

#include "platform/com/Dispatch.h"
#include "platform/com/LinkState.h"
#include "platform/com/Unknown.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <memory>

namespace folio::com {

class ComServer;

// One running server process serves every creation request, from every
// client; each request gets a new object.
enum class Instancing { MultipleInstance };
// Every object is created on the thread that serves its link (the server's
// main thread, unless the server serves its links apart) and every call into
// it runs there, one at a time.
enum class ThreadingModel { Single };

// The class factory of one component class: makes its objects and writes its
// registry entries. It takes the class's name, its description (the help
// string) and its default interface from the server's type library, by class
// ID. The server owns its factories (ComServer::addFactory).
//
// Made and registered on the main thread before any link is served; from
// then on it is only read, and createInstance runs on the thread of the link
// that asks (the creator must allow that).
class ClassFactory {
public:
    // A new object of the class, with no owner, for the link whose state is
    // given (nullptr: a link without a set-up, or a call from outside any
    // link).
    using Creator = std::function<std::unique_ptr<IUnknown>(LinkState* link)>;
    // The class's own registration step, after the entries that the factory
    // writes and before those it removes: whether to register, the class ID
    // in its braced text form and the ProgID.
    using RegistrationStep =
        std::function<void(bool doRegister, const QString& classId, const QString& progId)>;

    // Throws folio::Error when the type library holds no class under
    // classId or does not describe the class's default interface.
    ClassFactory(ComServer& server, const QUuid& classId, Instancing instancing,
                 ThreadingModel threadingModel, Creator creator, RegistrationStep registrationStep);
    ClassFactory(const ClassFactory&) = delete;
    ClassFactory& operator=(const ClassFactory&) = delete;

    const QUuid& classId() const { return classId_; }
    QString classIdText() const;
    // The class's name in the type library ("RDMPrincipal").
    const QString& className() const { return className_; }
    const QString& description() const { return description_; }
    // The type library's name, a full stop and the class's name; it does not
    // depend on the program file's name.
    QString progId() const;
    const TypeInfo& defaultInterface() const { return defaultInterface_; }
    Instancing instancing() const { return instancing_; }
    ThreadingModel threadingModel() const { return threadingModel_; }

    // A new object; the server counts it until its last reference is
    // released. Throws folio::Error when the object cannot be made.
    ComPtr<IUnknown> createInstance(LinkState* link = nullptr) const;
    // A new object's dispatch face, through the class's default interface.
    // Throws folio::Error also when the object does not implement it.
    std::shared_ptr<Dispatch> createDispatch(LinkState* link = nullptr) const;

    // Writes the class's entries (class, LocalServer32, ProgID, Version,
    // TypeLib) and then runs its registration step; or, unregistering, runs
    // the step and then removes those entries. Uses the default registry.
    void updateRegistry(bool doRegister) const;

private:
    ComServer& server_;
    QUuid classId_;
    Instancing instancing_;
    ThreadingModel threadingModel_;
    Creator creator_;
    RegistrationStep registrationStep_;
    QString className_;
    QString description_;
    const TypeInfo& defaultInterface_;
};

} // namespace folio::com
