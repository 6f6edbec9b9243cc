// Dispatch calls as a link makes them: objects created by class, names to
// dispatch IDs, calls by dispatch ID with the by-reference arguments coming
// back, failures as error answers with their message, and the property
// RDMEmprestimo handing out a new object of the link on every read.
#include "platform/com/Dispatch.h"
#include "platform/com/ComServer.h"
#include "platform/com/ServerSession.h"
#include "platform/com/TypeLibrary.h"
#include "platform/variant/Error.h"
#include "server/ServerFolio_TLB.h"
#include "tests/support/Printers.h"

#include <gtest/gtest.h>

using folio::Error;
using folio::ObjectRef;
using folio::Variant;
using folio::VariantList;
using namespace folio::com;
using namespace folio::server;
using folio::provider::IAppServer;

namespace {

// Answers every operation with what it was given, so that a test sees the
// arguments arrive and the by-reference ones come back.
class EchoServer : public virtual IAppServer {
public:
    QString lastCall;
    VariantList lastArgs;

    Variant AS_ApplyUpdates(const QString& provider, const Variant& delta, int maxErrors,
                            int& errorCount, Variant& ownerData) override {
        note("AS_ApplyUpdates", {provider, delta, maxErrors, ownerData});
        // Derived from the input, so the value coming back shows that maxErrors arrived: 0 gives
        // 1.
        errorCount = maxErrors + 1;
        ownerData = Variant("owner after apply");
        return Variant(QByteArray("result"));
    }
    Variant AS_GetRecords(const QString& provider, int count, int& recsOut, int options,
                          const QString& commandText, Variant& params,
                          Variant& ownerData) override {
        note("AS_GetRecords", {provider, count, options, commandText, params, ownerData});
        // Also derived from the input: a count of -1 comes back as -2, which no default value
        // could be mistaken for.
        recsOut = count * 2;
        params = Variant(VariantList{Variant("params after fetch")});
        ownerData = Variant("owner after fetch");
        return Variant(QByteArray("packet"));
    }
    Variant AS_DataRequest(const QString& provider, const Variant& data) override {
        note("AS_DataRequest", {provider, data});
        // One agreed value makes the operation fail, so a test can bring about an error from
        // inside an object. The code 42 lets it check that the number travels along with the text.
        if (data == Variant("fail")) {
            throw Error(QStringLiteral("The provider refused the request"), 42);
        }
        return data;
    }
    Variant AS_GetProviderNames() override {
        note("AS_GetProviderNames", {});
        return Variant(VariantList{Variant("dspA"), Variant("dspB")});
    }
    Variant AS_GetParams(const QString& provider, Variant& ownerData) override {
        note("AS_GetParams", {provider, ownerData});
        // The numbers 7 to 10 differ from operation to operation and from argument to argument, so
        // a mix-up would show.
        ownerData = Variant(7);
        return Variant("params");
    }
    Variant AS_RowRequest(const QString& provider, const Variant& row, int requestType,
                          Variant& ownerData) override {
        note("AS_RowRequest", {provider, row, requestType, ownerData});
        ownerData = Variant(8);
        return Variant();
    }
    void AS_Execute(const QString& provider, const QString& commandText, Variant& params,
                    Variant& ownerData) override {
        note("AS_Execute", {provider, commandText, params, ownerData});
        params = Variant(9);
        ownerData = Variant(10);
    }

private:
    // Called first in each operation, before the by-reference arguments are overwritten, so the
    // list holds what came in. Arguments that only carry a value out, errorCount and recsOut, are
    // left out of it.
    void note(const char* call, const VariantList& args) {
        lastCall = QLatin1String(call);
        lastArgs = args;
    }
};

// Lets TestPrincipal reach the factory, since its own factory makes it without arguments. It
// points into the fixture's server: SetUp sets it anew for each test, and it is good only while
// that server lives.
ClassFactory* loanFactory = nullptr;
// Counts constructions, not living objects; it does not go down when a loan is released.
int loansMade = 0;

// EchoServer supplies the IAppServer operations and IRDMEmprestimo the interface the class
// promises. EchoServer inherits IAppServer virtually so that both sides can share one base and its
// overrides serve the interface too.
class TestLoan : public EchoServer, public IRDMEmprestimo {
public:
    TestLoan() { ++loansMade; }
};

// The main module of the tests: it echoes like the loan module and adds the login and the property
// that makes loan modules.
class TestPrincipal : public EchoServer, public IRDMPrincipal {
public:
    // Reports failure through its HResult while Entrar throws. The tests expect both ways to reach
    // the client as an error answer with the message.
    folio::com::HResult Get_RDMEmprestimo(ComPtr<IRDMEmprestimo>& Value) override {
        // Emptied before anything can fail, so a failure never leaves an older object in Value.
        Value.reset();
        if (failLoans) {
            return HResult::failure(QStringLiteral("No loan module today"));
        }
        // Goes through the factory and not through make_unique, so that the server counts the new
        // object; queryInterface then gives the typed pointer.
        Value = queryInterface<IRDMEmprestimo>(loanFactory->createInstance());
        return HResult::ok();
    }
    QString Entrar(const QString& Usuario, const QString& Senha) override {
        // Only the password decides, and its letter case counts. The user name just goes into the
        // answer: "ANA" gives "BALCAO de ANA".
        if (Senha != QLatin1String("certa")) {
            throw Error(QStringLiteral("Usuário ou senha inválidos"));
        }
        return QStringLiteral("BALCAO de ") + Usuario;
    }
    bool ExigeEntrada() override { return true; }
    // Static because the tests hold only the number of an object, never the object itself.
    static inline bool failLoans = false;
};

// Has no interface beyond IUnknown, so it cannot be what the class RDMPrincipal promises.
class NotAPrincipal : public IUnknown {};

class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerServerFolioInterfaces(server);
        loanFactory =
            &server.addFactory(CLASS_RDMEmprestimo, Instancing::MultipleInstance,
                               ThreadingModel::Single, [] { return std::make_unique<TestLoan>(); });
        server.addFactory(CLASS_RDMPrincipal, Instancing::MultipleInstance, ThreadingModel::Single,
                          [] { return std::make_unique<TestPrincipal>(); });
        // These two outlive the fixture, so each test has to start them afresh.
        loansMade = 0;
        TestPrincipal::failLoans = false;
    }

    // Creates an object over the session and returns its number on the link. The check is an
    // EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value; if
    // creation fails, the test goes on with whatever number the answer carries.
    quint64 create(const QString& name) {
        Message answer = session.answer(Message::create(name));
        EXPECT_EQ(answer.kind, Message::Kind::Object) << answer.text.toStdString();
        return answer.object;
    }
    // Hands the request straight to the session, with no socket or encoding in between. Reading a
    // property takes other flags than the default, or the member is not found.
    Message invoke(quint64 object, qint32 dispid, const VariantList& args,
                   quint32 flags = DispatchMethod) {
        return session.answer(Message::invoke(object, dispid, flags, args));
    }

    ComServer server{std::make_shared<const TypeLibrary>(
                         TypeLibrary::fromProgram(QStringLiteral(FOLIO_SERVER_PROGRAM))),
                     QStringLiteral("/opt/folio/ServerFolio")};
    // Declared after the server it refers to and therefore destroyed before it.
    ServerSession session{server};
};

} // namespace

TEST_F(DispatchTest, FactoriesTakeNameDescriptionAndInterfaceFromTheLibrary) {
    // The ProgID is found in lower case, and further down the GUID text in lower case leads to the
    // very same factory.
    ClassFactory* principal = server.findFactory(QStringLiteral("serverfolio.rdmprincipal"));
    ASSERT_NE(principal, nullptr);
    EXPECT_EQ(principal->className(), QStringLiteral("RDMPrincipal"));
    EXPECT_EQ(principal->description(), QStringLiteral("RDMPrincipal Object"));
    EXPECT_EQ(principal->progId(), QStringLiteral("ServerFolio.RDMPrincipal"));
    EXPECT_EQ(principal->defaultInterface().guid, IID_IRDMPrincipal);
    EXPECT_EQ(server.findFactory(QStringLiteral("{a8c0bd99-d424-44cb-b81c-6dbfcfa701d0}")),
              principal);
    EXPECT_EQ(loanFactory->defaultInterface().name, QStringLiteral("IRDMEmprestimo"));

    // The GUID is in the library, but as an interface, so there is no class for a factory to
    // describe.
    EXPECT_THROW(server.addFactory(IID_IRDMPrincipal, Instancing::MultipleInstance,
                                   ThreadingModel::Single,
                                   [] { return std::make_unique<TestLoan>(); }),
                 Error)
        << "an interface's GUID names no class";
    // SetUp has already added a factory for this class; the second is refused instead of replacing
    // the first.
    EXPECT_THROW(server.addFactory(CLASS_RDMPrincipal, Instancing::MultipleInstance,
                                   ThreadingModel::Single,
                                   [] { return std::make_unique<TestPrincipal>(); }),
                 Error)
        << "one factory per class";
}

TEST_F(DispatchTest, NamesResolveInAnyLetterCase) {
    const quint64 principal = create(QStringLiteral("ServerFolio.RDMPrincipal"));
    Message answer = session.answer(Message::getIds(
        principal, {QStringLiteral("rdmemprestimo"), QStringLiteral("AS_GETRECORDS"),
                    QStringLiteral("AS_ApplyUpdates")}));
    ASSERT_EQ(answer.kind, Message::Kind::Ids);
    // The IDs come back in the order the names were asked for, so a client can match them by
    // position.
    EXPECT_EQ(answer.dispids,
              (QList<qint32>{301, IAppServer::DispidGetRecords, IAppServer::DispidApplyUpdates}));

    // One unknown name fails the whole request, though AS_GetRecords alone would resolve. The
    // message names the one that was not found.
    answer = session.answer(
        Message::getIds(principal, {QStringLiteral("AS_GetRecords"), QStringLiteral("Nada")}));
    ASSERT_EQ(answer.kind, Message::Kind::Error);
    EXPECT_TRUE(answer.text.contains(QStringLiteral("Nada")));

    const quint64 loan = create(QStringLiteral("ServerFolio.RDMEmprestimo"));
    // Names are looked up on the object's own interface: the same name resolves on the principal
    // above.
    answer = session.answer(Message::getIds(loan, {QStringLiteral("RDMEmprestimo")}));
    EXPECT_EQ(answer.kind, Message::Kind::Error) << "the loan module has no such property";
}

TEST_F(DispatchTest, TheLoginTakesAUserAndAPasswordAndGivesItsRefusalBack) {
    const quint64 object = create(QStringLiteral("ServerFolio.RDMPrincipal"));
    Message answer = session.answer(
        Message::getIds(object, {QStringLiteral("Entrar"), QStringLiteral("exigeentrada")}));
    ASSERT_EQ(answer.kind, Message::Kind::Ids);
    EXPECT_EQ(answer.dispids, (QList<qint32>{DispidEntrar, DispidExigeEntrada}));

    answer = invoke(object, DispidExigeEntrada, {}, 2);
    ASSERT_EQ(answer.kind, Message::Kind::Result) << answer.text.toStdString();
    EXPECT_EQ(answer.value, Variant(true));
    answer = invoke(object, DispidEntrar, {Variant("ANA"), Variant("certa")});
    ASSERT_EQ(answer.kind, Message::Kind::Result) << answer.text.toStdString();
    EXPECT_EQ(answer.value, Variant("BALCAO de ANA"));
    // The text thrown by Entrar has to arrive word for word, as the client has nothing else to
    // show for the refusal.
    answer = invoke(object, DispidEntrar, {Variant("ANA"), Variant("errada")});
    ASSERT_EQ(answer.kind, Message::Kind::Error);
    EXPECT_EQ(answer.text, QStringLiteral("Usuário ou senha inválidos"));
    // One argument too few, a number where the password belongs, and one argument too many. The
    // password in the last list is right, so it is the extra argument alone that gets the call
    // refused.
    for (const VariantList& wrong :
         {VariantList{Variant("ANA")}, VariantList{Variant("ANA"), Variant(1)},
          VariantList{Variant("ANA"), Variant("certa"), Variant()}}) {
        answer = invoke(object, DispidEntrar, wrong);
        EXPECT_EQ(answer.kind, Message::Kind::Error);
    }
}

TEST_F(DispatchTest, CallsPassTheirArgumentsAndGiveTheByReferenceOnesBack) {
    const quint64 object = create(QStringLiteral("ServerFolio.RDMPrincipal"));
    struct Case {
        qint32 dispid;
        VariantList args;
        VariantList arrived;
        Variant result;
        // Pairs of an argument's position, counted from 0, and the value it has after the call.
        // Positions that are not listed were only passed in.
        QList<QPair<qint32, Variant>> refs;
    };
    // The argument lists have a place for every parameter, with an empty Variant where a value
    // only comes out. In the AS_GetRecords case position 2 goes in empty and comes back as -2,
    // twice the count of -1, while positions 5 and 6 return the new params and owner data.
    // AS_DataRequest and AS_GetProviderNames have no by-reference arguments, so their lists of
    // refs stay empty.
    const QList<Case> cases = {
        {IAppServer::DispidApplyUpdates,
         {Variant("dspLivro"), Variant(QByteArray("delta")), Variant(0), Variant(),
          Variant("owner")},
         {Variant("dspLivro"), Variant(QByteArray("delta")), Variant(0), Variant("owner")},
         Variant(QByteArray("result")),
         {{3, Variant(1)}, {4, Variant("owner after apply")}}},
        {IAppServer::DispidGetRecords,
         {Variant("dspLivro"), Variant(-1), Variant(), Variant(0), Variant(""), Variant(),
          Variant()},
         {Variant("dspLivro"), Variant(-1), Variant(0), Variant(""), Variant(), Variant()},
         Variant(QByteArray("packet")),
         {{2, Variant(-2)},
          {5, Variant(VariantList{Variant("params after fetch")})},
          {6, Variant("owner after fetch")}}},
        {IAppServer::DispidDataRequest,
         {Variant("dspLivroPesquisa"), Variant(VariantList{Variant(1), Variant("DOM")})},
         {Variant("dspLivroPesquisa"), Variant(VariantList{Variant(1), Variant("DOM")})},
         Variant(VariantList{Variant(1), Variant("DOM")}),
         {}},
        {IAppServer::DispidGetProviderNames,
         {},
         {},
         Variant(VariantList{Variant("dspA"), Variant("dspB")}),
         {}},
        {IAppServer::DispidGetParams,
         {Variant("dspLivro"), Variant()},
         {Variant("dspLivro"), Variant()},
         Variant("params"),
         {{1, Variant(7)}}},
        {IAppServer::DispidRowRequest,
         {Variant("dspLivro"), Variant(1), Variant(2), Variant()},
         {Variant("dspLivro"), Variant(1), Variant(2), Variant()},
         Variant(),
         {{3, Variant(8)}}},
        {IAppServer::DispidExecute,
         {Variant("dspLivro"), Variant("x"), Variant(), Variant()},
         {Variant("dspLivro"), Variant("x"), Variant(), Variant()},
         Variant(),
         {{2, Variant(9)}, {3, Variant(10)}}},
    };
    for (const Case& c : cases) {
        // Adds the dispatch ID to a failure, since all cases share the same lines below.
        SCOPED_TRACE(c.dispid);
        Message answer = invoke(object, c.dispid, c.args);
        ASSERT_EQ(answer.kind, Message::Kind::Result) << answer.text.toStdString();
        EXPECT_EQ(answer.value, c.result);
        // Compared as a list, so the order counts as well: the positions come back ascending.
        EXPECT_EQ(answer.refs, c.refs);
        // The answer survives its trip over the wire.
        EXPECT_EQ(Message::decode(answer.encode()).refs, c.refs);
    }
}

TEST_F(DispatchTest, FailuresAreAnsweredWithTheirMessageAndTheLinkGoesOn) {
    const quint64 object = create(QStringLiteral("ServerFolio.RDMPrincipal"));
    struct Case {
        qint32 dispid;
        quint32 flags;
        VariantList args;
        const char* message;
    };
    // In turn: an error thrown by the object, one argument too few, a number where a text belongs,
    // a text where a number belongs, a method read as a property, a property called as a method,
    // and an ID that no member has. The last three get the same message, so a wrong kind of access
    // looks to the client like a missing member.
    const QList<Case> cases = {
        {IAppServer::DispidDataRequest,
         DispatchMethod,
         {Variant("dspX"), Variant("fail")},
         "The provider refused the request"},
        {IAppServer::DispidDataRequest,
         DispatchMethod,
         {Variant("dspX")},
         "Invalid number of parameters"},
        {IAppServer::DispidGetRecords,
         DispatchMethod,
         {Variant(5), Variant(-1), Variant(), Variant(0), Variant(""), Variant(), Variant()},
         "Type mismatch"},
        {IAppServer::DispidGetRecords,
         DispatchMethod,
         {Variant("dspX"), Variant("many"), Variant(), Variant(0), Variant(""), Variant(),
          Variant()},
         "Type mismatch"},
        {IAppServer::DispidGetProviderNames, DispatchPropertyGet, {}, "Member not found"},
        {DispidRDMEmprestimo, DispatchMethod, {}, "Member not found"},
        {12345, DispatchMethod, {}, "Member not found"},
    };
    for (const Case& c : cases) {
        Message answer = invoke(object, c.dispid, c.args, c.flags);
        ASSERT_EQ(answer.kind, Message::Kind::Error) << c.message;
        // Only the beginning is fixed; the message may go on with details.
        EXPECT_TRUE(answer.text.startsWith(QLatin1String(c.message))) << answer.text.toStdString();
    }
    // The code has its own place in the answer, beside the text.
    EXPECT_EQ(
        invoke(object, IAppServer::DispidDataRequest, {Variant("dspX"), Variant("fail")}).code, 42);

    // The same object that failed in every case above still answers, so neither it nor the link
    // was given up.
    EXPECT_EQ(invoke(object, IAppServer::DispidGetProviderNames, {}).kind, Message::Kind::Result);
    EXPECT_EQ(invoke(999, IAppServer::DispidGetProviderNames, {}).kind, Message::Kind::Error)
        << "no such object";
    EXPECT_EQ(session.answer(Message::create(QStringLiteral("ServerFolio.Nada"))).kind,
              Message::Kind::Error);
    // Unlike a failed call this is no error answer: the exception leaves the session, and whoever
    // serves the link has to deal with it.
    EXPECT_THROW(session.answer(Message::releasedAnswer()), Error)
        << "an answer where a request belongs";
}

TEST_F(DispatchTest, EveryReadOfRDMEmprestimoHandsOutANewObjectOfTheLink) {
    const quint64 principal = create(QStringLiteral("ServerFolio.RDMPrincipal"));
    // Read by name, as a client's shared connection does.
    const qint32 dispid =
        session.answer(Message::getIds(principal, {QStringLiteral("RDMEmprestimo")}))
            .dispids.first();
    Message first = invoke(principal, dispid, {}, DispatchPropertyGet);
    // A read that also carries the method flag is accepted, while the method flag alone is refused
    // for this property.
    Message second = invoke(principal, dispid, {}, DispatchMethod | DispatchPropertyGet);
    ASSERT_EQ(first.value.type(), Variant::Type::Object);
    ASSERT_EQ(second.value.type(), Variant::Type::Object);
    // The value is only a reference with a number on this link; two reads must give two numbers,
    // and loansMade shows that there are two objects behind them.
    EXPECT_NE(first.value.toObject(), second.value.toObject());
    EXPECT_EQ(loansMade, 2);
    // The principal and its two loan modules: objects handed out by a property count like those
    // created by class.
    EXPECT_EQ(server.objectCount(), 3);

    // The loan module answers on its own.
    Message names = invoke(first.value.toObject().id, IAppServer::DispidGetProviderNames, {});
    EXPECT_EQ(names.kind, Message::Kind::Result);

    // Releases by number and affects that object alone: the count goes from 3 to 2.
    EXPECT_EQ(session.answer(Message::release(first.value.toObject().id)).kind,
              Message::Kind::Released);
    EXPECT_EQ(server.objectCount(), 2);
    // The number is no longer known to the link, so releasing it again is answered as an error and
    // cannot lower the count twice.
    EXPECT_EQ(session.answer(Message::release(first.value.toObject().id)).kind,
              Message::Kind::Error)
        << "released already";

    // From here on the property fails, through its HResult and not through an exception.
    TestPrincipal::failLoans = true;
    Message failed = invoke(principal, dispid, {}, DispatchPropertyGet);
    ASSERT_EQ(failed.kind, Message::Kind::Error);
    EXPECT_EQ(failed.text, QStringLiteral("No loan module today"));
    // What is left is the principal and the second loan module; the failed read added no entry.
    EXPECT_EQ(session.objects().size(), 2) << "no object handed out";
}

TEST_F(DispatchTest, TheLinkReleasesItsObjectsAndTheServerCountsThemDown) {
    int lastReleased = 0;
    // Counts the signals, to tell one for the last object from one for each object.
    QObject::connect(&server, &ComServer::lastReleased, [&] { ++lastReleased; });
    const quint64 principal = create(QStringLiteral("ServerFolio.RDMPrincipal"));
    invoke(principal, DispidRDMEmprestimo, {}, DispatchPropertyGet);
    {
        // A second link to the same server. Leaving the block destroys it and releases its object,
        // so the count goes from 3 back to 2; objects of the first link remain, so the signal must
        // stay silent.
        ServerSession other(server);
        other.answer(Message::create(QStringLiteral("ServerFolio.RDMEmprestimo")));
        EXPECT_EQ(server.objectCount(), 3);
    }
    EXPECT_EQ(server.objectCount(), 2);
    EXPECT_EQ(lastReleased, 0);
    // Two objects go at once, but the signal comes a single time, when the count reaches 0.
    session.releaseAll();
    EXPECT_EQ(server.objectCount(), 0);
    EXPECT_EQ(lastReleased, 1);
}

TEST_F(DispatchTest, AnObjectWithoutItsClassInterfaceIsRefused) {
    // The fixture's server already has a factory for this class and would refuse another, so the
    // wrong object gets a server of its own on the same library.
    ComServer other(server.library(), QStringLiteral("/opt/folio/ServerFolio"));
    registerServerFolioInterfaces(other);
    other.addFactory(CLASS_RDMPrincipal, Instancing::MultipleInstance, ThreadingModel::Single,
                     [] { return std::make_unique<NotAPrincipal>(); });
    ServerSession link(other);
    Message answer = link.answer(Message::create(QStringLiteral("ServerFolio.RDMPrincipal")));
    ASSERT_EQ(answer.kind, Message::Kind::Error);
    // The message names the interface that was asked for, which points to the class whose factory
    // makes the wrong object.
    EXPECT_TRUE(answer.text.contains(QStringLiteral("IRDMPrincipal")));
    // The object had already been made when it was refused; it must not stay behind and be counted
    // as alive.
    EXPECT_EQ(other.objectCount(), 0);
}
