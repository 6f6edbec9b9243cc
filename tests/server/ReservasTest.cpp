// Holds, as the loan module keeps them in the batch's transaction: placing
// one, a return that sets its copy aside, the loan that meets it or is
// refused, the desk's overrides, cancelling, moving down, suspending, expiry
// and renewals. After every case the copies, loans and holds keep the
// invariant of tests/support/LoanInvariant.
#include "platform/data/Params.h"
#include "platform/variant/Error.h"
#include "schema/Contract.h"
#include "schema/ContratoReservas.h"
#include "server/LinkContext.h"
#include "server/untRDMEmprestimo.h"
#include "server/untRDMPrincipal.h"
#include "server/untServidor.h"
#include "tests/support/LoanInvariant.h"
#include "tests/support/ModuleClient.h"
#include "tests/support/Printers.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <functional>

using namespace folio;
using namespace folio::data;
using folio::schema::AcaoReserva;
using folio::schema::PedidoReserva;
using folio::schema::RespostaReserva;
using folio::server::LinkContext;
using folio::server::TfrmServidor;
using folio::server::TRDMEmprestimo;
using folio::test::ModuleClient;
using folio::test::TestDatabase;
using folio::test::Values;

namespace {

// Loans and returns go through this name with the nested item lines, renewals through the next one
// with flat rows, so giveBack() and lend() build a master with details while renew() does not.
const QString Emprestimo = QStringLiteral("dspEmprestimo");
const QString Renovacao = QStringLiteral("dspRenovacao");
// Read once at start, so the dates sent to the module and the dates expected back are counted from
// the same day.
const QDate Today = QDate::currentDate();
// Some expectations spell these keys out instead of using the constants: the SQL with IDPESSOA =
// 15, the phone 11900000014, the audit text "pessoa 14" and the message "A pessoa 000014". A new
// number here has to be carried into each of them.
constexpr int Ana = 12, Bia = 13, Caio = 14, Dani = 15;
constexpr int Dom = 1;

// The format of dates in the refusal messages; a date such as 5 March 2024 reads 05/03/2024.
QString day(const QDate& date) {
    return date.toString(QStringLiteral("dd/MM/yyyy"));
}

// The tests reach the module in two ways. Loans, returns and renewals are deltas sent with
// client.apply(), whose refusals come back in the ApplyResult. Requests about holds go through
// act(), where the module may also throw an Error. Plain SQL sets up what neither way can produce
// today, such as a loan taken out a month ago or a pickup date already past.
class ReservasTest : public ::testing::Test {
protected:
    // The order of these members is the order they are built in, and each needs the one before:
    // the window takes the database's settings, the link the window, the module the link, the
    // client the module. They are destroyed in reverse, so the database outlives all that uses it.
    TestDatabase database;
    TfrmServidor window{database.settings()};
    LinkContext link{window};
    TRDMEmprestimo module{link};
    ModuleClient client{module};
    // Fetched while the fixture is being constructed, before SetUp() inserts a row; only the field
    // definitions are kept, as the shape of the deltas built later.
    FieldDefs fields = client.fetch(Emprestimo).fields;
    FieldDefs lineFields = test::nestedFields(fields, QStringLiteral("sqlEmprestimo_Item"));
    // out() raises this before use, so the first loan is 101. reset() leaves it alone, and the
    // keys go on rising from one case to the next.
    int nextLoan = 100;

    void SetUp() override {
        // Inserted with the keys above. The phone is 119 followed by the key padded to eight
        // digits, so CAIO, 14, gets 11900000014, which the test of the desk's notice expects.
        const QList<QPair<int, QString>> persons = {{Ana, QStringLiteral("ANA")},
                                                    {Bia, QStringLiteral("BIA")},
                                                    {Caio, QStringLiteral("CAIO")},
                                                    {Dani, QStringLiteral("DANI")}};
        for (const auto& [key, name] : persons) {
            database.exec(
                QStringLiteral("INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, "
                               "ESTADO, TELEFONE) VALUES (?, ?, 'R', 'B', 'C', 'SP', ?)"),
                {key, name, QStringLiteral("119%1").arg(key, 8, 10, QLatin1Char('0'))});
        }
        // Two copies for this title and one for the next: most flows need a second copy that can
        // come back or be renewed, while title 2 shows that a hold touches its own title alone.
        database.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) "
                                     "VALUES (1, 1, 'DOM CASMURRO', 2)"));
        database.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) "
                                     "VALUES (2, 1, 'IRACEMA', 1)"));
        // Copies 1 and 2 go to title 1 and copy 3 to title 2, all on the shelf. The statement
        // names no columns, so its values must follow the order of the table's own.
        for (auto [copy, title] : {std::pair{1, 1}, {2, 1}, {3, 2}}) {
            database.exec(QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (?, ?, ?, 'D', "
                                         "CURRENT_DATE)"),
                          {copy, title, copy});
        }
        database.exec(QStringLiteral("SET GENERATOR GEN_IDEMPRESTIMO TO 500"));
        database.exec(QStringLiteral("SET GENERATOR GEN_IDEMPRESTIMO_ITEM TO 5000"));
    }

    // Runs after each test, on whatever state its last step left. TheFlowsOfAHold also checks
    // inside its loop, because reset() would wipe the evidence of the earlier cases.
    void TearDown() override { EXPECT_EQ(test::loanInvariantBreaches(database), QStringList()); }

    // Puts back what a case may have changed, so that several can share one database. Both
    // parameters are written because some tests alter them. Generators are not set back, so the
    // key of a hold differs from case to case and expected messages must look it up.
    void reset() {
        database.exec(QStringLiteral("DELETE FROM EMPRESTIMO"));
        database.exec(QStringLiteral("DELETE FROM RESERVA"));
        database.exec(QStringLiteral("DELETE FROM LIBERACAO_RESERVA"));
        database.exec(QStringLiteral("UPDATE LIVRO_ITEM SET STATUS = 'D'"));
        database.exec(QStringLiteral("UPDATE PARAMETROS SET BLOQUEAR_ATRASO = 'N', "
                                     "DIAS_RETIRADA = 7"));
    }

    // The copy out to person since before today, expected back daysLate
    // days ago (negative: not yet due).
    void out(int copy, int person, int daysLate = -5) {
        // Written by SQL, past the module, so the status of the copy has to be set here too or the
        // invariant would break. With daysLate 4 the copy was due four days ago; with the default
        // -5 it is due in five days. The loan itself is always dated thirty days back.
        const int loan = ++nextLoan;
        database.exec(QStringLiteral("INSERT INTO EMPRESTIMO VALUES (?, ?, ?)"),
                      {loan, person, Today.addDays(-30)});
        database.exec(QStringLiteral("INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, "
                                     "IDEMPRESTIMO, IDLIVRO_ITEM, DATA_PREVISTA) VALUES (?, ?, ?, "
                                     "?)"),
                      {loan * 10, loan, copy, Today.addDays(-daysLate)});
        database.exec(QStringLiteral("UPDATE LIVRO_ITEM SET STATUS = 'E' WHERE IDLIVRO_ITEM = ?"),
                      {copy});
    }

    // An empty string stands for success, which lets a case compare the result with its expected
    // refusal directly. Only the first error is looked at.
    static QString reasonOf(const ApplyResult& result) {
        return result.errors.isEmpty() ? QString() : result.errors[0].message;
    }

    // The copy's open line comes back today, through dspEmprestimo.
    ApplyResult giveBack(int copy, Variant& owner) {
        // A copy that is out has exactly one line without DATA_DEVOLUCAO, whether out() or lend()
        // made it. The loan, borrower and due date read here become the old values of the delta.
        const QList<VariantList> open = database.rows(
            QStringLiteral("SELECT I.IDEMPRESTIMO_ITEM, I.IDEMPRESTIMO, E.IDPESSOA, "
                           "I.DATA_PREVISTA FROM EMPRESTIMO_ITEM I JOIN EMPRESTIMO E ON "
                           "E.IDEMPRESTIMO = I.IDEMPRESTIMO WHERE I.IDLIVRO_ITEM = ? AND "
                           "I.DATA_DEVOLUCAO IS NULL"),
            {copy});
        EXPECT_EQ(open.size(), 1) << "copy " << copy << " is out";
        // The loan itself does not change; it is in the delta as the parent that its line hangs
        // from.
        Change master = test::unmodifiedOf(fields, {{QStringLiteral("IDEMPRESTIMO"), open[0][1]},
                                                    {QStringLiteral("IDPESSOA"), open[0][2]}});
        // The old values include the null DATA_DEVOLUCAO, so the change reads as going from not
        // returned to returned today. The due date is sent back as it was read.
        master.details[0] = {test::modifyOf(lineFields,
                                            {{QStringLiteral("IDEMPRESTIMO_ITEM"), open[0][0]},
                                             {QStringLiteral("IDEMPRESTIMO"), open[0][1]},
                                             {QStringLiteral("IDLIVRO_ITEM"), copy},
                                             {QStringLiteral("DATA_PREVISTA"), open[0][3]},
                                             {QStringLiteral("DATA_DEVOLUCAO"), Variant::null()}},
                                            {{QStringLiteral("DATA_DEVOLUCAO"), Today}})};
        // The owner data travels both ways: after the call it holds the module's answer, from
        // which a test can read the copies set aside.
        return client.apply(Emprestimo, Delta{fields, {master}}, 0, owner);
    }
    // For cases that care about the refusal alone; the notice to the desk is dropped with the
    // local owner.
    QString giveBack(int copy) {
        Variant owner;
        return reasonOf(giveBack(copy, owner));
    }

    // A new loan of the copy to person; host overrides a hold when given.
    ApplyResult lend(int person, int copy, Variant& owner) {
        // The key 0 is shared by the loan and its line to tie them together. The stored loan is
        // looked up afterwards by its highest key, not by this 0.
        Change loan = test::insertOf(fields, {{QStringLiteral("IDEMPRESTIMO"), 0},
                                              {QStringLiteral("IDPESSOA"), person},
                                              {QStringLiteral("DATA_EMPRESTIMO"), Today}});
        loan.details[0].append(
            test::insertOf(lineFields, {{QStringLiteral("IDEMPRESTIMO_ITEM"), 1},
                                        {QStringLiteral("IDEMPRESTIMO"), 0},
                                        {QStringLiteral("IDLIVRO_ITEM"), copy},
                                        {QStringLiteral("DATA_PREVISTA"), Today.addDays(7)}}));
        return client.apply(Emprestimo, Delta{fields, {loan}}, 0, owner);
    }
    // The form the flows use: an empty host sends a null owner, and so asks for no override.
    QString lend(int person, int copy, const QString& host = {}) {
        Variant owner = overriding(host);
        return reasonOf(lend(person, copy, owner));
    }

    QString renew(int person, int copy, const QString& host = {}) {
        // The rows are fetched anew for each renewal, so the old values in the delta match what
        // the database holds at that moment.
        DataPacket open = client.fetch(Renovacao, {{QStringLiteral("IDPESSOA"), person}});
        QList<Change> changes;
        for (const Row& row : open.rows) {
            // The whole row goes in as old values, by field name, since the change is built on the
            // fields of this fetch and not on those of the loan.
            Values old;
            for (int f = 0; f < open.fields.size(); ++f) {
                old[open.fields[f].name] = row.values[f];
            }
            // The borrower may have other copies out, and those rows are left out of the delta. If
            // none matches, the delta is sent without changes.
            if (old[QStringLiteral("IDLIVRO_ITEM")].toInt() == copy) {
                // A renewal is asked for by raising the count by one, 0 to 1 for a loan made by
                // out(). No new due date is sent.
                changes.append(test::modifyOf(open.fields, old,
                                              {{QStringLiteral("RENOVACOES"),
                                                old[QStringLiteral("RENOVACOES")].toInt() + 1}}));
            }
        }
        Variant owner = overriding(host);
        return reasonOf(client.apply(Renovacao, Delta{open.fields, changes}, 0, owner));
    }

    // Loans and renewals carry their override as a parameter in the owner data, with the name of
    // the desk's station as its value. Placing a hold does not use this: its request has fields of
    // its own, liberar and liberarAtraso.
    static Variant overriding(const QString& host) {
        if (host.isEmpty()) {
            return {};
        }
        return packParams({Param{QString::fromLatin1(schema::optionLiberarReserva),
                                 FieldType::String, ParamType::Input, Variant(host)}});
    }

    // Calls the module directly and not through the client, so an Error it throws reaches the test
    // as an exception. A refusal that the desk may override is no exception: it comes back in
    // recusa, with liberavel telling which override applies.
    RespostaReserva act(const PedidoReserva& pedido) {
        return schema::readRespostaReserva(module.AS_DataRequest(
            QString::fromLatin1(schema::dspReservaAcao), schema::makePedidoReserva(pedido)));
    }
    // The new hold's key; fails the test when it is refused.
    int place(int person, int title = Dom) {
        // The action is left at its default, which places a hold. Every copy of the title must be
        // out first, or the module refuses and points to the one on the shelf.
        PedidoReserva pedido;
        pedido.livro = title;
        pedido.pessoa = person;
        const RespostaReserva done = act(pedido);
        EXPECT_EQ(done.recusa, QString());
        return done.reserva;
    }
    // The date matters to Suspender; the other actions leave it null. Expirar is sent with hold 0,
    // as it is not about one hold.
    RespostaReserva change(AcaoReserva acao, int hold, const QDate& until = {}) {
        PedidoReserva pedido;
        pedido.acao = acao;
        pedido.reserva = hold;
        pedido.ate = until;
        return act(pedido);
    }
    // The highest key is the person's latest hold, which is the one meant when earlier ones have
    // ended.
    int holdOf(int person) {
        return database
            .scalar(QStringLiteral("SELECT MAX(IDRESERVA) FROM RESERVA WHERE IDPESSOA = ?"),
                    {person})
            .toInt();
    }

    // "DE": the statuses of copies 1 and 2.
    QString statuses() {
        // One letter for each copy in key order: D on the shelf, E out on loan, R set aside for a
        // hold. "RE" means copy 1 is set aside and copy 2 is still out.
        QString shown;
        for (const VariantList& row : database.rows(QStringLiteral(
                 "SELECT STATUS FROM LIVRO_ITEM WHERE IDLIVRO = 1 ORDER BY IDLIVRO_ITEM"))) {
            shown += row[0].toString();
        }
        return shown;
    }
    // "CAIO:S1 DANI:A": each hold in the order placed, with the copy it holds.
    QString holds() {
        // The letters are A waiting, S set aside, T met by a loan, C cancelled and X expired. The
        // order is that of the keys, so a hold moved down keeps its position here; its new place
        // shows only in who gets the next copy. The copy is printed for S and T alone.
        QStringList shown;
        for (const VariantList& row : database.rows(QStringLiteral(
                 "SELECT P.PESSOA, R.SITUACAO, R.IDLIVRO_ITEM FROM RESERVA R JOIN PESSOA P ON "
                 "P.IDPESSOA = R.IDPESSOA ORDER BY R.IDRESERVA"))) {
            const QString state = row[1].toString();
            const bool copy = state == QLatin1String("S") || state == QLatin1String("T");
            shown << row[0].toString() + QLatin1Char(':') + state +
                         (copy ? QString::number(row[2].toInt()) : QString());
        }
        return shown.join(QLatin1Char(' '));
    }
    QList<VariantList> overrides() {
        return database.rows(QStringLiteral("SELECT IDPESSOA, ESTACAO, MOTIVO FROM "
                                            "LIBERACAO_RESERVA ORDER BY 1"));
    }
};

TEST_F(ReservasTest, TheFlowsOfAHold) {
    // Each case gives the steps to take and the state they must leave. The refusal is empty when
    // the last step is accepted, and may hold a %1 where the loop fills in the key of a hold. The
    // first case has no refusal to report and answers "1" when a key came back.
    struct Case {
        const char* name;
        std::function<QString()> flow; // answers the last step's refusal
        QString refusal;
        QString statuses;
        QString holds;
    };
    // Copies 1 and 2 of DOM CASMURRO are out to ANA and BIA in every case.
    const QList<Case> cases = {
        {"placed", [&] { return QString::number(place(Caio) > 0); }, QStringLiteral("1"),
         QStringLiteral("EE"), QStringLiteral("CAIO:A")},
        {"return sets aside",
         [&] {
             // CAIO is the only one waiting, so the returned copy skips the shelf and goes from E
             // straight to R.
             place(Caio);
             return giveBack(1);
         },
         {},
         QStringLiteral("RE"),
         QStringLiteral("CAIO:S1")},
        {"first come, first served",
         [&] {
             // Copy 2 comes back first and so goes to CAIO, who is first in line; copy 1 is left
             // for DANI. The order of returns decides, not the number of the copy.
             place(Caio);
             place(Dani);
             giveBack(2);
             return giveBack(1);
         },
         {},
         QStringLiteral("RR"),
         QStringLiteral("CAIO:S2 DANI:S1")},
        {"holder lends",
         [&] {
             // The loan closes the hold as T and keeps the copy in it, while the copy goes from R
             // to E like any other loan.
             place(Caio);
             giveBack(1);
             return lend(Caio, 1);
         },
         {},
         QStringLiteral("EE"),
         QStringLiteral("CAIO:T1")},
        {"holder lends another copy: the one set aside passes on",
         [&] {
             // The two returns set copy 1 aside for CAIO and copy 2 for DANI. The SQL then puts
             // DANI back to waiting and copy 2 on the shelf, a state in which the holder can
             // borrow a copy other than his own. His hold is met by copy 2, and copy 1, no longer
             // needed for him, goes to DANI.
             place(Caio);
             place(Dani);
             giveBack(1);
             giveBack(2); // to DANI
             database.exec(QStringLiteral("UPDATE RESERVA SET IDLIVRO_ITEM = NULL, SITUACAO = "
                                          "'A', DATA_SEPARACAO = NULL, RETIRAR_ATE = NULL WHERE "
                                          "IDPESSOA = 15"));
             database.exec(QStringLiteral("UPDATE LIVRO_ITEM SET STATUS = 'D' WHERE "
                                          "IDLIVRO_ITEM = 2"));
             return lend(Caio, 2); // copy 1 goes to DANI
         },
         {},
         QStringLiteral("RE"),
         QStringLiteral("CAIO:T2 DANI:S1")},
        {"another lends refused",
         [&] {
             // The refusal must name the holder and the last pickup day, seven days on since
             // reset() sets DIAS_RETIRADA to 7. The text is filled in with "%1" as its own first
             // argument, so that place stays open for the key of the hold, known only once the
             // case has run.
             place(Caio);
             giveBack(1);
             return lend(Dani, 1);
         },
         QStringLiteral("O exemplar 000001 (DOM CASMURRO) está separado para CAIO (reserva %1, "
                        "retirar até %2) e não pode ser emprestado a DANI")
             .arg(QStringLiteral("%1"), day(Today.addDays(7))),
         QStringLiteral("RE"), QStringLiteral("CAIO:S1")},
        {"another lends with the override",
         [&] {
             // The override takes the copy away from CAIO but does not end his hold: it goes back
             // to waiting and can be given the next copy.
             place(Caio);
             giveBack(1);
             return lend(Dani, 1, QStringLiteral("mesa-2"));
         },
         {},
         QStringLiteral("EE"),
         QStringLiteral("CAIO:A")},
        {"cancel passes it on",
         [&] {
             // Cancelling a hold that has a copy must find that copy a new owner in the same step,
             // or it would stay R with no hold behind it.
             place(Caio);
             place(Dani);
             giveBack(1);
             return change(AcaoReserva::Cancelar, holdOf(Caio)).recusa;
         },
         {},
         QStringLiteral("RE"),
         QStringLiteral("CAIO:C DANI:S1")},
        {"last hold cancelled frees the copy",
         [&] {
             // With nobody else in line the copy becomes D, open to any borrower.
             place(Caio);
             giveBack(1);
             return change(AcaoReserva::Cancelar, holdOf(Caio)).recusa;
         },
         {},
         QStringLiteral("DE"),
         QStringLiteral("CAIO:C")},
        {"expiry at the next save of the title passes it on",
         [&] {
             // The SQL moves CAIO's last pickup day to yesterday. Saving the return of copy 2 then
             // finds the hold expired, gives copy 1 to DANI and, with nobody left waiting, puts
             // copy 2 on the shelf: hence "RD".
             place(Caio);
             place(Dani);
             giveBack(1);
             database.exec(QStringLiteral("UPDATE RESERVA SET RETIRAR_ATE = CURRENT_DATE - 1 "
                                          "WHERE SITUACAO = 'S'"));
             return giveBack(2); // copy 1 to DANI, copy 2 to the shelf
         },
         {},
         QStringLiteral("RD"),
         QStringLiteral("CAIO:X DANI:S1")},
        {"expiry by the nightly request passes it on",
         [&] {
             // The same start as the case before, but no copy comes back: the request alone ends
             // the hold and passes copy 1 on, while copy 2 stays out.
             place(Caio);
             place(Dani);
             giveBack(1);
             database.exec(QStringLiteral("UPDATE RESERVA SET RETIRAR_ATE = CURRENT_DATE - 1 "
                                          "WHERE SITUACAO = 'S'"));
             return change(AcaoReserva::Expirar, 0).recusa;
         },
         {},
         QStringLiteral("RE"),
         QStringLiteral("CAIO:X DANI:S1")},
        {"picked up on the last day",
         [&] {
             // RETIRAR_ATE is itself a valid day: with today's date the expiry request leaves the
             // hold alone and the loan still meets it. A comparison that took today as past would
             // give "CAIO:X" here.
             place(Caio);
             giveBack(1);
             database.exec(QStringLiteral("UPDATE RESERVA SET RETIRAR_ATE = CURRENT_DATE"));
             change(AcaoReserva::Expirar, 0);
             return lend(Caio, 1);
         },
         {},
         QStringLiteral("EE"),
         QStringLiteral("CAIO:T1")},
        {"suspended hold skipped",
         [&] {
             // A suspended hold keeps the state A, with its end in SUSPENSA_ATE, so the result
             // shows CAIO as waiting although he was passed over.
             place(Caio);
             place(Dani);
             change(AcaoReserva::Suspender, holdOf(Caio), Today.addDays(5));
             return giveBack(1);
         },
         {},
         QStringLiteral("RE"),
         QStringLiteral("CAIO:A DANI:S1")},
        {"suspending a hold set aside passes its copy on",
         [&] {
             // CAIO does not lose his hold by suspending it: he returns to A without a copy, and
             // copy 1 goes to DANI at once instead of waiting for the next return.
             place(Caio);
             place(Dani);
             giveBack(1);
             return change(AcaoReserva::Suspender, holdOf(Caio), Today.addDays(5)).recusa;
         },
         {},
         QStringLiteral("RE"),
         QStringLiteral("CAIO:A DANI:S1")},
        {"a suspension that ended is skipped no more",
         [&] {
             // The date is set to yesterday by SQL, and on DANI's hold too, which makes no
             // difference to him. CAIO is first in line again without anyone lifting the
             // suspension.
             place(Caio);
             place(Dani);
             change(AcaoReserva::Suspender, holdOf(Caio), Today.addDays(5));
             database.exec(QStringLiteral("UPDATE RESERVA SET SUSPENSA_ATE = CURRENT_DATE - 1"));
             return giveBack(1);
         },
         {},
         QStringLiteral("RE"),
         QStringLiteral("CAIO:S1 DANI:A")},
        {"moved down",
         [&] {
             // Both holds are listed as before, in key order. That copy 1 reaches DANI is what
             // shows that they changed places.
             place(Caio);
             place(Dani);
             change(AcaoReserva::Descer, holdOf(Caio));
             return giveBack(1);
         },
         {},
         QStringLiteral("RE"),
         QStringLiteral("CAIO:A DANI:S1")},
        {"the last cannot move down",
         [&] {
             // The module throws here instead of answering with recusa, so the loop catches it and
             // the expected text starts with "error: ". DANI has the last hold, and the loop fills
             // in that key.
             place(Caio);
             place(Dani);
             return change(AcaoReserva::Descer, holdOf(Dani)).recusa;
         },
         QStringLiteral("error: A reserva %1 de DANI já é a última da fila de DOM CASMURRO"),
         QStringLiteral("EE"), QStringLiteral("CAIO:A DANI:A")},
        {"renewal refused",
         [&] {
             // ANA has the copy out, but a reader waits for the title, so the renewal is refused
             // naming the first in line.
             place(Caio);
             return renew(Ana, 1);
         },
         QStringLiteral("O exemplar 000001 (DOM CASMURRO) não pode ser renovado: CAIO espera por "
                        "este livro (reserva %1)"),
         QStringLiteral("EE"), QStringLiteral("CAIO:A")},
        {"renewal with the override",
         [&] {
             // The override lets the renewal through and leaves CAIO's hold waiting as it was.
             place(Caio);
             return renew(Ana, 1, QStringLiteral("mesa-1"));
         },
         {},
         QStringLiteral("EE"),
         QStringLiteral("CAIO:A")},
        {"a suspended hold lets a renewal through",
         [&] {
             // Nobody could take the copy while the only hold is suspended, so the renewal needs
             // no override.
             place(Caio);
             change(AcaoReserva::Suspender, holdOf(Caio), Today.addDays(3));
             return renew(Ana, 1);
         },
         {},
         QStringLiteral("EE"),
         QStringLiteral("CAIO:A")},
        {"a hold of another title blocks no renewal",
         [&] {
             // Copy 3, the only one of title 2, must be out before CAIO can place a hold on it.
             // The statuses shown are those of title 1, and the hold listed is the one of title 2.
             out(3, Dani);
             place(Caio, 2);
             return renew(Ana, 1);
         },
         {},
         QStringLiteral("EE"),
         QStringLiteral("CAIO:A")},
        {"once per borrower and title",
         [&] {
             // The request is built here because place() would expect success. The Error is caught
             // inside the case and given the same prefix as the loop uses.
             place(Caio);
             PedidoReserva again;
             again.livro = Dom;
             again.pessoa = Caio;
             try {
                 return act(again).recusa;
             } catch (const Error& error) {
                 return QStringLiteral("error: ") + error.message();
             }
         },
         QStringLiteral("error: CAIO já tem uma reserva de DOM CASMURRO (reserva %1)"),
         QStringLiteral("EE"), QStringLiteral("CAIO:A")},
    };
    // The cases run in one database, one after another, each from the same start: no holds, copies
    // 1 and 2 out, the parameters at their defaults.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        out(1, Ana);
        out(2, Bia);
        database.exec(QStringLiteral("UPDATE LIVRO_ITEM SET STATUS = 'E' WHERE IDLIVRO = 1"));
        QString refusal;
        try {
            refusal = c.flow();
        } catch (const Error& error) {
            refusal = QStringLiteral("error: ") + error.message();
        }
        // Looked up after the flow, as the keys go on rising from case to case. The first hold is
        // CAIO's in each of these cases, and the last is DANI's where he has one.
        const int first =
            database.scalar(QStringLiteral("SELECT MIN(IDRESERVA) FROM RESERVA")).toInt();
        const int last =
            database.scalar(QStringLiteral("SELECT MAX(IDRESERVA) FROM RESERVA")).toInt();
        QString expected = c.refusal;
        if (expected.contains(QStringLiteral("%1"))) {
            // The refusal to move down is about DANI's hold, the last one; the other messages name
            // CAIO's, the first.
            const bool lastOne = expected.contains(QStringLiteral("DANI já"));
            // Messages show the key with six digits, so hold 7 reads 000007.
            expected = expected.arg(
                QStringLiteral("%1").arg(lastOne ? last : first, 6, 10, QLatin1Char('0')));
        }
        EXPECT_EQ(refusal, expected);
        EXPECT_EQ(statuses(), c.statuses);
        EXPECT_EQ(holds(), c.holds);
        EXPECT_EQ(test::loanInvariantBreaches(database), QStringList());
    }
}

TEST_F(ReservasTest, AReturnTellsTheDeskWhomTheCopyIsSetAsideFor) {
    reset();
    out(1, Ana);
    out(2, Bia);
    const int hold = place(Caio);
    // Starts null and is filled by the save; the list of copies set aside is one of its options.
    Variant owner;
    ASSERT_EQ(reasonOf(giveBack(1, owner)), QString());
    const QList<schema::Separado> aside =
        schema::readSeparados(optionOf(owner, QString::fromLatin1(schema::optionSeparados)));
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(aside[0].exemplar, 1);
    EXPECT_EQ(aside[0].reserva, hold);
    EXPECT_EQ(aside[0].livro, QStringLiteral("DOM CASMURRO"));
    EXPECT_EQ(aside[0].pessoa, QStringLiteral("CAIO"));
    // The phone is there so that the desk can call the reader; it is the one SetUp() made from key
    // 14.
    EXPECT_EQ(aside[0].telefone, QStringLiteral("11900000014"));
    EXPECT_EQ(aside[0].retirarAte, Today.addDays(7));

    // A return with nobody waiting says nothing of holds.
    Variant quiet;
    // CAIO already has copy 1 set aside and no longer waits, so copy 2 goes to the shelf and the
    // option is absent, not an empty list to be shown.
    ASSERT_EQ(reasonOf(giveBack(2, quiet)), QString());
    EXPECT_TRUE(optionOf(quiet, QString::fromLatin1(schema::optionSeparados)).isEmpty());

    // The pickup rule is the library's.
    reset();
    // Must come after reset(), which sets the seven days again. With 3 the date in the table and
    // the one told to the desk both move to three days from today.
    database.exec(QStringLiteral("UPDATE PARAMETROS SET DIAS_RETIRADA = 3"));
    out(1, Ana);
    out(2, Bia);
    place(Caio);
    Variant shorter;
    ASSERT_EQ(reasonOf(giveBack(1, shorter)), QString());
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT RETIRAR_ATE FROM RESERVA")),
              Variant(Today.addDays(3)));
    const QList<schema::Separado> told =
        schema::readSeparados(optionOf(shorter, QString::fromLatin1(schema::optionSeparados)));
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].retirarAte, Today.addDays(3)); // the desk's box says the same day
}

TEST_F(ReservasTest, PlacingIsRefusedWithACopyOnTheShelfOrOverdueCopiesUnlessOverridden) {
    reset();
    // Copy 2 stays on the shelf on purpose: it is the reason for the first refusal.
    out(1, Ana);
    PedidoReserva pedido;
    pedido.livro = Dom;
    pedido.pessoa = Caio;
    RespostaReserva refused = act(pedido);
    EXPECT_EQ(refused.recusa, QStringLiteral("DOM CASMURRO tem um exemplar na estante (exemplar "
                                             "000002): empreste-o a CAIO em vez de reservar"));
    // liberavel tells the desk which refusal it is facing, and so which field of the request would
    // lift it.
    EXPECT_EQ(refused.liberavel, QString::fromLatin1(schema::recusaPrateleira));
    EXPECT_EQ(holds(), QString());

    database.exec(QStringLiteral("UPDATE PARAMETROS SET BLOQUEAR_ATRASO = 'S'"));
    // Copy 3 is four days late with CAIO. The request now lifts the refusal for the shelf, which
    // brings out the one for late copies: one override does not cover the other.
    out(3, Caio, 4);
    pedido.liberar = QStringLiteral("mesa-1");
    refused = act(pedido);
    EXPECT_EQ(
        refused.recusa,
        QStringLiteral("A pessoa 000014 (CAIO) tem exemplares em atraso: 000003 (4 dias); não "
                       "pode reservar DOM CASMURRO enquanto não os devolver"));
    EXPECT_EQ(refused.liberavel, QString::fromLatin1(schema::recusaAtraso));
    EXPECT_EQ(holds(), QString());

    // The same request, now with both overrides set, goes through.
    pedido.liberarAtraso = QStringLiteral("mesa-1");
    const RespostaReserva placed = act(pedido);
    EXPECT_EQ(placed.recusa, QString());
    EXPECT_EQ(holds(), QStringLiteral("CAIO:A"));
    // Each override leaves a row of its own, with the borrower, the station and the reason it was
    // needed for.
    EXPECT_EQ(overrides(),
              (QList<VariantList>{
                  {Caio, QStringLiteral("mesa-1"),
                   QStringLiteral("reservado com o exemplar 000002 na estante")},
                  {Caio, QStringLiteral("mesa-1"),
                   QStringLiteral("reservado com exemplares em atraso: 000003 (4 dias)")}}));

    // A person or title that does not exist.
    pedido.pessoa = 99;
    EXPECT_THROW(act(pedido), Error);
    // CAIO is put back so that the title is the only thing wrong. The overrides are still set in
    // both requests and do not help.
    pedido.pessoa = Caio;
    pedido.livro = 99;
    EXPECT_THROW(act(pedido), Error);
}

TEST_F(ReservasTest, OverridesAreRecordedAndEveryChangeOfAHoldIsAudited) {
    reset();
    out(1, Ana);
    out(2, Bia);
    const int hold = place(Caio);
    giveBack(1);
    ASSERT_EQ(lend(Dani, 1, QStringLiteral("mesa-3")), QString());
    // The loan just made has the highest key, above those written by out(), because the generator
    // starts at 500.
    const int loan =
        database.scalar(QStringLiteral("SELECT MAX(IDEMPRESTIMO) FROM EMPRESTIMO")).toInt();
    // The person recorded is DANI, who got the copy; the holder passed over appears in the reason.
    // The row also names the hold and the loan.
    EXPECT_EQ(database.rows(QStringLiteral("SELECT IDRESERVA, IDLIVRO, IDPESSOA, IDEMPRESTIMO, "
                                           "ESTACAO, MOTIVO FROM LIBERACAO_RESERVA")),
              (QList<VariantList>{{hold, Dom, Dani, loan, QStringLiteral("mesa-3"),
                                   QStringLiteral("emprestado o exemplar 000001 separado para "
                                                  "CAIO")}}));
    // Possible because the override left the hold waiting. The audit trail thus gets a second copy
    // set aside for one and the same hold.
    giveBack(2); // set aside for CAIO again
    change(AcaoReserva::Cancelar, hold);
    const QList<VariantList> trail = database.rows(
        QStringLiteral("SELECT ACAO, DETALHE FROM FOLIO_AUDITORIA WHERE TABELA IN ('RESERVA', "
                       "'LIBERACAO_RESERVA') ORDER BY MOMENTO, DETALHE"));
    QStringList details;
    for (const VariantList& row : trail) {
        details << row[1].toString();
    }
    const QString who = QStringLiteral("livro 1, pessoa 14: ");
    // One entry for each step in the life of the hold: placed, copy 1 set aside, back to waiting
    // when DANI took it, copy 2 set aside, cancelled. Each text must be present; their order is
    // not checked.
    for (const QString& expected : {who + QStringLiteral("colocada"),
                                    who + QStringLiteral("exemplar 1 separado até ") +
                                        Today.addDays(7).toString(QStringLiteral("dd/MM/yyyy")),
                                    who + QStringLiteral("volta a esperar (exemplar 1 liberado)"),
                                    who + QStringLiteral("exemplar 2 separado até ") +
                                        Today.addDays(7).toString(QStringLiteral("dd/MM/yyyy")),
                                    who + QStringLiteral("cancelada")}) {
        EXPECT_TRUE(details.contains(expected))
            << expected.toStdString() << " in "
            << details.join(QStringLiteral(" | ")).toStdString();
    }
    // An ended hold never changes again, not even by SQL.
    EXPECT_THROW(database.exec(QStringLiteral("UPDATE RESERVA SET SITUACAO = 'A'")), Error);
}

} // namespace

TEST_F(ReservasTest, AQueueLongerThanAReturnReadsAtFirstIsReadWholeWhenItsHeadIsSuspended) {
    reset();
    out(1, Ana);
    out(2, Bia);
    // Twelve readers, 20 to 31, join the queue in the order of their keys. The update below
    // suspends 20 to 29, which leaves 30 as the first who can be served and 31 behind him.
    for (int person = 20; person < 32; ++person) {
        database.exec(
            QStringLiteral("INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, "
                           "ESTADO, TELEFONE) VALUES (?, 'LEITOR', 'R', 'B', 'C', 'SP', "
                           "'1')"),
            {person});
        place(person);
    }
    // The first ten are away.
    database.exec(QStringLiteral("UPDATE RESERVA SET SUSPENSA_ATE = CURRENT_DATE + 3 WHERE "
                                 "IDPESSOA < 30"));
    // Passing over ten suspended holds must lead to reader 30. Reading a first part of the queue
    // and stopping there would put the copy on the shelf with two readers waiting.
    EXPECT_EQ(giveBack(1), QString());
    EXPECT_EQ(database.rows(QStringLiteral("SELECT IDPESSOA, IDLIVRO_ITEM FROM RESERVA WHERE "
                                           "SITUACAO = 'S'")),
              (QList<VariantList>{{30, 1}}));
    // The last reader of the queue borrows the copy set aside for the one
    // before: refused, naming that reader.
    EXPECT_EQ(lend(31, 1).left(63),
              QStringLiteral("O exemplar 000001 (DOM CASMURRO) está separado para LEITOR (res"));
    // And renewing the other copy is refused for the waiting reader behind
    // the suspended ones.
    EXPECT_TRUE(renew(Bia, 2).startsWith(
        QStringLiteral("O exemplar 000002 (DOM CASMURRO) não pode ser renovado: LEITOR espera")));
}

TEST_F(ReservasTest, ACopyAddedToAHeldTitleGoesToTheFirstReaderWaiting) {
    reset();
    out(1, Ana);
    out(2, Bia);
    // Title 2 has its copy out as well, so neither title has one on the shelf when the new copies
    // arrive.
    out(3, Dani);
    place(Caio);
    // Copies 1 to 3 were inserted with fixed keys, so the generator is moved above them.
    database.exec(QStringLiteral("SET GENERATOR GEN_IDLIVRO_ITEM TO 100"));
    // Books are saved by another module, on the same link. What it does with a new copy must agree
    // with what the loan module does with a returned one.
    server::TRDMPrincipal principal{link};
    ModuleClient books{principal};
    const FieldDefs bookFields = books.fetch(QStringLiteral("dspLivro")).fields;
    // The title goes unmodified as the parent of one inserted copy. The copy is sent as D with key
    // 1, although a copy 1 exists; the stored key is read back afterwards.
    auto addCopy = [&](int title, int item, Variant& owner) {
        Change book = test::unmodifiedOf(bookFields, {{QStringLiteral("IDLIVRO"), title}});
        book.details[0] = {
            test::insertOf(test::nestedFields(bookFields, QStringLiteral("sqlLivro_Item")),
                           {{QStringLiteral("IDLIVRO_ITEM"), 1},
                            {QStringLiteral("IDLIVRO"), title},
                            {QStringLiteral("ITEM"), item},
                            {QStringLiteral("STATUS"), QStringLiteral("D")},
                            {QStringLiteral("DATA_ENTRADA"), Today}})};
        return books.apply(QStringLiteral("dspLivro"), Delta{bookFields, {book}}, 0, owner);
    };
    Variant owner;
    ASSERT_EQ(reasonOf(addCopy(Dom, 3, owner)), QString());
    // The new copy has the highest key, since the generator was set to 100.
    const int added =
        database.scalar(QStringLiteral("SELECT MAX(IDLIVRO_ITEM) FROM LIVRO_ITEM")).toInt();
    // Sent as D by the client, the copy was set aside for CAIO in the same save.
    EXPECT_EQ(database.rows(QStringLiteral("SELECT SITUACAO, IDLIVRO_ITEM FROM RESERVA")),
              (QList<VariantList>{{QStringLiteral("S"), added}}));
    // The notice comes in the same option as after a return, so one reader of it serves both.
    const QList<schema::Separado> aside =
        schema::readSeparados(optionOf(owner, QString::fromLatin1(schema::optionSeparados)));
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(aside[0].pessoa, QStringLiteral("CAIO"));

    // A title nobody waits for: the new copy is on the shelf.
    Variant quiet;
    ASSERT_EQ(reasonOf(addCopy(2, 2, quiet)), QString());
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT STATUS FROM LIVRO_ITEM WHERE IDLIVRO = 2 AND "
                                             "ITEM = 2")),
              Variant(QStringLiteral("D")));
    EXPECT_TRUE(optionOf(quiet, QString::fromLatin1(schema::optionSeparados)).isEmpty());
}
