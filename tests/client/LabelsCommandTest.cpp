// ClientFolio --labels, as a script runs it: no window, the server reached
// through the real socket server and ServerFolio, the PDF read back; the
// reasons of a refusal on the standard error, a non-zero status and no file.
#include "tests/client/PrintedPdf.h"
#include "tests/socket/RemoteDesk.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestUser.h"

#include <QFile>

using namespace folio;
using namespace folio::test;

namespace {

// Starts the real client program as a child process against a freshly filled database and judges
// each run by its exit status, its error text and the PDF it leaves. SetUp() has to fill the
// tables and bring up the desk's servers first; labels() then runs one client with the given
// arguments and returns a Run. Both tests use the same PDF path: one decodes the file found there,
// the other goes through bad command lines and expects no file at it.
class LabelsCommandTest : public ::testing::Test {
protected:
    TestDatabase database;
    // Declared after database, so it is destroyed before it.
    std::unique_ptr<RemoteDesk> desk;
    QTemporaryDir scratch;
    // Built from scratch, which has to stay above it because members are initialised in
    // declaration order.
    QString pdf = scratch.filePath(QStringLiteral("etiquetas.pdf"));

    void SetUp() override {
        database.exec(QStringLiteral("INSERT INTO EDITORA VALUES (1, 'ATICA')"));
        database.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) "
                                     "VALUES (10, 1, 'IRACEMA', 3)"));
        for (int copy : {100, 101, 102}) {
            // Copies 100 to 102 get the numbers 1 to 3, as many as QUANTIDADE says.
            database.exec(QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (?, 10, ?, 'D', NULL)"),
                          {copy, copy - 99});
        }
        desk = std::make_unique<RemoteDesk>(database.name());
        desk->registerServer();
        desk->startSocketServer();
    }

    struct Run {
        int status = -1;
        QString errors;
    };
    Run labels(const QStringList& arguments) {
        QProcess client;
        QProcessEnvironment environment = desk->environment();
        // As from a script: no display at all.
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
            environment.remove(QString::fromLatin1(name));
        }
        environment.insert(QStringLiteral("FOLIO_SOCKET_PORT"), QString::number(desk->port()));
        // A script logs in as a librarian of the desk does.
        if (const TestUser* user = desk->user()) {
            user->logInThrough(environment, scratch.path());
        }
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           scratch.filePath(QStringLiteral("config")));
        client.setProcessEnvironment(environment);
        client.start(QStringLiteral(FOLIO_CLIENT_PROGRAM), arguments);
        // EXPECT and not ASSERT, since ASSERT can't be used in a function that returns a value; a
        // client still running after 60 seconds fails the test.
        EXPECT_TRUE(client.waitForFinished(60000));
        return {client.exitCode(), QString::fromLocal8Bit(client.readAllStandardError())};
    }
};

TEST_F(LabelsCommandTest, WritesThePdfOfTheRangeWithoutAWindow) {
    const Run run =
        labels({QStringLiteral("--labels"), QStringLiteral("100-102"), QStringLiteral("--format"),
                QStringLiteral("roll-62x29"), QStringLiteral("--pdf"), pdf});
    EXPECT_EQ(run.status, 0) << run.errors.toStdString();
    const PdfInfo info = pdfInfo(pdf);
    EXPECT_EQ(info.pages, 3) << "one label a page on the roll";
    // PDF points are 1/72 inch: 62 mm is about 175.7 points, and 175.7 * 25.4 / 72 gives 62 again.
    EXPECT_NEAR(info.pagePoints.width() * 25.4 / 72, 62, 0.3);
    EXPECT_NEAR(info.pagePoints.height() * 25.4 / 72, 29, 0.3);
    QStringList read;
    for (const QImage& page : renderPages(pdf, scratch)) {
        read += readBarcodes(page, scratch);
    }
    // Keys are padded to six digits after the E. Comparing whole lists also catches a missing,
    // doubled or misplaced code.
    EXPECT_EQ(read, QStringList({"CODE-128:E000100", "CODE-128:E000101", "CODE-128:E000102"}));
}

TEST_F(LabelsCommandTest, RefusesWhatItCannotPrintWithTheReasonAndNoFile) {
    // Status 1 goes with complete options whose values can't be met, such as position 31 on a
    // sheet of 30; status 2 goes with an option that is missing or unknown.
    const struct {
        QStringList arguments;
        int status;
        const char* reason;
    } cases[] = {
        {{"--labels", "100-102", "--format", "a5-1x1", "--pdf", pdf}, 1, "o formato \"a5-1x1\""},
        {{"--labels", "102-100", "--format", "a4-3x10", "--pdf", pdf}, 1, "não é válida"},
        {{"--labels", "100-102", "--format", "a4-3x10", "--start", "31", "--pdf", pdf},
         1,
         "A posição inicial 31 não existe"},
        {{"--labels", "500-600", "--format", "a4-3x10", "--pdf", pdf},
         1,
         "Nenhum exemplar com código de 000500 a 000600 !"},
        {{"--labels", "100-102", "--format", "a4-3x10"}, 2, "--labels precisa de --format e --pdf"},
        {{"--labels", "100-102", "--format", "a4-3x10", "--pdf", pdf, "--copies", "2"},
         2,
         "opção desconhecida '--copies'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const Run run = labels(c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_TRUE(run.errors.contains(QString::fromUtf8(c.reason))) << run.errors.toStdString();
        // The cases share one path, so a file left by one would fail those after it too.
        EXPECT_FALSE(QFile::exists(pdf));
    }
}

} // namespace
