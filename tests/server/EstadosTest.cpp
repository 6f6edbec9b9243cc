// The life of a copy and of a reader, as the server keeps it in the
// transaction: copies lost, withdrawn or in repair (and back on the shelf),
// a copy lost at the counter and found later, the loan history of a copy and
// of a reader, a card that expires, a reader's data erased on request, and
// deletions that would lose history. After every case the copies, loans and
// holds keep the invariant of tests/support/LoanInvariant.
#include "platform/data/Params.h"
#include "platform/variant/Error.h"
#include "schema/Contract.h"
#include "schema/ContratoEstados.h"
#include "schema/ContratoReservas.h"
#include "schema/Estatisticas.h"
#include "server/LinkContext.h"
#include "server/untRDMEmprestimo.h"
#include "server/untRDMPrincipal.h"
#include "server/untServidor.h"
#include "tests/support/LoanInvariant.h"
#include "tests/support/ModuleClient.h"
#include "tests/support/Printers.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestUser.h"

#include <gtest/gtest.h>

using namespace folio;
using namespace folio::data;
using folio::schema::AcaoEstado;
using folio::schema::AcaoLeitor;
using folio::schema::PedidoEstado;
using folio::schema::RespostaEstado;
using folio::server::LinkContext;
using folio::server::TfrmServidor;
using folio::server::TRDMEmprestimo;
using folio::server::TRDMPrincipal;
using folio::test::ModuleClient;
using folio::test::TestDatabase;

namespace {

// Names of the two providers that the helpers below write through: loans and returns go by the
// first, renewals by the second.
const QString Emprestimo = QStringLiteral("dspEmprestimo");
const QString Renovacao = QStringLiteral("dspRenovacao");
// Read once when the program starts, so the due dates, return dates and card dates built from it
// in this file agree with each other.
const QDate Today = QDate::currentDate();
constexpr int Ana = 1, Bia = 2;

// Two clients drive two server modules over the same link: client for loans, copy states,
// histories and figures, registration for people and books. Tests act through them or through
// direct SQL on database, and read the outcome from the tables.
class EstadosTest : public ::testing::Test {
protected:
    // The order of these members matters. C++ initialises them as declared and destroys them in
    // reverse, and each one takes an earlier one: the window needs the database, the link the
    // window, the modules the link, the clients the modules.
    TestDatabase database;
    TfrmServidor window{database.settings()};
    LinkContext link{window};
    TRDMEmprestimo module{link};
    TRDMPrincipal principal{link};
    ModuleClient client{module};
    ModuleClient registration{principal};
    // Fetched while the fixture is being built, before SetUp stores anything. Only the field
    // definitions are kept, and the changes built below need them to name and type their values.
    FieldDefs fields = client.fetch(Emprestimo).fields;
    FieldDefs lineFields = test::nestedFields(fields, QStringLiteral("sqlEmprestimo_Item"));
    // Counts up through the calls of history() within one test, so the first loan written there is
    // 101 and two calls never share a key.
    int nextLoan = 100;

    void SetUp() override {
        for (auto [key, name] : {std::pair{Ana, "ANA"}, {Bia, "BIA"}}) {
            database.exec(
                QStringLiteral("INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, "
                               "ESTADO, TELEFONE, EMAIL) VALUES (?, ?, 'RUA A, 1', 'CENTRO', "
                               "'SANTOS', 'SP', ?, ?)"),
                {key, QString::fromLatin1(name), QStringLiteral("1399000%1").arg(key),
                 QString::fromLatin1(name).toLower() + QStringLiteral(".leitora@exemplo.com.br")});
        }
        database.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) "
                                     "VALUES (1, 1, 'DOM CASMURRO', 2)"));
        // Both copies start on the shelf, status 'D', and their number within the book equals
        // their key.
        for (int copy : {1, 2}) {
            database.exec(QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (?, 1, ?, 'D', "
                                         "CURRENT_DATE)"),
                          {copy, copy});
        }
        database.exec(QStringLiteral("SET GENERATOR GEN_IDEMPRESTIMO TO 500"));
        database.exec(QStringLiteral("SET GENERATOR GEN_IDEMPRESTIMO_ITEM TO 5000"));
    }

    // GoogleTest calls this even when a test body stopped at an ASSERT, so a case that ends early
    // still has its tables checked.
    void TearDown() override { EXPECT_EQ(test::loanInvariantBreaches(database), QStringList()); }

    // An empty text stands for success throughout these tests. Only the first error is read, which
    // is enough since the helpers send one loan, book or person at a time.
    static QString reasonOf(const ApplyResult& result) {
        return result.errors.isEmpty() ? QString() : result.errors[0].message;
    }

    // Builds the packed options that travel in the owner argument of an apply. Here it is a single
    // text naming the station that goes past a block, such as 'mesa-1'.
    static Variant option(const char* name, const QString& host) {
        return packParams(
            {Param{QString::fromLatin1(name), FieldType::String, ParamType::Input, Variant(host)}});
    }

    // Sends a new loan with one nested line, due in seven days. The owner argument goes both ways:
    // it may carry an override to the server, and after a refusal it holds what the server
    // answered, which the card test reads.
    ApplyResult lend(int person, int copy, Variant& owner) {
        Change loan = test::insertOf(fields, {{QStringLiteral("IDEMPRESTIMO"), 0},
                                              {QStringLiteral("IDPESSOA"), person},
                                              {QStringLiteral("DATA_EMPRESTIMO"), Today}});
        // The line repeats the loan's provisional key 0, which ties it to its master inside the
        // change.
        loan.details[0].append(
            test::insertOf(lineFields, {{QStringLiteral("IDEMPRESTIMO_ITEM"), 1},
                                        {QStringLiteral("IDEMPRESTIMO"), 0},
                                        {QStringLiteral("IDLIVRO_ITEM"), copy},
                                        {QStringLiteral("DATA_PREVISTA"), Today.addDays(7)}}));
        return client.apply(Emprestimo, Delta{fields, {loan}}, 0, owner);
    }
    QString lend(int person, int copy) {
        Variant owner;
        return reasonOf(lend(person, copy, owner));
    }

    // Reads the reader's open lines, finds the copy and sends its RENOVACOES plus one, so a line
    // never renewed goes from 0 to 1. When the reader does not hold the copy no change is added
    // and an empty delta is sent, so a caller should lend it first.
    QString renew(int person, int copy, Variant& owner) {
        DataPacket open = client.fetch(Renovacao, {{QStringLiteral("IDPESSOA"), person}});
        QList<Change> changes;
        for (const Row& row : open.rows) {
            test::Values old;
            // All fetched values are kept by field name and sent as the old ones, so the server
            // gets the complete earlier state of the line along with the new count.
            for (int f = 0; f < open.fields.size(); ++f) {
                old[open.fields[f].name] = row.values[f];
            }
            if (old[QStringLiteral("IDLIVRO_ITEM")].toInt() == copy) {
                changes.append(test::modifyOf(open.fields, old,
                                              {{QStringLiteral("RENOVACOES"),
                                                old[QStringLiteral("RENOVACOES")].toInt() + 1}}));
            }
        }
        return reasonOf(client.apply(Renovacao, Delta{open.fields, changes}, 0, owner));
    }

    // The copy's open line's return date written (or, with Null, cleared on
    // its latest line), through dspEmprestimo.
    QString setReturn(int copy, const Variant& returned) {
        // The highest line key is the copy's latest loan, whether open or closed. That lets one
        // query serve both uses: closing an open line and trying to open a closed one again. The
        // copy must have been lent before, as the first row is used below.
        const QList<VariantList> lines = database.rows(
            QStringLiteral("SELECT FIRST 1 I.IDEMPRESTIMO_ITEM, I.IDEMPRESTIMO, E.IDPESSOA, "
                           "I.DATA_PREVISTA, I.DATA_DEVOLUCAO FROM EMPRESTIMO_ITEM I JOIN "
                           "EMPRESTIMO E ON E.IDEMPRESTIMO = I.IDEMPRESTIMO WHERE I.IDLIVRO_ITEM "
                           "= ? ORDER BY I.IDEMPRESTIMO_ITEM DESC"),
            {copy});
        EXPECT_EQ(lines.size(), 1);
        // The loan itself does not change; it is there to carry the line, which can only travel
        // nested in its master.
        Change master = test::unmodifiedOf(fields, {{QStringLiteral("IDEMPRESTIMO"), lines[0][1]},
                                                    {QStringLiteral("IDPESSOA"), lines[0][2]}});
        master.details[0] = {test::modifyOf(lineFields,
                                            {{QStringLiteral("IDEMPRESTIMO_ITEM"), lines[0][0]},
                                             {QStringLiteral("IDEMPRESTIMO"), lines[0][1]},
                                             {QStringLiteral("IDLIVRO_ITEM"), copy},
                                             {QStringLiteral("DATA_PREVISTA"), lines[0][3]},
                                             {QStringLiteral("DATA_DEVOLUCAO"), lines[0][4]}},
                                            {{QStringLiteral("DATA_DEVOLUCAO"), returned}})};
        Variant owner;
        return reasonOf(client.apply(Emprestimo, Delta{fields, {master}}, 0, owner));
    }

    // Raises Error when the server refuses, so tests that expect success call it directly and
    // tests that expect a refusal go through refusalOf. With no reason given, an empty one is
    // sent.
    RespostaEstado state(AcaoEstado acao, int copy, const QString& to = {},
                         const QString& why = {}) {
        PedidoEstado pedido;
        pedido.acao = acao;
        pedido.exemplar = copy;
        pedido.estado = to;
        pedido.motivo = why;
        return schema::readRespostaEstado(module.AS_DataRequest(
            QString::fromLatin1(schema::dspEstadoExemplar), schema::makePedidoEstado(pedido)));
    }
    // The refusal of a change of state, empty when it was made.
    QString refusalOf(AcaoEstado acao, int copy, const QString& to = {},
                      const QString& why = QStringLiteral("motivo")) {
        // The default reason keeps a case from being refused merely for lacking one. When the
        // change is accepted it has really been made, so a second call may answer differently.
        try {
            state(acao, copy, to, why);
            return {};
        } catch (const Error& error) {
            return error.message();
        }
    }

    QString status(int copy) {
        return database
            .scalar(QStringLiteral("SELECT STATUS FROM LIVRO_ITEM WHERE IDLIVRO_ITEM = ?"), {copy})
            .toString();
    }
    // The copies of DOM CASMURRO the loan form's lookup offers.
    QList<int> offered() {
        // Two calls in this order: the request tells the module what to look for, and the fetch
        // then returns the rows of that search. The copy's key is the first column.
        client.request(QStringLiteral("dspBuscaLivro"), schema::makeCopyLookupRequest("1"));
        QList<int> copies;
        for (const Row& row : client.fetch(QStringLiteral("dspBuscaLivro")).rows) {
            copies.append(row.values[0].toInt());
        }
        return copies;
    }

    // Goes to the registry module, not to the loan module that state() uses; readerRefusal turns
    // its Error into text.
    schema::RespostaLeitor reader(AcaoLeitor acao, int person) {
        return schema::readRespostaLeitor(
            principal.AS_DataRequest(QString::fromLatin1(schema::dspLeitorCadastro),
                                     schema::makePedidoLeitor({acao, person})));
    }
    QString readerRefusal(AcaoLeitor acao, int person) {
        try {
            reader(acao, person);
            return {};
        } catch (const Error& error) {
            return error.message();
        }
    }

    // The copy lent and returned count times, each loan a day older.
    void history(int copy, int person, int count) {
        for (int n = 0; n < count; ++n) {
            const int loan = ++nextLoan;
            // Loans are five days apart, later keys being more recent: loan 101 was lent 995 days
            // ago and loan 200 was lent 500 days ago.
            const QDate lent = Today.addDays(-1000 + (loan - 100) * 5);
            database.exec(QStringLiteral("INSERT INTO EMPRESTIMO VALUES (?, ?, ?)"),
                          {loan, person, lent});
            // Due two days after lending and returned 0, 1 or 2 days late in turn, by n % 3. The
            // latest return is thus four days after lending, before the next loan on the fifth, so
            // one copy is never out twice at once.
            database.exec(QStringLiteral("INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, "
                                         "IDEMPRESTIMO, IDLIVRO_ITEM, DATA_PREVISTA, "
                                         "DATA_DEVOLUCAO) VALUES (?, ?, ?, ?, ?)"),
                          {loan * 10, loan, copy, lent.addDays(2), lent.addDays(2 + n % 3)});
        }
    }
    // One page of a history: the keys of its lines, and the count answered.
    QList<int> page(schema::HistoricoDe de, int key, int number, int* total = nullptr,
                    QList<int>* late = nullptr) {
        // The request answers how many lines the whole history has and selects the page; the fetch
        // after it brings that page's lines. The first column is the line's key, and column 9
        // holds the days late.
        const Variant count = module.AS_DataRequest(QString::fromLatin1(schema::dspHistorico),
                                                    schema::makePedidoHistorico({de, key, number}));
        if (total) {
            *total = count.toInt();
        }
        QList<int> lines;
        DataPacket packet = client.fetch(QString::fromLatin1(schema::dspHistorico));
        for (const Row& row : packet.rows) {
            lines.append(row.values[0].toInt());
            if (late) {
                late->append(row.values[9].toInt());
            }
        }
        return lines;
    }
};

// Takes copy 1 through the whole circle for each state: off the shelf, refused at lending, back,
// lent and returned. The return at the end of a round leaves it on the shelf, which the next round
// needs.
TEST_F(EstadosTest, EachStateTakesTheCopyOutOfCirculationUntilItComesBack) {
    struct Case {
        const char* state;
        const char* name;
    };
    // The second text is the word that the refusal of a loan must contain, so the reader is told
    // why the copy cannot go out.
    const QList<Case> cases = {{"P", "extraviado"}, {"B", "baixado"}, {"C", "em reparo"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        const QString to = QString::fromLatin1(c.state);
        const RespostaEstado done = state(AcaoEstado::Mudar, 1, to, QStringLiteral("capa rasgada"));
        // The answer repeats what was stored, with today as the date of the change, and the status
        // read from the table must agree with it.
        EXPECT_EQ(done.estado, to);
        EXPECT_EQ(done.desde, Today);
        EXPECT_EQ(done.motivo, QStringLiteral("capa rasgada"));
        EXPECT_EQ(status(1), to);
        EXPECT_EQ(offered(), QList<int>{2});
        // Lending it is refused, naming its state; nothing is stored.
        const int loans =
            database.scalar(QStringLiteral("SELECT COUNT(*) FROM EMPRESTIMO")).toInt();
        const QString refused = lend(Ana, 1);
        EXPECT_TRUE(refused.contains(QLatin1String(c.name))) << refused.toStdString();
        EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM EMPRESTIMO")).toInt(),
                  loans);
        // Back to the shelf, and offered again.
        EXPECT_EQ(state(AcaoEstado::Mudar, 1, QStringLiteral("D")).estado, QStringLiteral("D"));
        EXPECT_EQ(offered(), (QList<int>{1, 2}));
        EXPECT_EQ(lend(Ana, 1), QString());
        EXPECT_EQ(status(1), QStringLiteral("E"));
        EXPECT_EQ(setReturn(1, Today), QString());
    }
    // Every change was kept, with the audit trail's row of each.
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM LIVRO_ITEM_ESTADO")).toInt(), 6);
    // Three states, each entered and left, make six rows here as in the query above. The loans and
    // returns of the loop add none, because going out on loan is not counted as a change of state.
    EXPECT_EQ(database
                  .scalar(QStringLiteral("SELECT COUNT(*) FROM FOLIO_AUDITORIA WHERE ACAO = "
                                         "'ESTADO' AND TABELA = 'LIVRO_ITEM' AND CHAVE = 1"))
                  .toInt(),
              6);
    // Sorted by key, the first row is the first change of the first round, from 'D' to 'P'.
    EXPECT_EQ(
        database
            .rows(QStringLiteral("SELECT ANTERIOR, ESTADO, MOTIVO FROM LIVRO_ITEM_ESTADO "
                                 "ORDER BY IDLIVRO_ITEM_ESTADO"))
            .first(),
        (VariantList{QStringLiteral("D"), QStringLiteral("P"), QStringLiteral("capa rasgada")}));
}

TEST_F(EstadosTest, AChangeOfStateIsRefusedWhereItWouldBreakALoanOrAHold) {
    // Copy 1 is out and copy 2 stays on the shelf, which is what the first two cases and the three
    // on copy 2 assume. A refused change alters nothing, so the cases do not affect each other.
    ASSERT_EQ(lend(Ana, 1), QString());
    struct Case {
        const char* name;
        int copy;
        const char* to;
        QString why;
        const char* refusal;
    };
    // Each refusal has its own wording, and only a fragment is compared. Marking a lent copy as
    // lost gets a different answer from sending it to repair: it points to the return form, which
    // closes the loan line as well.
    const QList<Case> cases = {
        {"on loan", 1, "C", QStringLiteral("reparo"), "está emprestado"},
        {"lost while on loan", 1, "P", QStringLiteral("perdido"), "\"Extraviado\" na Devolução"},
        {"no reason", 2, "B", QString(), "Informe o motivo"},
        {"no such state", 2, "X", QStringLiteral("x"), "não existe"},
        {"already there", 2, "D", QString(), "já está na estante"},
        {"no such copy", 99, "B", QStringLiteral("x"), "não existe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString refused = refusalOf(AcaoEstado::Mudar, c.copy, QLatin1String(c.to), c.why);
        EXPECT_TRUE(refused.contains(QString::fromUtf8(c.refusal))) << refused.toStdString();
    }
    // A copy set aside for a hold keeps it.
    schema::PedidoReserva hold;
    // Copy 2 is still on the shelf, and the hold carries a text in liberar. In the repair test
    // below, where no copy is free, the hold is placed without one.
    hold.livro = 1;
    hold.pessoa = Bia;
    hold.liberar = QStringLiteral("mesa");
    module.AS_DataRequest(QString::fromLatin1(schema::dspReservaAcao),
                          schema::makePedidoReserva(hold));
    // The returned copy goes to 'R' instead of 'D', because Bia's hold is waiting for the book.
    ASSERT_EQ(setReturn(1, Today), QString());
    ASSERT_EQ(status(1), QStringLiteral("R"));
    EXPECT_TRUE(
        refusalOf(AcaoEstado::Mudar, 1, QStringLiteral("C")).contains(QLatin1String("reserva")));
    // The database holds the rule whatever writes the copy.
    EXPECT_EQ(lend(Ana, 2), QString());
    // Plain SQL goes past the server module, so the Error must come from the database's own rules.
    EXPECT_THROW(
        database.exec(QStringLiteral("UPDATE LIVRO_ITEM SET STATUS = 'B' WHERE IDLIVRO_ITEM = 2")),
        Error);
    // Refusals leave no row behind, and neither do loans, returns or a copy set aside.
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM LIVRO_ITEM_ESTADO")).toInt(), 0);
}

// With both copies in repair the hold has to wait. Asking for 'D' then gives 'R': the answer
// reports the state the copy really reached, and names the reader it was set aside for.
TEST_F(EstadosTest, ACopyBackFromRepairGoesToTheFirstReaderWaiting) {
    ASSERT_EQ(state(AcaoEstado::Mudar, 1, QStringLiteral("C"), QStringLiteral("lombada")).estado,
              QStringLiteral("C"));
    ASSERT_EQ(state(AcaoEstado::Mudar, 2, QStringLiteral("C"), QStringLiteral("lombada")).estado,
              QStringLiteral("C"));
    schema::PedidoReserva hold;
    hold.livro = 1;
    hold.pessoa = Bia;
    const schema::RespostaReserva placed = schema::readRespostaReserva(module.AS_DataRequest(
        QString::fromLatin1(schema::dspReservaAcao), schema::makePedidoReserva(hold)));
    // This request reports a refusal in its answer, so the field has to be checked; without that,
    // a hold that was not placed would surface only as a puzzling failure below.
    ASSERT_EQ(placed.recusa, QString());
    const RespostaEstado back = state(AcaoEstado::Mudar, 1, QStringLiteral("D"));
    EXPECT_EQ(back.estado, QStringLiteral("R"));
    // ASSERT, since the next line reads the first element.
    ASSERT_EQ(back.separados.size(), 1);
    EXPECT_EQ(back.separados[0].pessoa, QStringLiteral("BIA"));
}

// Losing a copy at the counter does in one request what would otherwise take two: the loan line is
// closed and the copy becomes 'P'. The test follows the traces in the line, the state history and
// the audit trail, and then the way back.
TEST_F(EstadosTest, ACopyLostAtTheCounterClosesTheLineAndComesBackWhenFound) {
    ASSERT_EQ(lend(Ana, 1), QString());
    EXPECT_TRUE(
        refusalOf(AcaoEstado::Extraviar, 2).contains(QString::fromUtf8("não está emprestado")))
        << refusalOf(AcaoEstado::Extraviar, 2).toStdString();
    // No reason is passed and none is demanded, unlike a change to 'P' made on a copy from the
    // shelf.
    const RespostaEstado lost = state(AcaoEstado::Extraviar, 1);
    EXPECT_EQ(lost.estado, QStringLiteral("P"));
    const QList<VariantList> line = database.rows(QStringLiteral(
        "SELECT IDEMPRESTIMO_ITEM, DATA_DEVOLUCAO, EXTRAVIADO FROM EMPRESTIMO_ITEM"));
    ASSERT_EQ(line.size(), 1);
    // The line is closed with today's date like a return, and EXTRAVIADO is what tells the two
    // apart.
    EXPECT_EQ(line[0][1].toDate(), Today);
    EXPECT_EQ(line[0][2].toString(), QStringLiteral("S"));
    // The state row points to the loan line in which the copy was lost, so the loss can be traced
    // to its loan.
    EXPECT_EQ(
        database.scalar(QStringLiteral("SELECT IDEMPRESTIMO_ITEM FROM LIVRO_ITEM_ESTADO")).toInt(),
        line[0][0].toInt());
    EXPECT_EQ(database
                  .scalar(QStringLiteral("SELECT COUNT(*) FROM FOLIO_AUDITORIA WHERE ACAO = "
                                         "'EXTRAVIO' AND CHAVE = ?"),
                          {line[0][0]})
                  .toInt(),
              1);
    // The reader no longer holds it; nobody borrows it, and the lost line
    // is not opened again.
    EXPECT_EQ(database
                  .scalar(QStringLiteral("SELECT COUNT(*) FROM EMPRESTIMO_ITEM WHERE "
                                         "DATA_DEVOLUCAO IS NULL"))
                  .toInt(),
              0);
    EXPECT_TRUE(lend(Bia, 1).contains(QLatin1String("extraviado")));
    // Clearing the return date would put the copy back in the reader's hands while its status says
    // lost.
    EXPECT_TRUE(setReturn(1, Variant::null()).contains(QLatin1String("extraviado")));
    // Found: the counter may bring it back, and it is lent again.
    const RespostaEstado found =
        state(AcaoEstado::Mudar, 1, QStringLiteral("D"), QStringLiteral("achado na estante"));
    EXPECT_EQ(found.estado, QStringLiteral("D"));
    EXPECT_EQ(lend(Bia, 1), QString());
    // One row for the loss and one for the copy being found; the loan to Bia afterwards adds none.
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM LIVRO_ITEM_ESTADO")).toInt(), 2);
}

TEST_F(EstadosTest, TheHistoryOfACopyAndOfAReaderComesNewestFirstInPages) {
    // Ana gets loans 101 to 160 and Bia 161 to 200, all of copy 1, so the copy's history has 100
    // lines and Ana's own has 60.
    history(1, Ana, 60);
    history(1, Bia, 40);
    int total = 0;
    QList<int> late;
    const QList<int> first = page(schema::HistoricoDe::Exemplar, 1, 0, &total, &late);
    EXPECT_EQ(total, 100);
    ASSERT_EQ(first.size(), schema::HistoricoPagina);
    // The newest loan first: BIA's last.
    EXPECT_EQ(first.first(), (nextLoan)*10);
    // Read from back to front the keys rise, which means they fall from the newest to the oldest.
    EXPECT_TRUE(std::is_sorted(first.rbegin(), first.rend()));
    QList<int> all = first;
    // Pages hold 20 lines, so page 0 and the four read here make up the 100. The set of keys then
    // shows that no line came twice and none was skipped between pages.
    for (int n = 1; n < 5; ++n) {
        all += page(schema::HistoricoDe::Exemplar, 1, n);
    }
    EXPECT_EQ(all.size(), 100);
    EXPECT_EQ(QSet<int>(all.begin(), all.end()).size(), 100);
    // A page past the end is an empty answer, not an error.
    EXPECT_EQ(page(schema::HistoricoDe::Exemplar, 1, 5), QList<int>());
    // Late days: returned 0, 1 or 2 days after the expected date.
    for (int days : late) {
        EXPECT_TRUE(days >= 0 && days <= 2);
    }
    EXPECT_TRUE(late.contains(2));
    page(schema::HistoricoDe::Pessoa, Ana, 0, &total);
    EXPECT_EQ(total, 60);
    const QList<int> anasLast = page(schema::HistoricoDe::Pessoa, Ana, 2);
    EXPECT_EQ(anasLast.size(), 20);
    EXPECT_EQ(anasLast.last(), 101 * 10); // the oldest of all
    // A key that does not exist answers like an empty history: no lines and a total of 0.
    EXPECT_EQ(page(schema::HistoricoDe::Pessoa, 99, 0, &total), QList<int>());
    EXPECT_EQ(total, 0);
    // The request is put together by hand to carry page -1, which the server must refuse.
    EXPECT_THROW(module.AS_DataRequest(QString::fromLatin1(schema::dspHistorico),
                                       Variant(VariantList{Variant(0), Variant(1), Variant(-1)})),
                 Error);
}

TEST_F(EstadosTest, AnExpiredCardBlocksLoansAndRenewalsUnlessTheDeskGoesPastIt) {
    // Lent while the card is still good, so there is a loan to renew once it has expired.
    ASSERT_EQ(lend(Ana, 1), QString());
    database.exec(QStringLiteral("UPDATE PESSOA SET VALIDADE_CARTAO = ? WHERE IDPESSOA = ?"),
                  {Today.addDays(-1), Ana});
    Variant owner;
    const QString refused = reasonOf(lend(Ana, 2, owner));
    EXPECT_TRUE(refused.contains(QLatin1String("venceu em"))) << refused.toStdString();
    // Besides the error text, the refusal fills the card's option in owner. This is how a desk can
    // tell a block it may go past from a plain refusal.
    EXPECT_TRUE(optionOf(owner, QString::fromLatin1(schema::optionCartao))
                    .toString()
                    .contains(QString::fromUtf8("cartão vencido")));
    Variant renewal;
    EXPECT_TRUE(renew(Ana, 1, renewal).contains(QString::fromUtf8("não pode renovar")));
    // The card of today is still good.
    database.exec(QStringLiteral("UPDATE PESSOA SET VALIDADE_CARTAO = ? WHERE IDPESSOA = ?"),
                  {Today, Bia});
    // A card is good through its last day: yesterday's date was refused above, today's is
    // accepted. The return that follows frees copy 2 for Ana.
    EXPECT_EQ(lend(Bia, 2), QString());
    EXPECT_EQ(setReturn(2, Today), QString());
    // Past it on purpose: stored, and recorded as the card's override.
    Variant past = option(schema::optionLiberarCartao, QStringLiteral("mesa-1"));
    // The same loan that was refused is now stored, and the only difference is the option in
    // owner.
    EXPECT_EQ(reasonOf(lend(Ana, 2, past)), QString());
    Variant renewPast = option(schema::optionLiberarCartao, QStringLiteral("mesa-1"));
    EXPECT_EQ(renew(Ana, 1, renewPast), QString());
    // One row for the loan and one for the renewal, both with the station named in the option.
    EXPECT_EQ(database
                  .scalar(QStringLiteral("SELECT COUNT(*) FROM LIBERACAO WHERE TIPO = 'C' AND "
                                         "IDPESSOA = ? AND ESTACAO = 'mesa-1'"),
                          {Ana})
                  .toInt(),
              2);
    // Renewing the card is one request: the library's length from today, or
    // none when cards do not expire.
    database.exec(QStringLiteral("UPDATE PARAMETROS SET MESES_CARTAO = 12"));
    const schema::RespostaLeitor renewed = reader(AcaoLeitor::RenovarCartao, Ana);
    // The new term counts from today, not from the date on the expired card.
    EXPECT_EQ(renewed.validade, Today.addMonths(12));
    EXPECT_FALSE(renewed.vencido);
    EXPECT_EQ(setReturn(2, Today), QString());
    // Lent without any option this time, which shows that the renewed card no longer blocks.
    EXPECT_EQ(lend(Ana, 2), QString());
    database.exec(QStringLiteral("UPDATE PARAMETROS SET MESES_CARTAO = 0"));
    // With 0 months the renewal clears the date, and a card without a date does not expire.
    EXPECT_FALSE(reader(AcaoLeitor::RenovarCartao, Ana).validade.isValid());
    // A new reader's card runs for the library's length.
    database.exec(QStringLiteral("UPDATE PARAMETROS SET MESES_CARTAO = 6"));
    database.exec(QStringLiteral("INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, "
                                 "CIDADE, ESTADO, TELEFONE) VALUES (3, 'CAIO', 'R', 'B', 'C', "
                                 "'SP', '1')"));
    // The insertion named no card date and did not pass through the server module, so the six
    // months come from the database itself.
    EXPECT_EQ(reader(AcaoLeitor::Ler, 3).validade, Today.addMonths(6));
}

TEST_F(EstadosTest, AnonymisingErasesThePersonalDataAndKeepsTheCounts) {
    // Three closed loans here and one more below give the four that the answer must count at the
    // end.
    history(1, Ana, 3);
    ASSERT_EQ(lend(Ana, 2), QString());
    const int lines =
        database.scalar(QStringLiteral("SELECT COUNT(*) FROM EMPRESTIMO_ITEM")).toInt();
    // Two things stand in the way and are met one after the other: first a copy still with the
    // reader, then an active hold. The person's data stays untouched until both are gone.
    EXPECT_TRUE(readerRefusal(AcaoLeitor::Anonimizar, Ana).contains(QLatin1String("emprestado")));
    ASSERT_EQ(setReturn(2, Today), QString());
    schema::PedidoReserva hold;
    hold.livro = 1;
    hold.pessoa = Ana;
    hold.liberar = QStringLiteral("mesa");
    module.AS_DataRequest(QString::fromLatin1(schema::dspReservaAcao),
                          schema::makePedidoReserva(hold));
    EXPECT_TRUE(readerRefusal(AcaoLeitor::Anonimizar, Ana).contains(QLatin1String("reserva")));
    database.exec(QStringLiteral("UPDATE RESERVA SET SITUACAO = 'C'"));

    // The trail's rows that name each value to be erased (the person's
    // insertion): the erasure must add none.
    const QStringList erased = {QStringLiteral("ANA"), QStringLiteral("RUA A"),
                                QStringLiteral("CENTRO"), QStringLiteral("13990001"),
                                QStringLiteral("ana.leitora@exemplo.com.br")};
    // Counts, value by value, the trail's rows that mention it. CONTAINING ignores case in
    // Firebird, so a value written in other letters is found too.
    auto namingIt = [&] {
        QList<int> counts;
        for (const QString& value : erased) {
            counts.append(database
                              .scalar(QStringLiteral("SELECT COUNT(*) FROM FOLIO_AUDITORIA "
                                                     "WHERE DETALHE CONTAINING ?"),
                                      {value})
                              .toInt());
        }
        return counts;
    };
    const QList<int> before = namingIt();
    // Her web catalogue PIN and session go with her data.
    database.exec(QStringLiteral("INSERT INTO LEITOR_PIN (IDPESSOA, PIN_HASH) VALUES (?, "
                                 "'$argon2id$x')"),
                  {Ana});
    database.exec(QStringLiteral("INSERT INTO LEITOR_SESSAO (TOKEN_HASH, IDPESSOA, EXPIRA_EM) "
                                 "VALUES ('t', ?, DATEADD(1 DAY TO CURRENT_TIMESTAMP))"),
                  {Ana});
    // Guards the comparison further on: if the trail never listed the values, equal counts before
    // and after would prove nothing.
    EXPECT_GT(before.last(), 0) << "the person's insertion lists the e-mail";

    const schema::RespostaLeitor done = reader(AcaoLeitor::Anonimizar, Ana);
    EXPECT_TRUE(done.anonimizada.isValid());
    EXPECT_EQ(done.emprestimos, 4);
    // The city is kept while name, address, district, telephone and e-mail go, and notices are set
    // to 'N'. That is why SANTOS is not in the list of erased values.
    EXPECT_EQ(database.rows(QStringLiteral("SELECT PESSOA, ENDERECO, BAIRRO, TELEFONE, EMAIL, "
                                           "AVISO_POR, CIDADE FROM PESSOA WHERE IDPESSOA = ?"),
                            {Ana}),
              (QList<VariantList>{{QStringLiteral("ANONIMIZADO"), QStringLiteral("-"),
                                   QStringLiteral("-"), QStringLiteral("-"), Variant::null(),
                                   QStringLiteral("N"), QStringLiteral("SANTOS")}}));
    // The counts are equal, not zero: the row of the insertion still names the values, and the
    // erasure adds no new row that does.
    EXPECT_EQ(namingIt(), before);
    for (const char* table : {"LEITOR_PIN", "LEITOR_SESSAO"}) {
        EXPECT_EQ(database
                      .scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE IDPESSOA = ?")
                                  .arg(QLatin1String(table)),
                              {Ana})
                      .toInt(),
                  0)
            << table;
    }
    // The other reader keeps her address.
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT EMAIL FROM PESSOA WHERE IDPESSOA = ?"), {Bia})
                  .toString(),
              QStringLiteral("bia.leitora@exemplo.com.br"));
    // Loan lines survive the erasure, so the library's counts stay the same although the person
    // behind them has no name any more.
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM EMPRESTIMO_ITEM")).toInt(),
              lines);
    // Nothing of what was erased is in the audit trail's row of it.
    const QList<VariantList> audit = database.rows(
        QStringLiteral(
            "SELECT DETALHE FROM FOLIO_AUDITORIA WHERE ACAO = 'ANONIMIZACAO' AND CHAVE = ?"),
        {Ana});
    ASSERT_EQ(audit.size(), 1);
    // The erasure is that one row: no change row lists the old values.
    EXPECT_EQ(database
                  .scalar(QStringLiteral("SELECT COUNT(*) FROM FOLIO_AUDITORIA WHERE TABELA = "
                                         "'PESSOA' AND ACAO = 'ALTERACAO' AND CHAVE = ?"),
                          {Ana})
                  .toInt(),
              0);
    // Compared without regard to case, so a value copied in small letters would be noticed as
    // well.
    for (const QString& value : erased) {
        EXPECT_FALSE(audit[0][0].toString().contains(value, Qt::CaseInsensitive));
    }
    // It cannot be undone, whatever writes the row.
    EXPECT_TRUE(readerRefusal(AcaoLeitor::Anonimizar, Ana).contains(QLatin1String("apagados")));
    // Direct SQL is refused too, so the rule that an erased person cannot be filled in again is
    // held by the database.
    EXPECT_THROW(
        database.exec(QStringLiteral("UPDATE PESSOA SET PESSOA = 'ANA' WHERE IDPESSOA = ?"), {Ana}),
        Error);
    EXPECT_TRUE(
        readerRefusal(AcaoLeitor::Anonimizar, 99).contains(QString::fromUtf8("não existe")));
}

TEST_F(EstadosTest, ADeletionThatWouldLoseHistoryIsRefused) {
    // One closed loan is enough to give Ana and copy 1 a history. Bia and copy 2 have none, so
    // each refusal below has a counterpart that succeeds.
    history(1, Ana, 1);
    FieldDefs pessoa =
        registration.fetch(QStringLiteral("dspPessoa"), {{QStringLiteral("IDPESSOA"), Ana}}).fields;
    // The name sent as the old value is not the stored one, yet Bia's deletion goes through, so
    // the row is found by its key.
    auto deletePerson = [&](int key) {
        Change gone = test::deleteOf(pessoa, {{QStringLiteral("IDPESSOA"), key},
                                              {QStringLiteral("PESSOA"), QStringLiteral("X")}});
        return reasonOf(registration.apply(QStringLiteral("dspPessoa"), Delta{pessoa, {gone}}));
    };
    EXPECT_TRUE(deletePerson(Ana).contains(QLatin1String("anonimize-a")))
        << deletePerson(Ana).toStdString();
    EXPECT_EQ(deletePerson(Bia), QString());
    FieldDefs livro =
        registration.fetch(QStringLiteral("dspLivro"), {{QStringLiteral("IDLIVRO"), 1}}).fields;
    FieldDefs copia = test::nestedFields(livro, QStringLiteral("sqlLivro_Item"));
    auto deleteCopy = [&](int copy) {
        // A copy is deleted as a nested change, with its book sent unmodified as the carrier.
        Change book = test::unmodifiedOf(livro, {{QStringLiteral("IDLIVRO"), 1}});
        book.details[0] = {test::deleteOf(
            copia, {{QStringLiteral("IDLIVRO_ITEM"), copy}, {QStringLiteral("IDLIVRO"), 1}})};
        return reasonOf(registration.apply(QStringLiteral("dspLivro"), Delta{livro, {book}}));
    };
    EXPECT_TRUE(deleteCopy(1).contains(QString::fromUtf8("dê baixa")));
    // Deleting the whole book would take copy 1 and its loans along, so the book is refused for
    // the history of one of its copies.
    Change book = test::deleteOf(livro, {{QStringLiteral("IDLIVRO"), 1}});
    EXPECT_TRUE(reasonOf(registration.apply(QStringLiteral("dspLivro"), Delta{livro, {book}}))
                    .contains(QString::fromUtf8("dê baixa nos seus exemplares")));
    EXPECT_EQ(deleteCopy(2), QString());
    // Only copy 2 is gone; the refused deletions left copy 1 and the book as they were.
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM LIVRO_ITEM")).toInt(), 1);
}

TEST_F(EstadosTest, APersonIsFoundByTheDigitsOfTheTelephoneOrAPartOfTheEmail) {
    using schema::PessoaPesquisa;
    // The request sets the search and the fetch brings its rows, so the two must stay in this
    // order. Keys come back in the order of the answer, and the expected lists rely on it.
    auto found = [&](PessoaPesquisa option, const QString& typed) {
        registration.request(QStringLiteral("dspPessoaPesquisa"),
                             schema::makeSearchRequest(int(option), typed));
        QList<int> keys;
        for (const Row& row : registration.fetch(QStringLiteral("dspPessoaPesquisa")).rows) {
            keys.append(row.values[0].toInt());
        }
        return keys;
    };
    // For telephones only the digits count: "(13) 99000-2" becomes 13990002 and finds Bia, and the
    // text with OR 1=1 is reduced to 117, which neither number contains. In an e-mail search '%'
    // is an ordinary character, and since no address has one, it finds nobody.
    const struct {
        PessoaPesquisa option;
        const char* typed;
        QList<int> keys;
    } cases[] = {
        {PessoaPesquisa::Telefone, "(13) 99000-2", {Bia}},
        {PessoaPesquisa::Telefone, "99000", {Ana, Bia}},
        {PessoaPesquisa::Telefone, "' OR 1=1 --7", {}},
        // The desk types in capitals; an address is found in any case.
        {PessoaPesquisa::Email, "BIA.LEITORA", {Bia}},
        {PessoaPesquisa::Email, "@exemplo.com.br", {Ana, Bia}},
        {PessoaPesquisa::Email, "ana.leitora@exemplo.com.br", {Ana}},
        {PessoaPesquisa::Email, "' OR '1'='1", {}},
        {PessoaPesquisa::Email, "%", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(found(c.option, QString::fromLatin1(c.typed)), c.keys) << c.typed;
    }
    // Text that leaves nothing to look for is an error and not an empty result: no digit for a
    // telephone, only blanks for an e-mail. So is a text of 101 characters.
    EXPECT_THROW(found(PessoaPesquisa::Telefone, QStringLiteral("abc")), Error);
    EXPECT_THROW(found(PessoaPesquisa::Email, QStringLiteral("   ")), Error);
    EXPECT_THROW(found(PessoaPesquisa::Email, QString(101, QLatin1Char('a'))), Error);
}

TEST_F(EstadosTest, TheFiguresAndTheLabelsKnowTheStates) {
    // Both copies are lent, copy 2 comes back and goes to repair, and copy 1 is lost while on
    // loan. The figures below follow from this: two loans, one return, one loss.
    ASSERT_EQ(lend(Ana, 1), QString());
    ASSERT_EQ(lend(Bia, 2), QString());
    ASSERT_EQ(setReturn(2, Today), QString());
    state(AcaoEstado::Extraviar, 1);
    state(AcaoEstado::Mudar, 2, QStringLiteral("C"), QStringLiteral("lombada"));
    // Requests a report for today alone and turns each row into one text, with cells joined by '|'
    // and '-' for a blank one, so an expected row can be written as a short literal.
    auto figures = [&](schema::StatsReport report) {
        module.AS_DataRequest(QString::fromLatin1(schema::dspEstatisticas),
                              schema::makeStatsRequest({report, Today, Today, 0}));
        QStringList rows;
        for (const Row& row : client.fetch(QString::fromLatin1(schema::dspEstatisticas)).rows) {
            QStringList cells;
            for (const Variant& value : row.values) {
                cells << (value.isBlank() ? QStringLiteral("-") : value.toString().trimmed());
            }
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    };
    // One return (copy 2); the lost line is no return.
    EXPECT_EQ(figures(schema::StatsReport::Loans).value(0).section(QLatin1Char('|'), 1),
              QStringLiteral("2|1"));
    const QStringList collection = figures(schema::StatsReport::Collection);
    // The loss counts once as an event, and the copy also counts under its present state 'P' in
    // the line checked next.
    EXPECT_TRUE(collection.contains(QStringLiteral("3|EXTRAVIOS|-|1")))
        << collection.join(' ').toStdString();
    EXPECT_TRUE(collection.contains(QStringLiteral("4|SITUACAO|P|1")));
    EXPECT_TRUE(collection.contains(QStringLiteral("4|SITUACAO|C|1")));
    // Labels: the copy in repair gets one, the lost copy none.
    module.AS_DataRequest(QString::fromLatin1(schema::dspEtiquetas),
                          schema::makeLabelRequest({1, 2, QDate()}));
    QList<int> labelled;
    for (const Row& row : client.fetch(QString::fromLatin1(schema::dspEtiquetas)).rows) {
        labelled << row.values[0].toInt();
    }
    EXPECT_EQ(labelled, QList<int>{2});
}

TEST_F(EstadosTest, WhereDesksLogInOnlyTheCollectionChangesAStateAndOnlyAnAdminErases) {
    test::TestUser balcao(database.name(), QStringLiteral("BALCAO"));
    test::TestUser acervo(database.name(), QStringLiteral("ACERVO"));
    test::TestUser admin(database.name(), QStringLiteral("ADMIN"));
    // Each case names the user who logs in, the action with the modules of that login, and how the
    // refusal must begin. Both modules are passed to each action, although each action uses one.
    struct Case {
        const char* name;
        const test::TestUser* user;
        std::function<void(TRDMEmprestimo&, TRDMPrincipal&)> act;
        const char* refusal; // nullptr: done
    };
    auto change = [](const char* to) {
        // The lambda keeps a copy of the pointer, which is enough because the callers pass string
        // literals, and these live as long as the program.
        return [to](TRDMEmprestimo& loans, TRDMPrincipal&) {
            PedidoEstado pedido;
            pedido.acao = AcaoEstado::Mudar;
            pedido.exemplar = 1;
            pedido.estado = QLatin1String(to);
            pedido.motivo = QStringLiteral("motivo");
            loans.AS_DataRequest(QString::fromLatin1(schema::dspEstadoExemplar),
                                 schema::makePedidoEstado(pedido));
        };
    };
    auto erase = [](TRDMEmprestimo&, TRDMPrincipal& registry) {
        registry.AS_DataRequest(QString::fromLatin1(schema::dspLeitorCadastro),
                                schema::makePedidoLeitor({AcaoLeitor::Anonimizar, Bia}));
    };
    // The order counts, because each case finds copy 1 as the one before left it. It stays 'D'
    // after the refusal, then becomes 'P', returns to 'D' and ends as 'B'. The counter may not
    // take a copy out of circulation, but may bring a lost one back.
    const QList<Case> cases = {
        {"the counter puts no copy in repair", &balcao, change("C"),
         "Só um usuário ACERVO ou ADMIN muda o estado do exemplar 000001"},
        {"the collection records it lost", &acervo, change("P"), nullptr},
        {"the counter brings a lost copy back", &balcao, change("D"), nullptr},
        {"the collection withdraws it", &acervo, change("B"), nullptr},
        {"the counter erases nobody", &balcao, erase, "Só um usuário ADMIN apaga os dados"},
        {"nor does the collection", &acervo, erase, "Só um usuário ADMIN apaga os dados"},
        {"ADMIN does", &admin, erase, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new link for each case keeps one user's login out of the next. The user logs in before
        // the two modules are created on the link, so both work under that login.
        LinkContext desk(database.settings());
        desk.servidor().Entrar(c.user->name(), c.user->password());
        TRDMEmprestimo loans{desk};
        TRDMPrincipal registry{desk};
        QString refused;
        // An exception is taken as the refusal's text and an empty text as done, so both outcomes
        // are checked by the same lines below.
        try {
            c.act(loans, registry);
        } catch (const Error& error) {
            refused = error.message();
        }
        if (c.refusal) {
            EXPECT_TRUE(refused.startsWith(QString::fromUtf8(c.refusal))) << refused.toStdString();
        } else {
            EXPECT_EQ(refused, QString());
        }
    }
    // The last change was the collection's withdrawal. In the state history only one row may carry
    // the counter's user, for the lost copy brought back, since the refused repair stored nothing.
    EXPECT_EQ(status(1), QStringLiteral("B"));
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT PESSOA FROM PESSOA WHERE IDPESSOA = ?"), {Bia})
                  .toString(),
              QStringLiteral("ANONIMIZADO"));
    // Who did each is the trail's: the state changes by their users.
    EXPECT_EQ(
        database
            .scalar(QStringLiteral("SELECT COUNT(*) FROM LIVRO_ITEM_ESTADO WHERE USUARIO = ?"),
                    {balcao.name().toUpper()})
            .toInt(),
        1);
}

} // namespace
