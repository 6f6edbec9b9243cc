// "ClientFolio --holds-expire": the nightly expiry of holds through the real
// socket server and an on-demand ServerFolio, logged in as a counter
// librarian (BALCAO), as the package's timer runs it.
#include "tests/socket/ClientCommand.h"
#include "tests/socket/RemoteDesk.h"
#include "tests/support/LoanInvariant.h"
#include "tests/support/Printers.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestUser.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using folio::test::RemoteDesk;
using folio::test::TestDatabase;

namespace {

using Outcome = folio::test::ClientOutcome;
using folio::test::runClientCommand;

} // namespace

// Seeds the state of the morning after a missed pickup, then runs the command three times against
// the same desk: once with work to do, once with none, once with a bad option. The second run
// depends on what the first one left behind, so their order matters.
TEST(HoldsCommandTest, ExpiresTheHoldsPastTheirPickupDayAndPassesTheirCopiesOn) {
    TestDatabase database;
    // Only the first pair spells out its type; the braces after it are converted to that type.
    for (auto [key, name] : {std::pair{1, "ANA"}, {2, "BRUNO"}, {3, "CAIO"}}) {
        database.exec(
            QStringLiteral("INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, "
                           "ESTADO, TELEFONE) VALUES (?, ?, 'R', 'B', 'C', 'SP', '11')"),
            {key, QString::fromLatin1(name)});
    }
    // One copy per title, so BRUNO can only be served with the very copy ANA did not collect.
    database.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) VALUES "
                                 "(1, 1, 'DOM CASMURRO', 1)"));
    database.exec(QStringLiteral(
        "INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) VALUES (2, 1, 'IRACEMA', 1)"));
    // Both copies start as 'R', matching the 'S' holds below that name them.
    database.exec(QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (1, 1, 1, 'R', CURRENT_DATE)"));
    database.exec(QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (2, 2, 1, 'R', CURRENT_DATE)"));
    // ANA's copy 1 was due yesterday, BRUNO waits after her; CAIO's copy 2
    // may still be picked up today.
    database.exec(QStringLiteral(
        "INSERT INTO RESERVA (IDRESERVA, IDLIVRO, IDPESSOA, ORDEM, SITUACAO, IDLIVRO_ITEM, "
        "DATA_SEPARACAO, RETIRAR_ATE) VALUES (1, 1, 1, 1, 'S', 1, CURRENT_DATE - 8, "
        "CURRENT_DATE - 1)"));
    // No SITUACAO and no copy are given: this hold is still queueing, with ORDEM 2 behind ANA's 1.
    database.exec(QStringLiteral("INSERT INTO RESERVA (IDRESERVA, IDLIVRO, IDPESSOA, ORDEM) "
                                 "VALUES (2, 1, 2, 2)"));
    // The boundary case: RETIRAR_ATE is today, and the last day still counts, so this hold has to
    // survive the run.
    database.exec(QStringLiteral(
        "INSERT INTO RESERVA (IDRESERVA, IDLIVRO, IDPESSOA, ORDEM, SITUACAO, IDLIVRO_ITEM, "
        "DATA_SEPARACAO, RETIRAR_ATE) VALUES (3, 2, 3, 3, 'S', 2, CURRENT_DATE - 7, "
        "CURRENT_DATE)"));
    RemoteDesk desk{database.name(), QStringLiteral("BALCAO")};
    desk.registerServer();
    desk.startSocketServer();

    Outcome outcome = runClientCommand(desk, {QStringLiteral("--holds-expire")});
    ASSERT_EQ(outcome.status, 0) << outcome.err.toStdString();
    // BRUNO's seven days count from the day of the run, not from ANA's lapsed term.
    const QString until = QDate::currentDate().addDays(7).toString(QStringLiteral("dd/MM/yyyy"));
    EXPECT_EQ(
        outcome.out,
        QStringLiteral("Reserva 000001 de ANA (DOM CASMURRO) expirou: o exemplar 000001 não foi "
                       "retirado até %1\n  exemplar 000001 separado para BRUNO até %2\n")
            .arg(QDate::currentDate().addDays(-1).toString(QStringLiteral("dd/MM/yyyy")), until));
    // The expired hold keeps its copy number, so copy 1 stands on two rows; only the one in 'S'
    // still claims it.
    EXPECT_EQ(database.rows(QStringLiteral("SELECT IDRESERVA, SITUACAO, IDLIVRO_ITEM FROM RESERVA "
                                           "ORDER BY 1")),
              (QList<folio::VariantList>{{1, QStringLiteral("X"), 1},
                                         {2, QStringLiteral("S"), 1},
                                         {3, QStringLiteral("S"), 2}}));
    EXPECT_EQ(folio::test::loanInvariantBreaches(database), QStringList());

    // Run again, nothing is left to expire.
    outcome = runClientCommand(desk, {QStringLiteral("--holds-expire")});
    // Having nothing to expire is a success too: hold 2 now runs for seven more days and hold 3
    // until today.
    ASSERT_EQ(outcome.status, 0) << outcome.err.toStdString();
    EXPECT_EQ(outcome.out, QStringLiteral("Nenhuma reserva expirou.\n"));

    // An option it does not take.
    outcome = runClientCommand(desk, {QStringLiteral("--holds-expire"), QStringLiteral("--day")});
    // A usage error has its own exit status, and the message goes to the error output, not to the
    // report.
    EXPECT_EQ(outcome.status, 2);
    EXPECT_TRUE(outcome.err.contains(QStringLiteral("--holds-expire")))
        << outcome.err.toStdString();
}
