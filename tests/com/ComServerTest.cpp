// The server side of the object model: start modes from the command line,
// the order of registration, announcing class objects on local sockets and
// serving links, and the question before the main window closes while
// objects are alive.
#include "platform/com/ComServer.h"
#include "platform/com/Frame.h"
#include "platform/com/Guid.h"
#include "platform/com/LocalServer.h"
#include "platform/com/Message.h"
#include "platform/com/Registry.h"
#include "platform/com/TypeLibrary.h"
#include "platform/variant/Error.h"
#include "server/CloseGuard.h"
#include "server/ServerFolio_TLB.h"
#include "tests/support/Printers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QMutex>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include "tests/support/Helpers.h"

#include <gtest/gtest.h>

using folio::Error;
using folio::Variant;
using namespace folio::com;
using namespace folio::server;

namespace {

// The least an object needs to be for these tests, which look at registration, counts and links
// rather than at data. Most operations return an empty Variant and leave their by-reference
// arguments alone; AS_DataRequest gives its data back and AS_GetProviderNames returns a list of
// one name.
class Loan : public IRDMEmprestimo {
public:
    folio::Variant AS_ApplyUpdates(const QString&, const Variant&, int, int&, Variant&) override {
        return {};
    }
    folio::Variant AS_GetRecords(const QString&, int, int&, int, const QString&, Variant&,
                                 Variant&) override {
        return {};
    }
    folio::Variant AS_DataRequest(const QString&, const Variant& data) override { return data; }
    folio::Variant AS_GetProviderNames() override {
        return Variant(folio::VariantList{Variant("dspLoan")});
    }
    folio::Variant AS_GetParams(const QString&, Variant&) override { return {}; }
    folio::Variant AS_RowRequest(const QString&, const Variant&, int, Variant&) override {
        return {};
    }
    void AS_Execute(const QString&, const QString&, Variant&, Variant&) override {}
};

std::shared_ptr<const TypeLibrary> serverFolio() {
    // Built on the first call and shared by every server in these tests, so the program's type
    // library is read once. It is const, so one test cannot change what the next one sees.
    static auto library = std::make_shared<const TypeLibrary>(
        TypeLibrary::fromProgram(QStringLiteral(FOLIO_SERVER_PROGRAM)));
    return library;
}

// Puts one limit on the waits of these tests, so that a link that never answers fails a test
// instead of hanging it. answerOn reads with readAll alone, so bytes reach it only while the wait
// lets Qt deliver events.
bool waitUntil(const std::function<bool()>& condition) {
    return folio::test::waitFor(condition, 5000);
}

// Waits for the next answer on socket; an empty message when the link closed.
folio::com::Message answerOn(QLocalSocket& socket) {
    // Lives across the passes of the wait because a frame may arrive in pieces. It is new for each
    // answer, though, so bytes read beyond the first frame are lost: read one answer before
    // sending the next request.
    FrameReader reader;
    QByteArray bytes;
    waitUntil([&] {
        reader.append(socket.readAll());
        // The frame is tried before the state, so an answer that came in just before the link
        // closed is still returned. The state ends the wait early when no answer can come any
        // more.
        return reader.next(bytes) || socket.state() != QLocalSocket::ConnectedState;
    });
    // Running out of time also ends here with no bytes, so a caller that needs an answer has to
    // check its kind.
    return bytes.isEmpty() ? folio::com::Message() : folio::com::Message::decode(bytes);
}

} // namespace

TEST(StartMode, SwitchesAfterDashOrSlashInAnyLetterCase) {
    // Exactly one dash or slash is taken off before the name is compared. "--regserver" leaves
    // "-regserver" and "/opt/regserver" leaves "opt/regserver", so neither is a switch, and a path
    // ending in the word does not start a registration. An unknown switch such as "-x" is passed
    // over and the next argument still counts.
    const QList<QPair<QStringList, StartMode>> cases = {
        {{}, StartMode::Normal},
        {{QStringLiteral("-regserver")}, StartMode::RegServer},
        {{QStringLiteral("/RegServer")}, StartMode::RegServer},
        {{QStringLiteral("/UNREGSERVER")}, StartMode::UnregServer},
        {{QStringLiteral("-UnRegServer")}, StartMode::UnregServer},
        {{QStringLiteral("-Embedding")}, StartMode::Automation},
        {{QStringLiteral("/automation")}, StartMode::Automation},
        {{QStringLiteral("regserver")}, StartMode::Normal},
        {{QStringLiteral("--regserver")}, StartMode::Normal},
        {{QStringLiteral("/opt/regserver")}, StartMode::Normal},
        {{QStringLiteral("-x"), QStringLiteral("/regserver")}, StartMode::RegServer},
    };
    for (const auto& [arguments, mode] : cases) {
        EXPECT_EQ(ComServer::startModeOf(arguments), mode)
            << arguments.join(QLatin1Char(' ')).toStdString();
    }
}

TEST(LocalServerValue, QuotesAPathWithABlankAndReadsItBack) {
    // Quotes appear only where a blank would leave open where the program's path ends.
    EXPECT_EQ(ComServer::localServerValue(QStringLiteral("/opt/folio/ServerFolio")),
              QStringLiteral("/opt/folio/ServerFolio"));
    EXPECT_EQ(ComServer::localServerValue(QStringLiteral("/opt/my folio/ServerFolio")),
              QStringLiteral("\"/opt/my folio/ServerFolio\""));
    // The second path has a blank in the folder and in the file name; both must come back, and the
    // quotes must not.
    for (const char* path : {"/opt/folio/ServerFolio", "/opt/my folio/Server Folio"}) {
        EXPECT_EQ(ComServer::programOfLocalServerValue(
                      ComServer::localServerValue(QString::fromLatin1(path))),
                  QLatin1String(path));
    }
}

TEST(Registration, TypeLibraryFirstThenEachClassWithItsStepLast) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("registry.json"));
    // Set before the server exists, so that its entries go to a file in the temporary folder and
    // not to the registry of the user running the tests.
    qputenv("FOLIO_REGISTRY", path.toLocal8Bit());
    ComServer server(serverFolio(), QStringLiteral("/opt/folio/ServerFolio"));
    // A second view of the same file. The checks inside the step pass only if the server's changes
    // can already be seen from outside when the step runs.
    Registry registry(path);
    const QString typeLib = QStringLiteral("TypeLib\\{D9FD1FD9-662D-4D44-B2A1-6929043EC21E}\\1.0");
    QStringList seen;
    // Turned off for the last unregistration: the entries are gone by then, and the expectations
    // in the step would fail if it ran.
    bool checking = true;
    auto step = [&](bool doRegister, const QString& classId, const QString& progId) {
        const QString classKey = QStringLiteral("CLSID\\") + classId;
        if (!checking) {
            return;
        }
        seen << QStringLiteral("%1 %2").arg(
            doRegister ? QStringLiteral("register") : QStringLiteral("unregister"), progId);
        // Registering, the class's entries are there before its step;
        // unregistering, the step runs while they still are, after the type library went.
        EXPECT_EQ(registry.value(classKey + QStringLiteral("\\ProgID")), progId);
        EXPECT_EQ(registry.value(progId + QStringLiteral("\\Clsid")), classId);
        // The type library is the first to come and the first to go, so its key is there during
        // both register steps and missing during both unregister steps.
        EXPECT_EQ(registry.hasKey(typeLib), doRegister);
    };
    server.addFactory(
        CLASS_RDMEmprestimo, Instancing::MultipleInstance, ThreadingModel::Single,
        [] { return std::make_unique<Loan>(); }, step);
    // No object is created in this test, so Loan can stand in for the class RDMPrincipal although
    // it does not implement that class's interface.
    server.addFactory(
        CLASS_RDMPrincipal, Instancing::MultipleInstance, ThreadingModel::Single,
        [] { return std::make_unique<Loan>(); }, step);

    server.registerServer();
    EXPECT_EQ(registry.value(typeLib), QStringLiteral("ServerFolio Library"));
    EXPECT_EQ(registry.value(typeLib + QStringLiteral("\\0\\win32")),
              QStringLiteral("/opt/folio/ServerFolio"));
    EXPECT_EQ(registry.value(typeLib + QStringLiteral("\\HELPDIR")), QStringLiteral("/opt/folio"));
    server.unregisterServer();
    // Both directions follow the order of the addFactory calls; unregistering does not run
    // backwards.
    EXPECT_EQ(seen, QStringList({QStringLiteral("register ServerFolio.RDMEmprestimo"),
                                 QStringLiteral("register ServerFolio.RDMPrincipal"),
                                 QStringLiteral("unregister ServerFolio.RDMEmprestimo"),
                                 QStringLiteral("unregister ServerFolio.RDMPrincipal")}));
    // Looking one level up also catches an empty class or library key left behind after its values
    // were removed.
    EXPECT_TRUE(registry.subKeys(QStringLiteral("CLSID")).isEmpty());
    EXPECT_TRUE(registry.subKeys(QStringLiteral("TypeLib")).isEmpty());

    // Unregistering what is not there passes it over.
    checking = false;
    EXPECT_NO_THROW(server.unregisterServer());
    // The variable holds for the whole process while the folder goes with this test; left set, it
    // would send later tests to a file in a removed folder.
    qunsetenv("FOLIO_REGISTRY");
}

namespace {

// A server with one class and a folder for its sockets. Each test makes its LocalServer as a local
// variable, so that one ends before the server and the folder it uses.
class LocalServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerServerFolioInterfaces(server);
        server.addFactory(CLASS_RDMEmprestimo, Instancing::MultipleInstance, ThreadingModel::Single,
                          [] { return std::make_unique<Loan>(); });
    }

    // Asks LocalServer for the path, so the tests connect where the class is announced without
    // repeating how the name is built.
    QString socketPath() const {
        return LocalServer::classObjectPath(folder.path(), CLASS_RDMEmprestimo);
    }

    // Sends a frame and waits for the answer; an empty message when the link closed.
    folio::com::Message call(QLocalSocket& socket, const QByteArray& frame) {
        socket.write(frame);
        socket.flush();
        return answerOn(socket);
    }

    // Declared before the server and therefore removed after it.
    QTemporaryDir folder;
    ComServer server{serverFolio(), QStringLiteral("/opt/folio/ServerFolio")};
};

} // namespace

TEST_F(LocalServerTest, ServesLinksAndReleasesTheObjectsOfOneThatBreaksTheProtocol) {
    LocalServer classObjects(server, folder.path());
    classObjects.announce();
    EXPECT_EQ(classObjects.announced(), QList<QUuid>{CLASS_RDMEmprestimo});

    QLocalSocket good;
    QLocalSocket bad;
    good.connectToServer(socketPath());
    bad.connectToServer(socketPath());
    ASSERT_TRUE(good.waitForConnected(2000) && bad.waitForConnected(2000));
    // One link names the class by its GUID, the other by its ProgID. Both reach the same factory,
    // which gives the two objects counted below.
    const auto created =
        call(good, frameOf(folio::com::Message::create(guidText(CLASS_RDMEmprestimo)).encode()));
    ASSERT_EQ(created.kind, folio::com::Message::Kind::Object);
    call(
        bad,
        frameOf(folio::com::Message::create(QStringLiteral("ServerFolio.RDMEmprestimo")).encode()));
    EXPECT_EQ(server.objectCount(), 2);

    // The frame itself is well formed; only its content cannot be decoded. What call returns does
    // not matter here, since the closing of the link is checked next.
    call(bad, frameOf(QByteArray("not cbor at all")));
    EXPECT_TRUE(waitUntil([&] { return bad.state() == QLocalSocket::UnconnectedState; }));
    // The client may see the link close before the server has let go of the object, so the count
    // is waited for and not read once. It drops from 2 to 1, not to 0: the good link keeps its
    // object.
    EXPECT_TRUE(waitUntil([&] { return server.objectCount() == 1; }))
        << "the broken link's object is released";

    // The good link still gets a result, so the broken one took nothing down but itself.
    const auto names = call(
        good,
        frameOf(
            folio::com::Message::invoke(created.object, 20000003, DispatchMethod, {}).encode()));
    EXPECT_EQ(names.kind, folio::com::Message::Kind::Result);
    good.disconnectFromServer();
    // An orderly disconnect releases the link's object just as the broken link did.
    EXPECT_TRUE(waitUntil([&] { return server.objectCount() == 0; }));
    classObjects.withdraw();
    EXPECT_FALSE(QFile::exists(socketPath())) << "withdrawn when it ends";
}

TEST_F(LocalServerTest, ReplacesASocketLeftBehindButNotOneThatIsServed) {
    {
        // A plain file at the socket's path, with nothing listening behind it. The block closes it
        // before the server announces.
        QFile stale(socketPath());
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly)); // what a process that died leaves
    }
    LocalServer first(server, folder.path());
    first.announce();
    EXPECT_EQ(first.announced().size(), 1);

    LocalServer second(server, folder.path());
    // Finding the path in use is no error: announce returns normally and leaves the class out of
    // announced().
    second.announce();
    EXPECT_TRUE(second.announced().isEmpty()) << "the first still serves the class";
    // Withdrawing must remove only what this LocalServer announced. The connection below would
    // fail if it took the first one's socket away.
    second.withdraw();
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    EXPECT_TRUE(socket.waitForConnected(2000));
}

namespace {

// Where each step of a link served apart ran, in the order the steps ran.
struct ThreadLog {
    // Steps are added on the links' threads and read on the main thread, so both methods take the
    // lock.
    QMutex lock;
    QList<QPair<QString, QThread*>> steps;

    void add(const QString& step) {
        QMutexLocker locker(&lock);
        steps.append({step, QThread::currentThread()});
    }
    // Returns a copy made under the lock, so the caller can walk through it without holding up the
    // links.
    QList<QPair<QString, QThread*>> taken() {
        QMutexLocker locker(&lock);
        return steps;
    }
};

// A loan module that notes where it is made and where it goes.
class NotedLoan : public Loan {
public:
    // Keeps a reference, so the log has to outlive every object the factory makes.
    explicit NotedLoan(ThreadLog& log) : log_(log) { log_.add(QStringLiteral("created")); }
    ~NotedLoan() override { log_.add(QStringLiteral("released")); }

private:
    ThreadLog& log_;
};

} // namespace

TEST(LinksApart, EachLinkIsServedOnAThreadOfItsOwnFromSetUpToRelease) {
    // Declared first so that it is destroyed last: the factory, the set-up and its deleter all
    // write to it.
    ThreadLog log;
    ComServer server(serverFolio(), QStringLiteral("/opt/folio/ServerFolio"));
    registerServerFolioInterfaces(server);
    server.addFactory(CLASS_RDMEmprestimo, Instancing::MultipleInstance, ThreadingModel::Single,
                      [&log] { return std::make_unique<NotedLoan>(log); });
    // The set-up returns a shared pointer that holds null but still has a deleter. Such a pointer
    // runs its deleter when the last owner lets go, which is how the test learns when and on which
    // thread the link's state was dropped.
    server.serveLinksApart([&log] {
        log.add(QStringLiteral("set up"));
        return std::shared_ptr<folio::com::LinkState>(
            nullptr, [&log](folio::com::LinkState*) { log.add(QStringLiteral("set-up dropped")); });
    });
    QTemporaryDir folder;
    LocalServer classObjects(server, folder.path());
    classObjects.announce();

    const QByteArray create =
        frameOf(folio::com::Message::create(QStringLiteral("ServerFolio.RDMEmprestimo")).encode());
    QLocalSocket first;
    QLocalSocket second;
    for (QLocalSocket* socket : {&first, &second}) {
        socket->connectToServer(LocalServer::classObjectPath(folder.path(), CLASS_RDMEmprestimo));
        ASSERT_TRUE(socket->waitForConnected(2000));
        socket->write(create);
        socket->flush();
        // Each link has its object before the next one connects, so two links and two objects are
        // certain from here on. The call below counts on the first link's object having the number
        // 1.
        ASSERT_EQ(answerOn(*socket).kind, folio::com::Message::Kind::Object);
    }
    // A call on the first link, answered on its own thread.
    first.write(frameOf(folio::com::Message::invoke(1, 20000003, DispatchMethod, {}).encode()));
    first.flush();
    EXPECT_EQ(answerOn(first).kind, folio::com::Message::Kind::Result);
    EXPECT_EQ(classObjects.linkCount(), 2);

    first.disconnectFromServer();
    // The release happens on the link's own thread, so the main thread has to wait for the count.
    EXPECT_TRUE(waitUntil([&] { return server.objectCount() == 1; }))
        << "a closed link's object is released";
    // Returns only when the links have ended: the count is read right after it without waiting,
    // and the log is taken as complete.
    classObjects.withdraw();
    EXPECT_EQ(server.objectCount(), 0) << "the withdrawal releases the other link's object";

    // Per thread, in order: set up, created, released, set-up dropped.
    QList<QThread*> threads;
    QMap<QThread*, QStringList> stepsOf;
    for (const auto& [step, thread] : log.taken()) {
        // Thread pointers are only compared, never followed, as the threads may be gone by now.
        // Both links were open at once, so their threads cannot have shared an address.
        EXPECT_NE(thread, QThread::currentThread()) << step.toStdString() << " on the main thread";
        if (!threads.contains(thread)) {
            threads.append(thread);
        }
        stepsOf[thread].append(step);
    }
    ASSERT_EQ(threads.size(), 2) << "one thread per link";
    for (QThread* thread : threads) {
        // The object goes before the set-up is dropped, so whatever the set-up holds is still
        // there while the object is being released.
        EXPECT_EQ(stepsOf[thread],
                  (QStringList{QStringLiteral("set up"), QStringLiteral("created"),
                               QStringLiteral("released"), QStringLiteral("set-up dropped")}));
    }
}

TEST(CloseGuard, AsksBeforeClosingWhileObjectsAreAlive) {
    ComServer server(serverFolio(), QStringLiteral("/opt/folio/ServerFolio"));
    // The factory is kept so that the test can create an object directly, without a socket or a
    // session.
    ClassFactory& factory =
        server.addFactory(CLASS_RDMEmprestimo, Instancing::MultipleInstance, ThreadingModel::Single,
                          [] { return std::make_unique<Loan>(); });
    QWidget window;
    window.setWindowTitle(QStringLiteral("Servidor de Aplicação Folio"));
    new CloseGuard(server, &window);
    window.show();

    // Answers the box the guard shows, after looking at it.
    auto answer = [](QMessageBox::StandardButton button, QString* text, bool* noPreselected) {
        // Copies the pointers, so the variables they point to must live until the timer has fired.
        QTimer::singleShot(0, [=] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                return;
            }
            *text = box->text();
            *noPreselected = static_cast<QAbstractButton*>(box->defaultButton()) ==
                                 box->button(QMessageBox::No) &&
                             box->button(QMessageBox::Yes) != nullptr;
            // Comes last because the click ends the box's loop, and the box need not exist after
            // that.
            box->button(button)->click();
        });
    };
    // Must be called before window.close(), which does not return while the box is open; only a
    // timer can press the button. The timer is a child of the window, so one that finds no box, as
    // in the last round, goes with the window.
    auto poll = [&](QMessageBox::StandardButton button, QString* text, bool* noPreselected) {
        // The box runs its own loop; look for it until it is there.
        auto* timer = new QTimer(&window);
        QObject::connect(timer, &QTimer::timeout, [=] {
            if (qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                // Stopped before answering, so that a later tick cannot press a button twice.
                timer->stop();
                answer(button, text, noPreselected);
                timer->deleteLater();
            }
        });
        timer->start(10);
    };

    ComPtr<IUnknown> object = factory.createInstance();
    QString text;
    bool noPreselected = false;
    poll(QMessageBox::No, &text, &noPreselected);
    // close() returns false because the guard held the window back after the No.
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible()) << "No keeps it open";
    EXPECT_EQ(text, CloseGuard::questionText());
    EXPECT_TRUE(text.contains(QStringLiteral("COM objects")) &&
                text.contains(QStringLiteral("active")));
    EXPECT_TRUE(noPreselected);

    // The object is still alive here: Yes closes the window in spite of it.
    poll(QMessageBox::Yes, &text, &noPreselected);
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());

    window.show();
    object.reset();
    EXPECT_EQ(server.objectCount(), 0);
    // Still holds the question of the round before; only when emptied can it show that no box came
    // up.
    text.clear();
    poll(QMessageBox::No, &text, &noPreselected); // would keep the window open, were a box shown
    EXPECT_TRUE(window.close()) << "nothing alive: it closes without asking";
    EXPECT_TRUE(text.isEmpty());
}
