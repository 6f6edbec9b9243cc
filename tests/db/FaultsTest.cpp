// Database faults that a librarian cannot mend at the desk reach the desk as
// a Portuguese sentence of what happened and what to do, with Firebird's own
// text after it for the administrator.
#include "platform/db/Connection.h"
#include "platform/db/FbApi.h"
#include "platform/db/Statement.h"
#include "platform/variant/Error.h"
#include "tests/support/Helpers.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>
#include <ibase.h>

#include <cerrno>
#include <vector>

using namespace folio;
using namespace folio::db;
using folio::test::TestDatabase;

namespace {

// The beginning of each sentence, enough to tell them apart.
const QString DiskFull = QStringLiteral("O disco do banco de dados está cheio");
const QString NotWritable = QStringLiteral("O arquivo do banco de dados não pode ser gravado");
const QString CannotOpen = QStringLiteral("O banco de dados não pode ser aberto");
const QString Unreachable = QStringLiteral("O servidor de banco de dados não atende");
const QString LoginRefused = QStringLiteral("O banco de dados recusou o usuário ou a senha");
const QString LinkLost = QStringLiteral("A conexão com o banco de dados caiu");
// The fallback for an opening error that has no sentence of its own.
const QString OpenFailed = QStringLiteral("Não foi possível abrir o banco de dados");
// Differs from LoginRefused: here the login itself broke down on the server, so the user name and
// password are not blamed.
const QString LoginFailed =
    QStringLiteral("O servidor de banco de dados não conseguiu fazer o login");

// Builds a Firebird status from a list of codes and returns the sentence chosen for it, empty if
// there is none. Callers leave out the end mark, which is added to a copy here, because setErrors
// reads until it finds one.
QString sentenceOf(const std::vector<intptr_t>& vector) {
    std::vector<intptr_t> errors(vector);
    errors.push_back(isc_arg_end);
    Firebird::IStatus* status = fb::master()->getStatus();
    status->setErrors(errors.data());
    QString sentence = fb::faultSentence(status);
    // The status has no owner that frees it, so it is released by hand, and only after the
    // sentence has been taken from it.
    status->dispose();
    return sentence;
}

} // namespace

// Firebird's status vectors as the server sends them, by code.
TEST(DatabaseFaults, EachFaultHasItsSentenceByItsCodes) {
    // A status vector carries text as a pointer stored in an integer. String literals last as long
    // as the program, so these stay valid wherever the cases are used.
    const auto write = intptr_t("write");
    const auto open = intptr_t("open");
    const auto file = intptr_t("/var/lib/firebird/3.0/data/biblioteca.fdb");
    // vector holds pairs of a tag and its value: isc_arg_gds before a Firebird code,
    // isc_arg_string before a text pointer, isc_arg_unix before a system error number. An empty
    // sentence means that none is expected.
    struct Case {
        const char* what;
        std::vector<intptr_t> vector;
        QString sentence;
    };
    // The first code does not settle the sentence. With isc_io_error in front, ENOSPC leads to
    // DiskFull, EACCES to NotWritable and ENOENT to CannotOpen, while a later isc_login_error
    // leads to LoginFailed. With isc_random the text has to decide, as it has no code of its own
    // for the fault.
    const QList<Case> cases{
        {"disk full",
         {isc_arg_gds, isc_io_error, isc_arg_string, write, isc_arg_string, file, isc_arg_gds,
          isc_io_write_err, isc_arg_unix, ENOSPC},
         DiskFull},
        {"file not writable",
         {isc_arg_gds, isc_io_error, isc_arg_string, open, isc_arg_string, file, isc_arg_gds,
          isc_io_open_err, isc_arg_unix, EACCES},
         NotWritable},
        {"read-only database", {isc_arg_gds, isc_read_only_database}, NotWritable},
        {"file missing",
         {isc_arg_gds, isc_io_error, isc_arg_string, open, isc_arg_string, file, isc_arg_gds,
          isc_io_open_err, isc_arg_unix, ENOENT},
         CannotOpen},
        {"not a database", {isc_arg_gds, isc_bad_db_format, isc_arg_string, file}, CannotOpen},
        {"server down",
         {isc_arg_gds, isc_network_error, isc_arg_string, intptr_t("localhost"), isc_arg_gds,
          isc_net_connect_err},
         Unreachable},
        // A server that refuses the connection itself ("connection rejected
        // by remote interface"), as one does under too many at once.
        {"connection rejected", {isc_arg_gds, isc_connect_reject}, Unreachable},
        {"link lost reading", {isc_arg_gds, isc_net_read_err}, LinkLost},
        {"link lost", {isc_arg_gds, isc_lost_db_connection}, LinkLost},
        {"connection shut down", {isc_arg_gds, isc_att_shutdown}, LinkLost},
        {"user refused", {isc_arg_gds, isc_login}, LoginRefused},
        // What a call meets for a moment after the server stopped: "Error
        // occurred during login, please check server firebird.log".
        {"login failed by the server", {isc_arg_gds, isc_login_error}, LoginFailed},
        {"login failed, the security database held",
         {isc_arg_gds, isc_io_error, isc_arg_string, intptr_t("lock"), isc_arg_string,
          intptr_t("/var/lib/firebird/3.0/system/security3.fdb"), isc_arg_gds, isc_login_error},
         LoginFailed},
        {"connection shutdown in a batch",
         {isc_arg_gds, isc_att_shutdown, isc_arg_gds, isc_random, isc_arg_string,
          intptr_t("connection shutdown")},
         LinkLost},
        {"disk full in Firebird's words only",
         {isc_arg_gds, isc_random, isc_arg_string, intptr_t("-No space left on device")},
         DiskFull},
        {"server shut down", {isc_arg_gds, isc_net_server_shutdown}, LinkLost},
        {"a refusal of the data is Firebird's alone",
         {isc_arg_gds, isc_unique_key_violation},
         QString()},
    };
    for (const Case& c : cases) {
        QString sentence = sentenceOf(c.vector);
        // Needs an exact comparison, because every string starts with the empty one and startsWith
        // would accept any sentence.
        if (c.sentence.isEmpty()) {
            EXPECT_EQ(sentence, QString()) << c.what;
        } else {
            EXPECT_TRUE(sentence.startsWith(c.sentence))
                << c.what << ": " << sentence.toStdString();
        }
    }
}

// Against the real server: the sentence, a line break, Firebird's own text.
TEST(DatabaseFaults, AConnectionThatCannotBeMadeSaysWhyInPortuguese) {
    TestDatabase database;
    // A scratch path at which no database is created, on a server that does answer.
    ConnectionSettings missing =
        TestDatabase::serverSettings(TestDatabase::scratchPath(QStringLiteral("folio-missing")));
    ConnectionSettings noServer = database.settings();
    // The form is host/port:path. Port 1 on the local machine is expected to have no listener, so
    // the attempt fails before the path matters.
    noServer.database =
        QStringLiteral("127.0.0.1/1:") + TestDatabase::scratchPath(QStringLiteral("x"));
    ConnectionSettings wrongPassword = database.settings();
    wrongPassword.password = QStringLiteral("not-the-password");
    ConnectionSettings unknownCharSet = database.settings();
    // Server, file and login are all in order here; only the character set is unknown. That leads
    // to the general OpenFailed sentence.
    unknownCharSet.charSet = QStringLiteral("NOSUCHSET");
    struct Case {
        const char* what;
        ConnectionSettings settings;
        QString sentence;
    };
    // Each case spoils one thing in otherwise usable settings, so the sentence can be traced to
    // that one cause.
    for (const Case& c :
         {Case{"missing file", missing, CannotOpen},
          Case{"no server on the port", noServer, Unreachable},
          Case{"wrong password", wrongPassword, LoginRefused},
          Case{"a refusal with no sentence of its own", unknownCharSet, OpenFailed}}) {
        Connection connection(c.settings);
        QString message = test::errorOf([&] { connection.open(); });
        EXPECT_TRUE(message.startsWith(c.sentence)) << c.what << ": " << message.toStdString();
        // The face is the one sentence; Firebird's words (English) are the details.
        EXPECT_FALSE(faceOf(message).contains(QLatin1Char('\n'))) << c.what;
        // The Portuguese sentences say "banco de dados", so the English word here would mean that
        // text for the administrator has slipped into the face.
        EXPECT_FALSE(faceOf(message).contains(QLatin1String("database")))
            << c.what << ": " << message.toStdString();
        // Checks that the technical text still follows the sentence, so translating the fault does
        // not cost the administrator its cause.
        EXPECT_TRUE(detailsOf(message).startsWith(QStringLiteral("Cannot open the database")))
            << c.what << ": Firebird's own text is missing: " << message.toStdString();
        EXPECT_FALSE(connection.isOpen());
    }
}

// A fault's message parts: the face a librarian reads and the details for the
// administrator, as they travel in one text.
TEST(DatabaseFaults, AMessageKeepsItsFaceAndItsDetailsApart) {
    // message is the joined text; face and details are what the two readers must take out of it
    // again.
    struct Case {
        const char* what;
        QString message;
        QString face;
        QString details;
    };
    const QString sentence = QStringLiteral("A conexão com o banco de dados caiu.");
    // withDetails trims what it is given: "connection shutdown\n" loses its line break, and " \n"
    // is left with nothing, so the message stays as it was. Adding details twice does not nest
    // them: the face is still the first sentence, and the newer text stands above the older one.
    const QList<Case> cases = {
        {"no details", sentence, sentence, QString()},
        {"Firebird's words", withDetails(sentence, QStringLiteral("connection shutdown\n")),
         sentence, QStringLiteral("connection shutdown")},
        {"empty details add nothing", withDetails(sentence, QStringLiteral(" \n")), sentence,
         QString()},
        {"details of details: the newest first",
         withDetails(withDetails(sentence, QStringLiteral("connection shutdown")),
                     QStringLiteral("Não foi possível gerar o código de IDLIVRO_ITEM")),
         sentence,
         QStringLiteral("Não foi possível gerar o código de IDLIVRO_ITEM\nconnection shutdown")},
        {"a heading-like text inside a line is no heading",
         QStringLiteral("Veja: Detalhes para o administrador: nada"),
         QStringLiteral("Veja: Detalhes para o administrador: nada"), QString()},
    };
    // Both parts are checked for each message, so text that ends up on the wrong side fails at
    // least one of them.
    for (const Case& c : cases) {
        EXPECT_EQ(faceOf(c.message), c.face) << c.what;
        EXPECT_EQ(detailsOf(c.message), c.details) << c.what;
    }
}
