// Four desk PCs on one Firebird server: each runs its own socket server and
// ServerFolio, and its desk lends and returns the same few copies as the
// others, all at once. What keeps a loan true must hold across the
// processes: a copy is "E" exactly while one of its lines has no return
// date, a copy has at most one such line, a save that is refused says why
// and stores nothing, and a save that is accepted is stored.

#include "platform/socket/SharedConnection.h"
#include "platform/socket/SocketConnection.h"
#include "tests/socket/RemoteDesk.h"
#include "tests/support/LoanInvariant.h"
#include "tests/support/ModuleClient.h"
#include "tests/support/Printers.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>

using namespace folio;
using namespace folio::data;
using folio::test::ModuleClient;
using folio::test::RemoteDesk;
using folio::test::TestDatabase;

namespace {

constexpr int DeskCount = 4;
constexpr int SharedCopies = 3;
constexpr int Attempts = 12; // loans tried per desk
const QString Emprestimo = QStringLiteral("dspEmprestimo");
const QString Lines = QStringLiteral("sqlEmprestimo_Item");

// What one desk saw.
struct DeskLog {
    int lent = 0;
    int returned = 0;
    QStringList refusals; // the reasons of refused saves
    QString brokenLink;   // a call that failed outright
};

// A desk as ClientFolio holds it: the registration module through its
// socket server, the loan module through the RDMEmprestimo property.
class LoanDesk {
public:
    explicit LoanDesk(const RemoteDesk& desk) : connection_(desk.connection()) {
        loans_.ParentConnection = connection_.get();
        loans_.ChildName = QStringLiteral("RDMEmprestimo");
        loans_.open();
        client_ = std::make_unique<ModuleClient>(loans_.appServer());
        fields_ = client_->fetch(Emprestimo).fields;
        lineFields_ = test::nestedFields(fields_, Lines);
    }
    ~LoanDesk() {
        client_.reset();
        loans_.close();
        connection_->close();
    }

    // Lends copy on a new loan, and every other time returns it at once.
    // Fills log; stops at the first call that fails outright.
    void race(int desk, DeskLog& log) {
        const QDate today = QDate::currentDate();
        for (int attempt = 0; attempt < Attempts && log.brokenLink.isEmpty(); ++attempt) {
            const int copy = (desk + attempt) % SharedCopies + 1;
            try {
                Change loan =
                    test::insertOf(fields_, {{QStringLiteral("IDEMPRESTIMO"), 0},
                                             {QStringLiteral("IDPESSOA"), 1},
                                             {QStringLiteral("DATA_EMPRESTIMO"), today},
                                             {QStringLiteral("PESSOA"), QStringLiteral("ANA")}});
                loan.details[0] = {test::insertOf(
                    lineFields_, {{QStringLiteral("IDEMPRESTIMO_ITEM"), 1},
                                  {QStringLiteral("IDEMPRESTIMO"), 0},
                                  {QStringLiteral("IDLIVRO_ITEM"), copy},
                                  {QStringLiteral("DATA_PREVISTA"), today.addDays(7)},
                                  {QStringLiteral("DATA_DEVOLUCAO"), Variant::null()},
                                  {QStringLiteral("LIVRO"), QStringLiteral("DOM CASMURRO")}})};
                const ApplyResult lent = client_->apply(Emprestimo, Delta{fields_, {loan}});
                if (lent.errorCount != 0) {
                    log.refusals << lent.errors.value(0).message;
                    continue;
                }
                ++log.lent;
                if (attempt % 2 == 1) {
                    continue; // this one stays out
                }
                const Variant key = test::valueSet(lent, {0}, QStringLiteral("IDEMPRESTIMO"));
                const Variant line =
                    test::valueSet(lent, {0, 0, 0}, QStringLiteral("IDEMPRESTIMO_ITEM"));
                Change master =
                    test::unmodifiedOf(fields_, {{QStringLiteral("IDEMPRESTIMO"), key},
                                                 {QStringLiteral("IDPESSOA"), 1},
                                                 {QStringLiteral("DATA_EMPRESTIMO"), today}});
                master.details[0] = {
                    test::modifyOf(lineFields_,
                                   {{QStringLiteral("IDEMPRESTIMO_ITEM"), line},
                                    {QStringLiteral("IDEMPRESTIMO"), key},
                                    {QStringLiteral("IDLIVRO_ITEM"), copy},
                                    {QStringLiteral("DATA_PREVISTA"), today.addDays(7)},
                                    {QStringLiteral("DATA_DEVOLUCAO"), Variant::null()}},
                                   {{QStringLiteral("DATA_DEVOLUCAO"), today}})};
                const ApplyResult returned = client_->apply(Emprestimo, Delta{fields_, {master}});
                if (returned.errorCount != 0) {
                    log.refusals << returned.errors.value(0).message;
                } else {
                    ++log.returned;
                }
            } catch (const Error& error) {
                log.brokenLink = error.message();
            }
        }
    }

private:
    std::unique_ptr<socket::SocketConnection> connection_;
    socket::SharedConnection loans_;
    std::unique_ptr<ModuleClient> client_;
    FieldDefs fields_;
    FieldDefs lineFields_;
};

} // namespace

TEST(DesksRaceTest, FourServerFoliosLendingTheSameCopiesKeepEveryLoanTrue) {
    TestDatabase database;
    database.exec(QStringLiteral("INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, "
                                 "ESTADO, TELEFONE) VALUES (1, 'ANA', 'R', 'B', 'C', 'SP', '1')"));
    database.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) VALUES "
                                 "(1, 1, 'DOM CASMURRO', ?)"),
                  {SharedCopies});
    for (int copy = 1; copy <= SharedCopies; ++copy) {
        database.exec(QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (?, 1, ?, 'D', CURRENT_DATE)"),
                      {copy, copy});
    }

    std::vector<std::unique_ptr<RemoteDesk>> pcs;
    std::vector<std::unique_ptr<LoanDesk>> desks;
    for (int i = 0; i < DeskCount; ++i) {
        pcs.push_back(std::make_unique<RemoteDesk>(database.name()));
        pcs.back()->registerServer();
        pcs.back()->startSocketServer();
        desks.push_back(std::make_unique<LoanDesk>(*pcs.back()));
    }
    // Four processes, each serving its own desk.
    for (const auto& pc : pcs) {
        ASSERT_TRUE(pc->waitForServers(1)) << "a desk PC has no ServerFolio of its own";
    }

    std::vector<DeskLog> logs(DeskCount);
    std::latch start(DeskCount);
    std::vector<std::thread> threads;
    for (int i = 0; i < DeskCount; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            desks[size_t(i)]->race(i, logs[size_t(i)]);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }

    int lent = 0;
    for (int i = 0; i < DeskCount; ++i) {
        const DeskLog& log = logs[size_t(i)];
        EXPECT_TRUE(log.brokenLink.isEmpty())
            << "desk " << i + 1 << ": " << log.brokenLink.toStdString();
        for (const QString& reason : log.refusals) {
            EXPECT_TRUE(reason.contains(QStringLiteral("já está emprestado")))
                << "desk " << i + 1 << " was refused without the reason: " << reason.toStdString();
        }
        lent += log.lent;
    }
    EXPECT_GT(lent, 0) << "no desk could lend anything";
    // Every accepted loan is stored, and no refused one.
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM EMPRESTIMO")).toInt(), lent);

    for (const VariantList& copy :
         database.rows(QStringLiteral("SELECT IDLIVRO_ITEM, STATUS FROM LIVRO_ITEM ORDER BY 1"))) {
        const int open =
            database
                .scalar(
                    QStringLiteral("SELECT COUNT(*) FROM EMPRESTIMO_ITEM WHERE IDLIVRO_ITEM = ? "
                                   "AND DATA_DEVOLUCAO IS NULL"),
                    {copy[0]})
                .toInt();
        EXPECT_LE(open, 1) << "copy " << copy[0].toInt() << " is out on " << open << " loans";
        EXPECT_EQ(copy[1].toString(), open > 0 ? QStringLiteral("E") : QStringLiteral("D"))
            << "copy " << copy[0].toInt() << " with " << open << " open lines";
    }

    EXPECT_EQ(test::loanInvariantBreaches(database), QStringList());

    desks.clear();
}
