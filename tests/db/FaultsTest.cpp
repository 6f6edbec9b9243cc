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
// Covers a missing file as well as a file that is not a database.
const QString CannotOpen = QStringLiteral("O banco de dados não pode ser aberto");
// For a server that could not be reached in the first place; a link that was up and then broke has
// the LinkLost sentence.
const QString Unreachable = QStringLiteral("O servidor de banco de dados não atende");
const QString LoginRefused = QStringLiteral("O banco de dados recusou o usuário ou a senha");
const QString LinkLost = QStringLiteral("A conexão com o banco de dados caiu");

// Builds a Firebird status from the given codes and returns the sentence that faultSentence finds
// for it, so that faults such as a full disk can be tested without causing them.
QString sentenceOf(const std::vector<intptr_t>& vector) {
    std::vector<intptr_t> errors(vector);
    // A status vector has no length of its own; setErrors reads up to this end mark and without it
    // would run past the array. It is added to a copy, so the cases need not carry it.
    errors.push_back(isc_arg_end);
    // The caller owns the status, which is not freed by going out of scope, hence the dispose once
    // the sentence has been taken.
    Firebird::IStatus* status = fb::master()->getStatus();
    status->setErrors(errors.data());
    QString sentence = fb::faultSentence(status);
    status->dispose();
    return sentence;
}

} // namespace

// Firebird's status vectors as the server sends them, by code.
TEST(DatabaseFaults, EachFaultHasItsSentenceByItsCodes) {
    // In a status vector a string argument is a pointer stored as an integer. String literals live
    // as long as the program, so these pointers stay valid while the cases are used.
    const auto write = intptr_t("write");
    const auto open = intptr_t("open");
    const auto file = intptr_t("/var/lib/firebird/3.0/data/biblioteca.fdb");
    struct Case {
        const char* what;
        std::vector<intptr_t> vector;
        QString sentence;
    };
    // The first code alone does not decide. Three cases begin with isc_io_error, and what follows
    // tells them apart: a write error with ENOSPC is a full disk, an open error with EACCES a file
    // that cannot be written, and an open error with ENOENT a file that cannot be opened. The
    // unique key violation gets no sentence at all.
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
        {"link lost reading", {isc_arg_gds, isc_net_read_err}, LinkLost},
        {"link lost", {isc_arg_gds, isc_lost_db_connection}, LinkLost},
        {"connection shut down", {isc_arg_gds, isc_att_shutdown}, LinkLost},
        {"user refused", {isc_arg_gds, isc_login}, LoginRefused},
        {"a refusal of the data is Firebird's alone",
         {isc_arg_gds, isc_unique_key_violation},
         QString()},
    };
    for (const Case& c : cases) {
        QString sentence = sentenceOf(c.vector);
        // Every string starts with the empty string, so startsWith would accept any sentence here;
        // the case without one is compared exactly.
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
    // A scratch path where no database is created, on a server that does answer.
    ConnectionSettings missing =
        TestDatabase::serverSettings(TestDatabase::scratchPath(QStringLiteral("folio-missing")));
    ConnectionSettings noServer = database.settings();
    // The part before the colon gives host and port. Nothing is expected to listen on port 1, so
    // the attempt fails before the path matters.
    noServer.database =
        QStringLiteral("127.0.0.1/1:") + TestDatabase::scratchPath(QStringLiteral("x"));
    // The database exists and the server runs, which leaves the password as the only cause of
    // failure.
    ConnectionSettings wrongPassword = database.settings();
    wrongPassword.password = QStringLiteral("not-the-password");
    struct Case {
        const char* what;
        ConnectionSettings settings;
        QString sentence;
    };
    for (const Case& c : {Case{"missing file", missing, CannotOpen},
                          Case{"no server on the port", noServer, Unreachable},
                          Case{"wrong password", wrongPassword, LoginRefused}}) {
        Connection connection(c.settings);
        QString message = test::errorOf([&] { connection.open(); });
        EXPECT_TRUE(message.startsWith(c.sentence)) << c.what << ": " << message.toStdString();
        const qsizetype lineBreak = message.indexOf(QLatin1Char('\n'));
        // indexOf returns -1 when there is no line break, and 0 would mean that no sentence stands
        // before it; both fail.
        EXPECT_GT(lineBreak, 0) << c.what;
        // Trimmed first, so a line break followed by nothing but blanks counts as missing text.
        EXPECT_FALSE(message.mid(lineBreak + 1).trimmed().isEmpty())
            << c.what << ": Firebird's own text is missing";
        // However the attempt failed, the connection must not report itself open.
        EXPECT_FALSE(connection.isOpen());
    }
}
