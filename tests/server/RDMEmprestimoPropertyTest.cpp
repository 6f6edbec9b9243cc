// The property RDMEmprestimo of the registration module, in process: every
// read, through the virtual table or by name through dispatch, makes a new
// loan module with providers and a search statement of its own.
#include "platform/com/ComServer.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Message.h"
#include "platform/com/ServerSession.h"
#include "platform/com/TypeLibrary.h"
#include "platform/provider/AppServer.h"
#include "platform/variant/Error.h"
#include "schema/Contract.h"
#include "server/LinkContext.h"
#include "server/ServerFolio_TLB.h"
#include "server/untRDMEmprestimo.h"
#include "server/untRDMPrincipal.h"
#include "server/untServidor.h"
#include "tests/support/ModuleClient.h"
#include "tests/support/Printers.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

using namespace folio;
using namespace folio::server;
using folio::com::ComPtr;
using folio::test::ModuleClient;
using folio::test::TestDatabase;

namespace {

// Reads the loan property of a registration module by typed interface pointer and by messages
// answered by a server session, and checks that two reads give two separate objects. The proof is
// in pointers or object ids, in the server's object count, and in a search request made on one
// loan module that the other does not know. The fixture holds the database, window, link context
// and server that the tests share, and the interfaces are registered before the factories are
// made. The last two tests cover a factory that throws and a session without a link, where no
// half-made object may stay behind.
std::shared_ptr<const com::TypeLibrary> serverFolio() {
    return std::make_shared<const com::TypeLibrary>(
        com::TypeLibrary::fromProgram(QStringLiteral(FOLIO_SERVER_PROGRAM)));
}

const QString Pesquisa = QStringLiteral("dspEmprestimoPesquisa");

class RDMEmprestimoPropertyTest : public ::testing::Test {
protected:
    // Person 1 and loan 1 are what a search with option 0 and text "1" finds later, so exactly one
    // row is expected there.
    void SetUp() override {
        database.exec(
            QStringLiteral("INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, "
                           "ESTADO, TELEFONE) VALUES (1, 'ANA', 'R', 'B', 'C', 'SP', '1')"));
        database.exec(QStringLiteral("INSERT INTO EMPRESTIMO VALUES (1, 1, CURRENT_DATE)"));
        registerServerFolioInterfaces(server);
        // The loan factory is made first because the principal factory takes it as an argument. It
        // comes back by reference, so the fixture keeps its address and does not delete it.
        principalFactory = &createRDMPrincipalFactory(server, createRDMEmprestimoFactory(server));
    }

    // Turns the Error of a fetch without an earlier request into false. Every Error gives false,
    // so the answer means something only beside a fetch that works on another module.
    bool hasStatement(provider::IAppServer& loan) {
        try {
            ModuleClient(loan).fetch(Pesquisa);
            return true;
        } catch (const Error&) {
            return false;
        }
    }

    // The order matters: the window takes the database's settings and the link takes the window.
    // Destruction runs backwards, so the server goes before the link its modules were made for.
    TestDatabase database;
    TfrmServidor window{database.settings()};
    LinkContext link{window};
    com::ComServer server{serverFolio(), QStringLiteral(FOLIO_SERVER_PROGRAM)};
    com::ClassFactory* principalFactory = nullptr;
};

} // namespace

TEST_F(RDMEmprestimoPropertyTest, EveryReadThroughTheVirtualTableMakesANewLoanModule) {
    ComPtr<IRDMPrincipal> principal =
        com::queryInterface<IRDMPrincipal>(principalFactory->createInstance(&link));
    ASSERT_TRUE(principal);
    ComPtr<IRDMEmprestimo> first;
    ComPtr<IRDMEmprestimo> second;
    ASSERT_TRUE(principal->Get_RDMEmprestimo(first).succeeded());
    ASSERT_TRUE(principal->Get_RDMEmprestimo(second).succeeded());
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
    // In process the interface pointer leads to the module object itself, so the cast to its class
    // succeeds.
    EXPECT_TRUE(dynamic_cast<TRDMEmprestimo*>(first.get()));
    // Three objects: the registration module and the two loan modules.
    EXPECT_EQ(server.objectCount(), 3);

    ModuleClient(*first).request(Pesquisa, schema::makeSearchRequest(0, QStringLiteral("1")));
    EXPECT_EQ(ModuleClient(*first).fetch(Pesquisa).rows.size(), 1);
    EXPECT_FALSE(hasStatement(*second)) << "each module has its own search statement";

    first.reset();
    EXPECT_EQ(server.objectCount(), 2) << "the caller's reference was the only one";
}

TEST_F(RDMEmprestimoPropertyTest, ReadByNameThroughDispatchItIsANewObjectOfTheLink) {
    com::ServerSession session(server);
    // The link state is set before the create message, since a module is refused to a session
    // without one.
    session.setLinkState(&link);
    const quint64 principal =
        session.answer(com::Message::create(QStringLiteral("ServerFolio.RDMPrincipal"))).object;
    const qint32 dispid =
        session.answer(com::Message::getIds(principal, {QStringLiteral("RDMEmprestimo")}))
            .dispids.first();
    EXPECT_EQ(dispid, DispidRDMEmprestimo);
    QList<quint64> loans;
    // The ids are kept after each answer goes out of scope; the count of 3 below shows that both
    // loan modules are still alive then.
    for (int read = 0; read < 2; ++read) {
        com::Message answer =
            session.answer(com::Message::invoke(principal, dispid, com::DispatchPropertyGet, {}));
        ASSERT_EQ(answer.value.type(), Variant::Type::Object) << answer.text.toStdString();
        loans.append(answer.value.toObject().id);
    }
    EXPECT_NE(loans[0], loans[1]);
    EXPECT_EQ(server.objectCount(), 3);

    const VariantList request{Variant(Pesquisa), schema::makeSearchRequest(0, QStringLiteral("1"))};
    // The search goes to the first loan module alone, so the two fetches below must differ: a
    // result from the first and an error from the second.
    session.answer(com::Message::invoke(loans[0], provider::IAppServer::DispidDataRequest,
                                        com::DispatchMethod, request));
    auto fetch = [&](quint64 loan) {
        return session.answer(
            com::Message::invoke(loan, provider::IAppServer::DispidGetRecords, com::DispatchMethod,
                                 {Variant(Pesquisa), Variant(-1), Variant(), Variant(0),
                                  Variant(""), Variant(), Variant()}));
    };
    EXPECT_EQ(fetch(loans[0]).kind, com::Message::Kind::Result);
    EXPECT_EQ(fetch(loans[1]).kind, com::Message::Kind::Error)
        << "no search statement in the other module";
}

// The loan modules come from the factory the registration module was given;
// one that cannot make its module fails the read, as the call's result.
TEST_F(RDMEmprestimoPropertyTest, AFailedReadIsTheCallsResultAndHandsOutNothing) {
    // A server of its own keeps the object count of this test apart from the fixture's.
    com::ComServer failing{serverFolio(), QStringLiteral(FOLIO_SERVER_PROGRAM)};
    registerServerFolioInterfaces(failing);
    const com::ClassFactory& loans = failing.addFactory(
        CLASS_RDMEmprestimo, com::Instancing::MultipleInstance, com::ThreadingModel::Single,
        [](com::LinkState*) -> std::unique_ptr<com::IUnknown> {
            // Thrown while the property is being read. The typed call must turn it into a failed
            // result with this text and not let it pass through.
            throw Error(QStringLiteral("Sem memória para o módulo"));
        });
    com::ClassFactory& principals = createRDMPrincipalFactory(failing, loans);

    ComPtr<IRDMPrincipal> principal =
        com::queryInterface<IRDMPrincipal>(principals.createInstance(&link));
    ComPtr<IRDMEmprestimo> value;
    com::HResult result = principal->Get_RDMEmprestimo(value);
    EXPECT_TRUE(result.failed());
    EXPECT_EQ(result.message(), QStringLiteral("Sem memória para o módulo"));
    EXPECT_FALSE(value);
    // Only the registration module counts; the loan module that could not be made leaves no trace.
    EXPECT_EQ(failing.objectCount(), 1);

    com::ServerSession session(failing);
    session.setLinkState(&link);
    const quint64 object =
        session.answer(com::Message::create(QStringLiteral("ServerFolio.RDMPrincipal"))).object;
    // The same failure by message: the dispid is used directly, and the text arrives in an answer
    // of kind Error.
    com::Message answer = session.answer(
        com::Message::invoke(object, DispidRDMEmprestimo, com::DispatchPropertyGet, {}));
    EXPECT_EQ(answer.kind, com::Message::Kind::Error);
    EXPECT_EQ(answer.text, QStringLiteral("Sem memória para o módulo"));
    EXPECT_EQ(session.objects().size(), 1);
}

// A module is made only for a link with ServerFolio's context.
TEST_F(RDMEmprestimoPropertyTest, AModuleOutsideALinkIsRefused) {
    // No link state is set on this session, which is the one difference from the sessions above.
    com::ServerSession session(server);
    com::Message answer =
        session.answer(com::Message::create(QStringLiteral("ServerFolio.RDMPrincipal")));
    EXPECT_EQ(answer.kind, com::Message::Kind::Error);
    EXPECT_EQ(session.objects().size(), 0);
    EXPECT_EQ(server.objectCount(), 0);
}
