/*
 * Holds the object model of one server program together: it reads the start switches, keeps the
 * factories and dispatch bindings, writes and removes registry entries and counts living objects.
 * A request finds its ClassFactory through findFactory, and the factory comes back here for
 * counted and bind. The count sits in a block shared with every counted object's deleter, so a
 * release after the server's end still touches valid memory. The factory and binding containers
 * have no lock, so they must be filled before other threads look things up in them.
 */
#include "platform/com/ComServer.h"

#include "platform/com/Guid.h"
#include "platform/com/Registry.h"
#include "platform/variant/Error.h"

#include <QFileInfo>

#include <atomic>
#include <mutex>

namespace folio::com {

// Shared with the deleters of the counted objects, which may outlive the
// server; links served apart create and release objects on their threads.
// The server is cleared under the lock, so that a link's thread that
// releases the last object either signals on a living server or not at all.
struct ComServer::Count {
    // Raised in ComServer::counted and lowered in released, without the lock; only the server
    // pointer needs that.
    std::atomic<int> objects = 0;
    std::mutex lock;
    ComServer* server = nullptr; // guarded by lock

    // Only the decrement that reaches 0 takes the lock: with two objects left, the first release
    // gives 1 and returns, the second gives 0 and signals. The lock is held during the emit, so a
    // directly connected slot must not destroy the server, whose destructor takes the same
    // non-recursive mutex. Another thread may create an object just after the decrement, so a
    // receiver that wants to end the program has to look at objectCount again.
    void released() {
        if (--objects == 0) {
            std::lock_guard<std::mutex> guard(lock);
            if (server) {
                emit server->lastReleased();
            }
        }
    }
};

// The lambda takes a LinkState pointer and drops it, which makes this call resolve to the Creator
// overload rather than to this one again.
ClassFactory& ComServer::addFactory(const QUuid& classId, Instancing instancing,
                                    ThreadingModel threadingModel,
                                    std::function<std::unique_ptr<IUnknown>()> creator,
                                    ClassFactory::RegistrationStep registrationStep) {
    return addFactory(
        classId, instancing, threadingModel,
        [creator = std::move(creator)](LinkState*) { return creator(); },
        std::move(registrationStep));
}

ComServer::ComServer(std::shared_ptr<const TypeLibrary> library, QString programPath,
                     QObject* parent)
    : QObject(parent), library_(std::move(library)), programPath_(std::move(programPath)),
      count_(std::make_shared<Count>()) {
    std::lock_guard<std::mutex> guard(count_->lock);
    count_->server = this;
}

// Waits for a release that is signalling at this moment, then clears the pointer so that later
// releases stay silent. This happens before the members and the QObject base are torn down, while
// emitting is still valid.
ComServer::~ComServer() {
    std::lock_guard<std::mutex> guard(count_->lock);
    count_->server = nullptr;
}

namespace {

// Must be in lower case, because switchWord lowers the argument before it compares.
constexpr const char* Switches[] = {"regserver", "unregserver", "automation", "embedding"};

// The switch's word when argument is one ("-Embedding", "/regserver"), else empty.
QString switchWord(const QString& argument) {
    if (!argument.startsWith(QLatin1Char('-')) && !argument.startsWith(QLatin1Char('/'))) {
        return QString();
    }
    // Only one leading sign is cut off: "--regserver" leaves "-regserver", which matches no
    // switch.
    const QString word = argument.mid(1).toLower();
    for (const char* name : Switches) {
        if (word == QLatin1String(name)) {
            return word;
        }
    }
    return QString();
}

} // namespace

bool ComServer::isSwitch(const QString& argument) {
    return !switchWord(argument).isEmpty();
}

StartMode ComServer::startModeOf(const QStringList& arguments) {
    auto given = [&](const char* name) {
        for (const QString& argument : arguments) {
            if (switchWord(argument) == QLatin1String(name)) {
                return true;
            }
        }
        return false;
    };
    // The order of these tests sets the precedence, not the order on the command line: "-embedding
    // -unregserver" gives UnregServer, and regserver wins over both.
    if (given("regserver")) {
        return StartMode::RegServer;
    }
    if (given("unregserver")) {
        return StartMode::UnregServer;
    }
    if (given("automation") || given("embedding")) {
        return StartMode::Automation;
    }
    return StartMode::Normal;
}

ClassFactory& ComServer::addFactory(const QUuid& classId, Instancing instancing,
                                    ThreadingModel threadingModel, ClassFactory::Creator creator,
                                    ClassFactory::RegistrationStep registrationStep) {
    // findFactory returns the first match, so a second factory for the same class could never be
    // reached by its ID.
    if (findFactory(classId)) {
        throw Error(QStringLiteral("The class %1 has a factory already").arg(guidText(classId)));
    }
    // Each factory is allocated by itself, so the references and pointers handed out stay valid
    // when the vector grows.
    factories_.push_back(std::make_unique<ClassFactory>(*this, classId, instancing, threadingModel,
                                                        std::move(creator),
                                                        std::move(registrationStep)));
    return *factories_.back();
}

QList<ClassFactory*> ComServer::factories() const {
    QList<ClassFactory*> list;
    for (const auto& factory : factories_) {
        list.append(factory.get());
    }
    return list;
}

ClassFactory* ComServer::findFactory(const QUuid& classId) const {
    for (const auto& factory : factories_) {
        if (factory->classId() == classId) {
            return factory.get();
        }
    }
    return nullptr;
}

ClassFactory* ComServer::findFactory(const QString& name) const {
    // A name that reads as a class ID is looked up by ID alone; when no factory has it, the
    // ProgIDs are not tried.
    const QUuid classId = parseGuid(name);
    if (!classId.isNull()) {
        return findFactory(classId);
    }
    for (const auto& factory : factories_) {
        if (factory->progId().compare(name, Qt::CaseInsensitive) == 0) {
            return factory.get();
        }
    }
    return nullptr;
}

// A second binder for the same interface replaces the first.
void ComServer::registerInterface(const QUuid& interfaceId, DispatchBinder binder) {
    binders_.insert(interfaceId, std::move(binder));
}

std::shared_ptr<Dispatch> ComServer::bind(const ComPtr<IUnknown>& object,
                                          const QUuid& interfaceId) const {
    // The match is on the exact ID. Parent interfaces are not searched, so a derived interface
    // needs a binding of its own.
    auto it = binders_.find(interfaceId);
    if (it == binders_.end()) {
        throw Error(
            QStringLiteral("No dispatch binding for the interface %1").arg(guidText(interfaceId)));
    }
    return it.value()(object, library_);
}

QString ComServer::localServerValue(const QString& programPath) {
    if (programPath.contains(QLatin1Char(' '))) {
        return QLatin1Char('"') + programPath + QLatin1Char('"');
    }
    return programPath;
}

// Undoes localServerValue and tolerates text after the closing quote. For "/opt/my app/srv" in
// quotes followed by an argument, the closing quote is at index 16, so the 15 characters from
// index 1 are the path. Without a closing quote the rest of the value is taken, and an unquoted
// value is returned whole, blanks included.
QString ComServer::programOfLocalServerValue(const QString& value) {
    const QString trimmed = value.trimmed();
    if (trimmed.startsWith(QLatin1Char('"'))) {
        const qsizetype end = trimmed.indexOf(QLatin1Char('"'), 1);
        return end < 0 ? trimmed.mid(1) : trimmed.mid(1, end - 1);
    }
    return trimmed;
}

void ComServer::registerServer() {
    Registry registry;
    const QString version = QStringLiteral("TypeLib\\") + guidText(library_->libraryId) +
                            QLatin1Char('\\') + library_->versionText();
    const QString platform =
        library_->platform.isEmpty() ? QStringLiteral("win32") : library_->platform;
    registry.setValue(version, QString(), library_->helpString);
    // The program is entered per locale and platform below the version: locale 0 with no platform
    // named gives the subkey 0\win32.
    registry.setValue(version + QLatin1Char('\\') + QString::number(library_->locale) +
                          QLatin1Char('\\') + platform,
                      QString(), programPath_);
    registry.setValue(version + QStringLiteral("\\FLAGS"), QString(), QStringLiteral("0"));
    registry.setValue(version + QStringLiteral("\\HELPDIR"), QString(),
                      QFileInfo(programPath_).absolutePath());
    for (const auto& factory : factories_) {
        factory->updateRegistry(true);
    }
}

void ComServer::unregisterServer() {
    try {
        Registry registry;
        const QString library = QStringLiteral("TypeLib\\") + guidText(library_->libraryId);
        registry.deleteKey(library + QLatin1Char('\\') + library_->versionText());
        // Other versions of the library may be registered under the same ID, so the library's own
        // key goes only once no subkey is left.
        if (registry.hasKey(library) && registry.subKeys(library).isEmpty()) {
            registry.deleteKey(library);
        }
        for (const auto& factory : factories_) {
            factory->updateRegistry(false);
        }
    } catch (const Error& error) {
        // The error may come from any call in the block, so a registry that becomes unreachable
        // halfway also ends the work quietly, with the remaining entries not removed.
        if (error.code() != Registry::Unreachable) {
            throw;
        }
    }
}

// A snapshot: other threads may change the count before the caller uses it.
int ComServer::objectCount() const {
    return count_->objects;
}

void ComServer::serveLinksApart(LinkSetUp setUp) {
    servesLinksApart_ = true;
    linkSetUp_ = std::move(setUp);
}

ComPtr<IUnknown> ComServer::counted(std::unique_ptr<IUnknown> object) {
    std::shared_ptr<Count> count = count_;
    ++count->objects;
    // The deleter holds its own reference to the count block, which keeps the block alive after
    // the server. It deletes the object before counting it out, so the last object's destructor
    // has finished when lastReleased is emitted.
    return ComPtr<IUnknown>(object.release(), [count](IUnknown* released) {
        delete released;
        count->released();
    });
}

} // namespace folio::com
