// "ClientFolio --report": the library's figures written without a window
// through the real socket server and an on-demand ServerFolio, logged in as
// a scheduled job logs in, and the command lines it refuses in Portuguese.
#include "schema/Estatisticas.h"
#include "tests/socket/ClientCommand.h"
#include "tests/socket/RemoteDesk.h"
#include "tests/support/PdfReader.h"
#include "tests/support/Printers.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestUser.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using folio::test::RemoteDesk;
using folio::test::TestDatabase;

namespace {

using Outcome = folio::test::ClientOutcome;
using folio::test::runClientCommand;

// Gives an empty string when the file cannot be opened, so a missing report fails the comparison
// with the expected text. The file is not opened in text mode, which keeps the \r\n line ends
// visible to the test.
QString contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Stores the smallest library that gives the reports something to count: one copy, lent on 10
// February 2024 and never returned. Each test then points a RemoteDesk at this database under a
// role of its own and runs the client as a command.
class ReportCommandTest : public ::testing::Test {
protected:
    TestDatabase database;

    void SetUp() override {
        // The order matters: publisher, person and book come before the copy, and the loan before
        // its line, so each row refers to rows already there.
        for (const char* sql : {
                 "INSERT INTO EDITORA VALUES (1, 'GARNIER')",
                 "INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, ESTADO, "
                 "TELEFONE) VALUES (1, 'ANA', 'R', 'B', 'C', 'SP', '1')",
                 "INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) VALUES (1, 1, 'DOM "
                 "CASMURRO', 1)",
                 "INSERT INTO LIVRO_ITEM VALUES (1, 1, 1, 'E', '2024-01-02')",
                 "INSERT INTO EMPRESTIMO VALUES (1, 1, '2024-02-10')",
                 "INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, IDLIVRO_ITEM, "
                 "DATA_PREVISTA, DATA_DEVOLUCAO) VALUES (1, 1, 1, '2024-02-17', NULL)",
             }) {
            database.exec(QString::fromLatin1(sql));
        }
    }
};

// One run writes both formats, and the two files are checked against the same single loan.
TEST_F(ReportCommandTest, WritesAReportAsPdfAndCsvForTheCounter) {
    RemoteDesk desk(database.name(), QStringLiteral("BALCAO"));
    desk.registerServer();
    desk.startSocketServer();
    // The folder and what was written in it are removed when this object goes out of scope.
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("emprestimos.pdf"));
    const QString csv = folder.filePath(QStringLiteral("emprestimos.csv"));

    const Outcome outcome =
        runClientCommand(desk, {"--report", "emprestimos", "--from", "2024-01-01", "--to",
                                "2024-03-31", "--pdf", pdf, "--csv", csv});
    // Without a successful run there are no files worth reading, so the test stops here and prints
    // the client's error output.
    ASSERT_EQ(outcome.status, 0) << outcome.err.toStdString();
    for (const QString& written : {pdf, csv}) {
        // Qt reports the file owner's rights and the current user's rights as separate flags. The
        // mask drops the owner's and keeps those of user, group and others, so equality means the
        // user can read and write while group and others have no access.
        EXPECT_EQ(QFile::permissions(written) & 0x0FFF,
                  QFileDevice::ReadUser | QFileDevice::WriteUser)
            << written.toStdString();
    }
    // The period covers three months, and those without loans still get a row of zeros. The loan
    // of 10 February gives fev/2024 its 1; its null return date leaves the returned column at 0.
    EXPECT_EQ(contents(csv), QStringLiteral("Mês,Exemplares emprestados,Exemplares devolvidos\r\n"
                                            "jan/2024,0,0\r\nfev/2024,1,0\r\nmar/2024,0,0\r\n"
                                            "Total,1,0\r\n"));
    folio::test::PdfReader printed(pdf);
    // Checked before page 1 is read, and it matches the "Página 1 de 1" expected in the text.
    ASSERT_EQ(printed.pageCount(), 1);
    const QString text = printed.pageText(1);
    for (const char* expected : {"Empréstimos e devoluções por mês", "de 01/01/2024 a 31/03/2024",
                                 "fev/2024", "Emprestados", "Exemplares devolvidos",
                                 "1 exemplar emprestado e 0 devolvidos", "Página 1 de 1"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                << text.toStdString();
    }
    // A finished run must leave no partly written file beside the PDF.
    EXPECT_FALSE(QFile::exists(pdf + QStringLiteral(".part")));
}

// Status 1 marks a refusal by the server and 2 a command line that cannot be used. This role would
// get 1 for a valid command, so the cases expecting 2 also show that the arguments are judged
// first.
TEST_F(ReportCommandTest, RefusesWhatItCannotDoInPortuguese) {
    // The collections' role may not see the figures: refused by the server,
    // and no file is left.
    RemoteDesk desk(database.name(), QStringLiteral("ACERVO"));
    desk.registerServer();
    desk.startSocketServer();
    QTemporaryDir folder;
    const QString csv = folder.filePath(QStringLiteral("r.csv"));
    // The text in says need only occur somewhere in the error output, so other words around it do
    // not matter.
    struct Case {
        QStringList arguments;
        int status;
        const char* says;
    };
    // Some cases differ only slightly: no output option at all against --csv without its value,
    // and a date of the right shape that is no real day against two real days in the wrong order.
    const QList<Case> cases = {
        {{"--report", "acervo", "--csv", csv},
         1,
         "ClientFolio: Sem permissão para ver as estatísticas: só os papéis ADMIN e BALCAO têm "
         "esse direito."},
        {{"--report", "acervo"}, 2, "--report precisa de --pdf ARQUIVO ou --csv ARQUIVO"},
        {{"--report", "tudo", "--csv", csv},
         2,
         "não há relatório \"tudo\" (os relatórios: emprestimos, titulos, editoras, leitores, "
         "atrasos, acervo)"},
        {{"--report", "acervo", "--from", "2024-02-30", "--csv", csv},
         2,
         "--from: \"2024-02-30\" não é um dia no formato AAAA-MM-DD"},
        {{"--report", "acervo", "--from", "2024-03-01", "--to", "2024-02-01", "--csv", csv},
         2,
         "--from e --to: O período termina (01/02/2024) antes de começar (01/03/2024)"},
        {{"--report", "acervo", "--csv"}, 2, "--csv precisa de um valor"},
        {{"--report", "acervo", "--landscape", "--csv", csv},
         2,
         "opção desconhecida \"--landscape\" com --report"},
    };
    // Its usage, asked for, says every report's name.
    const Outcome usage = runClientCommand(desk, {"--report", "acervo", "--help"});
    EXPECT_EQ(usage.status, 0) << usage.err.toStdString();
    // The names come from the schema's own list, so a report added there but absent from the usage
    // text fails here.
    for (const folio::schema::StatsReportInfo& info : folio::schema::statsReports()) {
        EXPECT_TRUE(usage.out.contains(QLatin1String(info.name))) << usage.out.toStdString();
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const Outcome outcome = runClientCommand(desk, c.arguments);
        EXPECT_EQ(outcome.status, c.status) << outcome.err.toStdString();
        EXPECT_TRUE(outcome.err.contains(QString::fromUtf8(c.says))) << outcome.err.toStdString();
        // The cases share one path, so a file left behind by any of them would be noticed at once.
        EXPECT_FALSE(QFile::exists(csv));
    }
}

} // namespace
