// "ClientFolio --notices": the nightly run of the notices through the real
// socket server and an on-demand ServerFolio, logged in as a counter
// librarian (BALCAO) as the package's timer runs it: e-mails to a real SMTP
// server, the day's letters as a PDF read back with pdftotext, the dry run.
#include "tests/socket/ClientCommand.h"
#include "tests/socket/RemoteDesk.h"
#include "tests/support/PdfReader.h"
#include "tests/support/SmtpServer.h"
#include "tests/support/TestDatabase.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using folio::test::PdfReader;
using folio::test::RemoteDesk;
using folio::test::SmtpServer;
using folio::test::TestDatabase;

namespace {

using Outcome = folio::test::ClientOutcome;
using folio::test::runClientCommand;

// One row for PESSOA. A null email is stored as SQL NULL, and how goes into AVISO_POR, so the pair
// of fields decides whether the reader gets an e-mail, a letter or nothing.
struct Reader {
    int key;
    const char* name;
    const char* email; // nullptr: none
    const char* how;
};

} // namespace

// Three runs share one database and one letters path, and their order matters. The dry run must
// leave the ledger empty, the real run then sends and prints from a clean state, and the repeat
// depends on what the real run recorded. A final run checks a refused date.
TEST(NoticesCommandTest, SendsTheEMailsAndPrintsEveryLetterOfTheDayOnAPageOfItsOwn) {
    TestDatabase database;
    database.exec(QStringLiteral("UPDATE PARAMETROS SET BIBLIOTECA = 'Biblioteca Pública de "
                                 "Jaú', EMAIL_BIBLIOTECA = 'avisos@jau.example'"));
    // The four cases: ANA has an address and gets the mail; JOÃO BATISTA asks for e-mail but has
    // no address, so he gets a letter; CÉLIA gets a letter although she has an address; DIRCE gets
    // nothing. That makes one e-mail and two letters.
    const QList<Reader> readers = {{1, "ANA", "ana@leitores.example", "E"},
                                   {2, "JOÃO BATISTA", nullptr, "E"},
                                   {3, "CÉLIA", "celia@leitores.example", "C"},
                                   {4, "DIRCE", "dirce@leitores.example", "N"}};
    // The runs below that must succeed pass no --day, so the loans are dated relative to the real
    // current day.
    const QDate today = QDate::currentDate();
    int key = 0;
    for (const Reader& reader : readers) {
        database.exec(QStringLiteral("INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, "
                                     "CIDADE, ESTADO, TELEFONE, EMAIL, AVISO_POR) VALUES (?, ?, "
                                     "'Rua Sete, 7', 'Vila Nova', 'Jaú', 'SP', '1', ?, ?)"),
                      {reader.key, QString::fromUtf8(reader.name),
                       reader.email ? folio::Variant(QString::fromLatin1(reader.email))
                                    : folio::Variant::null(),
                       QString::fromLatin1(reader.how)});
        // Two copies each, one day and eight days late.
        for (int late : {1, 8}) {
            // One key serves the title, the copy, the loan and the loan item. It runs from 1 to 8
            // over the readers, two each, so JOÃO BATISTA holds TÍTULO 3 and 4 and CÉLIA holds 5
            // and 6; the page checks below count on these numbers.
            ++key;
            database.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, "
                                         "QUANTIDADE) VALUES (?, 1, ?, 1)"),
                          {key, QStringLiteral("TÍTULO %1").arg(key)});
            database.exec(QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (?, ?, 1, 'E', ?)"),
                          {key, key, today.addDays(-30)});
            database.exec(QStringLiteral("INSERT INTO EMPRESTIMO VALUES (?, ?, ?)"),
                          {key, reader.key, today.addDays(-30)});
            // The loan is 30 days old, so a copy due 1 or 8 days ago was due 29 or 22 days after
            // it was lent.
            database.exec(QStringLiteral("INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, "
                                         "IDEMPRESTIMO, IDLIVRO_ITEM, DATA_PREVISTA) VALUES (?, "
                                         "?, ?, ?)"),
                          {key, key, key, today.addDays(-late)});
        }
    }
    SmtpServer smtp;
    smtp.setEnvironment(); // inherited by the socket server and its ServerFolio
    // The desk has to be built between setting and clearing the SMTP variables: the servers start
    // after the clearing, so they can get those settings only through the desk.
    RemoteDesk desk{database.name(), QStringLiteral("BALCAO")};
    SmtpServer::clearEnvironment();
    desk.registerServer();
    desk.startSocketServer();
    QTemporaryDir folder;
    const QString letters = folder.filePath(QStringLiteral("cartas.pdf"));

    // The dry run comes first because it can prove that nothing was sent or recorded only while
    // the mailbox and the ledger are still empty.
    Outcome outcome =
        runClientCommand(desk, {QStringLiteral("--notices"), QStringLiteral("--dry-run"),
                                QStringLiteral("--letters"), letters});
    ASSERT_EQ(outcome.status, 0) << outcome.err.toStdString();
    // The count is per reader, not per copy: ANA, JOÃO BATISTA and CÉLIA make 3, while their late
    // copies would make 6.
    EXPECT_TRUE(outcome.out.contains(QStringLiteral("3 aviso(s) seriam enviados")))
        << outcome.out.toStdString();
    EXPECT_TRUE(smtp.received().isEmpty()) << "a dry run sends nothing";
    EXPECT_EQ(database.rows(QStringLiteral("SELECT COUNT(*) FROM FOLIO_AVISO"))[0][0].toInt(), 0);

    outcome =
        runClientCommand(desk, {QStringLiteral("--notices"), QStringLiteral("--letters"), letters});
    ASSERT_EQ(outcome.status, 0) << outcome.err.toStdString() << outcome.out.toStdString();
    EXPECT_TRUE(outcome.out.contains(QStringLiteral("2 carta(s)"))) << outcome.out.toStdString();
    // ANA's two late copies share one message. Its subject says 2º aviso, the notice reached by
    // the copy that is eight days late.
    ASSERT_EQ(smtp.received().size(), 1);
    EXPECT_EQ(smtp.received()[0][QStringLiteral("subject")].toString(),
              QStringLiteral("Biblioteca Pública de Jaú: 2º aviso de atraso"));
    // The masked permissions must come out empty: the letters hold names and addresses, so neither
    // the group nor others may read the file.
    EXPECT_EQ(QFileInfo(letters).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
    // ServerFolio's own user wrote the ledger for the nightly job's user: the
    // ledger names the job's user, not ServerFolio's.
    ASSERT_NE(desk.user(), nullptr);
    // DISTINCT folds the ledger to one row per user, so a single row with the desk's user shows
    // that no entry carries another name. TRIM keeps padding blanks out of the comparison.
    EXPECT_EQ(database.rows(QStringLiteral("SELECT DISTINCT TRIM(USUARIO) FROM FOLIO_AVISO")),
              (QList<folio::VariantList>{{desk.user()->name()}}));

    // One page per reader, addressed to them, with every copy.
    const PdfReader pdf(letters);
    // This must stop the test when it fails, because the loop below reads pages 1 and 2.
    ASSERT_EQ(pdf.pageCount(), 2);
    QStringList names;
    for (int page = 1; page <= 2; ++page) {
        const QString text = pdf.pageText(page);
        EXPECT_TRUE(text.contains(QStringLiteral("Biblioteca Pública de Jaú")));
        EXPECT_TRUE(text.contains(QStringLiteral("Rua Sete, 7"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Jaú - SP")));
        // The order of the pages is not fixed. A page without JOÃO BATISTA is taken for CÉLIA's,
        // and the titles 5 and 6 must then bear that out.
        const int first = text.contains(QStringLiteral("JOÃO BATISTA")) ? 3 : 5;
        names << (first == 3 ? QStringLiteral("JOÃO") : QStringLiteral("CÉLIA"));
        EXPECT_TRUE(text.contains(QStringLiteral("TÍTULO %1").arg(first))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("TÍTULO %1").arg(first + 1)));
        EXPECT_TRUE(text.contains(QStringLiteral("8 dias de atraso (2º aviso)")));
    }
    // Sorting removes the page order, so the comparison asks just that each of the two readers has
    // one page; two pages for the same reader would fail it.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("CÉLIA"), QStringLiteral("JOÃO")}));

    // The same day again: nothing new is sent, and the day's letters are
    // printed again whole.
    outcome =
        runClientCommand(desk, {QStringLiteral("--notices"), QStringLiteral("--letters"), letters});
    ASSERT_EQ(outcome.status, 0) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.out.contains(QStringLiteral("0 aviso(s) enviados")))
        << outcome.out.toStdString();
    // The total stays at the one message of the earlier run, since the server object keeps what it
    // received across runs.
    EXPECT_EQ(smtp.received().size(), 1);
    // The path is the same as before, so 2 pages also show that the file was replaced; letters
    // appended to the old ones would give 4.
    EXPECT_EQ(PdfReader(letters).pageCount(), 2);

    // A day written as day/month/year is a command line error: status 2, with the expected format
    // named on the error output.
    outcome = runClientCommand(
        desk, {QStringLiteral("--notices"), QStringLiteral("--day"), QStringLiteral("10/03/2027")});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_TRUE(outcome.err.contains(QStringLiteral("AAAA-MM-DD"))) << outcome.err.toStdString();
}
