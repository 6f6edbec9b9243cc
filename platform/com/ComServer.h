#pragma once

#include "platform/com/ClassFactory.h"
#include "platform/com/TypeLibrary.h"

#include <QHash>
#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

namespace folio::com {

// How the program was started, from its command-line switches.
enum class StartMode {
    Normal,      // by hand; its class objects are available all the same
    Automation,  // by the object model, on demand ("AUTOMATION" or "EMBEDDING")
    RegServer,   // "REGSERVER": write the registry entries and end
    UnregServer, // "UNREGSERVER": remove them and end
};

// The dispatch face of an object through one interface, made by that
// interface's binding (ComServer::registerInterface). Throws folio::Error
// when the object does not implement the interface.
using DispatchBinder = std::function<std::shared_ptr<Dispatch>(
    const ComPtr<IUnknown>& object, const std::shared_ptr<const TypeLibrary>& library)>;

// The object model of one server program: its type library, the list of its
// class factories, the dispatch bindings of its interfaces, its registration
// and the count of its living objects.
//
// Threads: it is made, given its factories, bindings and set-up for links,
// and destroyed on the main thread; while links are served it is only read
// (findFactory, bind, linkSetUp), from every link's thread. The count of
// living objects is kept by the threads that create and release objects, and
// may outlive the server (an object released after the server is gone
// signals nothing).
class ComServer : public QObject {
    Q_OBJECT

public:
    // The type library is the one the program file carries at programPath.
    ComServer(std::shared_ptr<const TypeLibrary> library, QString programPath,
              QObject* parent = nullptr);
    ~ComServer() override;

    // The start mode that the arguments (the program's name left out) ask
    // for: a switch is a word after "-" or "/", in any letter case.
    static StartMode startModeOf(const QStringList& arguments);
    // Whether argument is one of those switches.
    static bool isSwitch(const QString& argument);

    const TypeLibrary& typeLibrary() const { return *library_; }
    const std::shared_ptr<const TypeLibrary>& library() const { return library_; }
    const QString& programPath() const { return programPath_; }
    StartMode startMode() const { return startMode_; }
    void setStartMode(StartMode mode) { startMode_ = mode; }

    ClassFactory& addFactory(const QUuid& classId, Instancing instancing,
                             ThreadingModel threadingModel, ClassFactory::Creator creator,
                             ClassFactory::RegistrationStep registrationStep = {});
    // The same, for a class whose objects need nothing of their link.
    ClassFactory& addFactory(const QUuid& classId, Instancing instancing,
                             ThreadingModel threadingModel,
                             std::function<std::unique_ptr<IUnknown>()> creator,
                             ClassFactory::RegistrationStep registrationStep = {});
    // In the order they were added.
    QList<ClassFactory*> factories() const;
    ClassFactory* findFactory(const QUuid& classId) const;
    // By ProgID or by class ID in its braced text form, in any letter case.
    ClassFactory* findFactory(const QString& name) const;

    void registerInterface(const QUuid& interfaceId, DispatchBinder binder);
    // object's dispatch face through the interface interfaceId.
    std::shared_ptr<Dispatch> bind(const ComPtr<IUnknown>& object, const QUuid& interfaceId) const;

    // Registers the type library (with the program file's path, and its
    // folder as the help folder), then each class: its factory's entries,
    // then its registration step. Throws folio::Error; the registry is left
    // as far as it got.
    void registerServer();
    // Unregisters the type library, then each class: its registration step,
    // then its factory's entries. A registry that cannot be reached is
    // passed over; other failures throw folio::Error.
    void unregisterServer();

    // The LocalServer32 value for a program file: its full path, in double
    // quotes when it holds a blank so that it still reads as one command.
    static QString localServerValue(const QString& programPath);
    // The program file that a LocalServer32 value names.
    static QString programOfLocalServerValue(const QString& value);

    // The objects that the factories made and that are still referenced;
    // safe from any thread.
    int objectCount() const;

    // What a link's thread needs before its first call: the link's state,
    // handed to every object the link creates, held until the link's objects
    // are released and then dropped on that thread. Runs on the link's
    // thread; it may throw folio::Error, which answers the link's requests.
    using LinkSetUp = std::function<std::shared_ptr<LinkState>()>;
    // Serves every link opened from now on apart from the others, on a
    // thread of its own (see LinkThread), after setUp has run there. By
    // default every link is served on the main thread.
    void serveLinksApart(LinkSetUp setUp);
    bool servesLinksApart() const { return servesLinksApart_; }
    const LinkSetUp& linkSetUp() const { return linkSetUp_; }

signals:
    // The last living object was released; emitted on the thread that
    // released it (connect with a queued connection to act on the main
    // thread). Not emitted once the server is being destroyed.
    void lastReleased();

private:
    friend class ClassFactory;
    struct Count;

    // Wraps a new object so that the count follows its life.
    ComPtr<IUnknown> counted(std::unique_ptr<IUnknown> object);

    std::shared_ptr<const TypeLibrary> library_;
    QString programPath_;
    StartMode startMode_ = StartMode::Normal;
    std::vector<std::unique_ptr<ClassFactory>> factories_;
    QHash<QUuid, DispatchBinder> binders_;
    std::shared_ptr<Count> count_;
    bool servesLinksApart_ = false;
    LinkSetUp linkSetUp_;
};

} // namespace folio::com
