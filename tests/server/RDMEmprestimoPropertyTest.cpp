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

const QString Pesquisa = QStringLiteral("dspEmprestimoPesquisa");

class RDMEmprestimoPropertyTest : public ::testing::Test {
protected:
    void SetUp() override {
        database.exec(
            QStringLiteral("INSERT INTO PESSOA VALUES (1, 'ANA', 'R', 'B', 'C', 'SP', '1')"));
        database.exec(QStringLiteral("INSERT INTO EMPRESTIMO VALUES (1, 1, CURRENT_DATE)"));
        registerServerFolioInterfaces(server);
        createRDMEmprestimoFactory(server);
        principalFactory = &createRDMPrincipalFactory(server);
    }

    bool hasStatement(provider::IAppServer& loan) {
        try {
            ModuleClient(loan).fetch(Pesquisa);
            return true;
        } catch (const Error&) {
            return false;
        }
    }

    TestDatabase database;
    TfrmServidor window{database.settings()};
    com::ComServer server{std::make_shared<const com::TypeLibrary>(
                              com::TypeLibrary::fromProgram(QStringLiteral(FOLIO_SERVER_PROGRAM))),
                          QStringLiteral(FOLIO_SERVER_PROGRAM)};
    com::ClassFactory* principalFactory = nullptr;
};

} // namespace

TEST_F(RDMEmprestimoPropertyTest, EveryReadThroughTheVirtualTableMakesANewLoanModule) {
    ComPtr<IRDMPrincipal> principal =
        com::queryInterface<IRDMPrincipal>(principalFactory->createInstance());
    ASSERT_TRUE(principal);
    ComPtr<IRDMEmprestimo> first;
    ComPtr<IRDMEmprestimo> second;
    ASSERT_TRUE(principal->Get_RDMEmprestimo(first).succeeded());
    ASSERT_TRUE(principal->Get_RDMEmprestimo(second).succeeded());
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
    EXPECT_TRUE(dynamic_cast<TRDMEmprestimo*>(first.get()));
    EXPECT_EQ(server.objectCount(), 3);

    ModuleClient(*first).request(Pesquisa, schema::makeSearchRequest(0, QStringLiteral("1")));
    EXPECT_EQ(ModuleClient(*first).fetch(Pesquisa).rows.size(), 1);
    EXPECT_FALSE(hasStatement(*second)) << "each module has its own search statement";

    first.reset();
    EXPECT_EQ(server.objectCount(), 2) << "the caller's reference was the only one";
}

TEST_F(RDMEmprestimoPropertyTest, ReadByNameThroughDispatchItIsANewObjectOfTheLink) {
    com::ServerSession link(server);
    const quint64 principal =
        link.answer(com::Message::create(QStringLiteral("ServerFolio.RDMPrincipal"))).object;
    const qint32 dispid =
        link.answer(com::Message::getIds(principal, {QStringLiteral("RDMEmprestimo")}))
            .dispids.first();
    EXPECT_EQ(dispid, DispidRDMEmprestimo);
    QList<quint64> loans;
    for (int read = 0; read < 2; ++read) {
        com::Message answer =
            link.answer(com::Message::invoke(principal, dispid, com::DispatchPropertyGet, {}));
        ASSERT_EQ(answer.value.type(), Variant::Type::Object) << answer.text.toStdString();
        loans.append(answer.value.toObject().id);
    }
    EXPECT_NE(loans[0], loans[1]);
    EXPECT_EQ(server.objectCount(), 3);

    const VariantList request{Variant(Pesquisa), schema::makeSearchRequest(0, QStringLiteral("1"))};
    link.answer(com::Message::invoke(loans[0], provider::IAppServer::DispidDataRequest,
                                     com::DispatchMethod, request));
    auto fetch = [&](quint64 loan) {
        return link.answer(com::Message::invoke(loan, provider::IAppServer::DispidGetRecords,
                                                com::DispatchMethod,
                                                {Variant(Pesquisa), Variant(-1), Variant(),
                                                 Variant(0), Variant(""), Variant(), Variant()}));
    };
    EXPECT_EQ(fetch(loans[0]).kind, com::Message::Kind::Result);
    EXPECT_EQ(fetch(loans[1]).kind, com::Message::Kind::Error)
        << "no search statement in the other module";
}

TEST_F(RDMEmprestimoPropertyTest, AFailedReadIsTheCallsResultAndHandsOutNothing) {
    ComPtr<IRDMPrincipal> principal =
        com::queryInterface<IRDMPrincipal>(principalFactory->createInstance());
    // Without the main window no loan module can be made.
    frmServidor = nullptr;
    ComPtr<IRDMEmprestimo> value;
    com::HResult result = principal->Get_RDMEmprestimo(value);
    frmServidor = &window;
    EXPECT_TRUE(result.failed());
    EXPECT_EQ(result.message(), QStringLiteral("ServerFolio's main window does not exist"));
    EXPECT_FALSE(value);
    EXPECT_EQ(server.objectCount(), 1);

    com::ServerSession link(server);
    const quint64 object =
        link.answer(com::Message::create(QStringLiteral("ServerFolio.RDMPrincipal"))).object;
    frmServidor = nullptr;
    com::Message answer = link.answer(
        com::Message::invoke(object, DispidRDMEmprestimo, com::DispatchPropertyGet, {}));
    frmServidor = &window;
    EXPECT_EQ(answer.kind, com::Message::Kind::Error);
    EXPECT_EQ(answer.text, QStringLiteral("ServerFolio's main window does not exist"));
    EXPECT_EQ(link.objects().size(), 1);
}
