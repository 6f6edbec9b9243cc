// "ClientFolio --overdue": the overdue list written without a window through
// the real socket server and an on-demand ServerFolio, as a nightly job runs
// it, and its refusals.
#include "tests/socket/RemoteDesk.h"
#include "tests/support/PdfReader.h"
#include "tests/support/Printers.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestUser.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using folio::test::RemoteDesk;
using folio::test::TestDatabase;

namespace {

// The result of one run. The status stays -1 when the program had to be killed or crashed, which
// no case here expects, so such a run fails its check.
struct Outcome {
    int status = -1;
    QString err;
};

// Runs ClientFolio with the desk's settings and no display.
Outcome runClient(const RemoteDesk& desk, const QStringList& arguments, quint16 port = 0) {
    QProcessEnvironment environment = desk.environment();
    // Port 0 keeps the port from the desk's own environment; another value replaces it, which lets
    // a test point the client at a port where nobody answers.
    if (port != 0) {
        environment.insert(QStringLiteral("FOLIO_SOCKET_PORT"), QString::number(port));
    }
    // A nightly job logs in as a librarian of the desk does.
    QTemporaryDir folder;
    // A desk without a user leaves the environment as it is. The folder handed to the login is
    // declared before the process, so it is removed only after the process is gone.
    if (const folio::test::TestUser* user = desk.user()) {
        user->logInThrough(environment, folder.path());
    }
    // QT_QPA_PLATFORM goes too, otherwise a platform chosen for the test run itself could hide a
    // client that needs a display.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(QLatin1String(name));
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    // Whatever the umask, what it writes is its user's alone.
    process.setChildProcessModifier([] { ::umask(0); });
    process.start(QStringLiteral(FOLIO_CLIENT_PROGRAM), arguments);
    Outcome outcome;
    // After two minutes the client is killed and waited for, so no child is left behind, and the
    // outcome returns with its initial -1.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return outcome;
    }
    // An exit code means something only after a normal exit; a crash is reported as -1.
    outcome.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.err = QString::fromLocal8Bit(process.readAllStandardError());
    return outcome;
}

} // namespace

// One open loan is listed on two fixed days, so the result does not depend on the clock: on 10
// March it is two days late, on 1 March it is not late yet. Both runs write the same CSV path.
TEST(OverdueCommandTest, WritesTheDaysListAsPdfAndCsvWithoutAWindow) {
    TestDatabase database;
    database.exec(QStringLiteral("INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, "
                                 "ESTADO, TELEFONE) VALUES (1, 'ANA', 'R', 'B', 'C', 'SP', "
                                 "'+5513999')"));
    database.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) VALUES "
                                 "(1, 1, 'DOM CASMURRO', 1)"));
    database.exec(QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (1, 1, 1, 'E', '2026-01-02')"));
    database.exec(QStringLiteral("INSERT INTO EMPRESTIMO VALUES (7, 1, '2026-03-01')"));
    // The NULL in DATA_DEVOLUCAO marks the copy as not returned. Due on 8 March, it counts as late
    // on the 10th.
    database.exec(QStringLiteral(
        "INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, IDLIVRO_ITEM, "
        "DATA_PREVISTA, DATA_DEVOLUCAO) VALUES (70, 7, 1, '2026-03-08', NULL)"));
    RemoteDesk desk{database.name()};
    desk.registerServer();
    desk.startSocketServer();
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("atrasos.pdf"));
    const QString csv = folder.filePath(QStringLiteral("atrasos.csv"));

    // Late on 10 March, by two days.
    Outcome outcome = runClient(desk, {QStringLiteral("--overdue"), QStringLiteral("--day"),
                                       QStringLiteral("2026-03-10"), QStringLiteral("--pdf"), pdf,
                                       QStringLiteral("--csv"), csv});
    ASSERT_EQ(outcome.status, 0) << outcome.err.toStdString();
    for (const QString& written : {pdf, csv}) {
        // Qt reports owner bits above 0x0FFF besides those of user, group and others. The mask
        // drops them, leaving exactly read and write for the user, even though runClient starts
        // the client with a umask of 0.
        EXPECT_EQ(QFile::permissions(written) & 0x0FFF,
                  QFileDevice::ReadUser | QFileDevice::WriteUser)
            << written.toStdString();
        EXPECT_FALSE(QFile::permissions(written) &
                     (QFileDevice::ReadGroup | QFileDevice::ReadOther));
    }
    folio::test::PdfReader printed(pdf);
    ASSERT_EQ(printed.pageCount(), 1);
    const QString text = printed.pageText(1);
    // The loan's key 7 is printed padded to six digits, the dates as day/month/year, and the total
    // in the singular for one copy.
    for (const char* expected :
         {"Empréstimos em atraso em 10/03/2026", "000007", "ANA", "DOM CASMURRO", "08/03/2026",
          "Página 1 de 1", "1 exemplar em atraso"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                << text.toStdString();
    }
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    EXPECT_TRUE(written.startsWith("\xEF\xBB\xBF")) << "UTF-8 said by its BOM";
    // Section 1 is the line after the header, with rows ending in CR LF. Its last field is the
    // days late, from 8 to 10 March: 2. The loan 7 and the copy 1 are padded to six digits, and
    // the telephone keeps its leading plus.
    EXPECT_EQ(QString::fromUtf8(written).section(QStringLiteral("\r\n"), 1, 1),
              QStringLiteral("000007;ANA;+5513999;DOM CASMURRO;000001;01/03/2026;08/03/2026;2"));

    // Closed here because the same QFile is opened again below, after the client has written the
    // file anew.
    file.close();

    // Nothing late on the day of the loan.
    outcome = runClient(desk, {QStringLiteral("--overdue"), QStringLiteral("--day"),
                               QStringLiteral("2026-03-01"), QStringLiteral("--csv"), csv});
    ASSERT_EQ(outcome.status, 0) << outcome.err.toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // One line end means the header alone, and also that the second run replaced the earlier list
    // instead of adding to it.
    EXPECT_EQ(file.readAll().count('\n'), 1) << "the header row only";
}

// The desk registers and starts nothing, so no case can succeed. A bad command line must end with
// status 2, a run that gets past its arguments with status 1, and each must give a reason on the
// error output.
TEST(OverdueCommandTest, AWrongCommandLineOrNoServerSaysWhyAndFails) {
    TestDatabase database;
    RemoteDesk desk{database.name()};
    QTemporaryDir folder;
    const QString csv = folder.filePath(QStringLiteral("atrasos.csv"));
    // The arguments of a run, the exit status it must give and a piece of text its error output
    // must contain.
    struct Case {
        QStringList arguments;
        int status;
        const char* says;
    };
    // The refused lines cover a missing output file, a day that is not in the calendar (31
    // February), an option whose value is missing at the end of the line, and an unknown option.
    const QList<Case> cases = {
        {{"--overdue"}, 2, "--overdue precisa de --pdf ARQUIVO ou --csv ARQUIVO"},
        {{"--overdue", "--day", "2026-02-31", "--csv", csv}, 2, "\"2026-02-31\" não é um dia"},
        {{"--overdue", "--csv"}, 2, "--csv precisa de um valor"},
        {{"--overdue", "--bogus", "--csv", csv}, 2, "opção desconhecida \"--bogus\""},
        // No socket server listens on the desk's port.
        {{"--overdue", "--csv", csv}, 1, "ClientFolio: "},
        {{"--overdue", "--csv", folder.filePath(QStringLiteral("no/such/folder/a.csv"))},
         1,
         "ClientFolio: "},
    };
    // A port of 127.0.0.1 that this test holds bound without listening: a
    // connection to it is refused, and no other test's server can take it.
    const int held = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, which asks the system to choose a free one at bind; getsockname then
    // writes the chosen port back into this same address.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // getsockname reads this as the room available and overwrites it with the size used, so it
    // must be set before the call.
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(held, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(held, reinterpret_cast<sockaddr*>(&address), &length), 0);
    // The port comes back in network byte order and has to be turned into the host's before it
    // goes into the environment as a number.
    const quint16 nobody = ntohs(address.sin_port);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const Outcome outcome = runClient(desk, c.arguments, nobody);
        EXPECT_EQ(outcome.status, c.status) << outcome.err.toStdString();
        EXPECT_TRUE(outcome.err.contains(QString::fromUtf8(c.says))) << outcome.err.toStdString();
        // A failed run must not leave an empty or partial list that a later job could take for the
        // day's.
        EXPECT_FALSE(QFile::exists(csv));
    }
    ::close(held);
}
