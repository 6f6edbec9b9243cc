// ServerFolio's database settings as the environment gives them.
#include "server/Settings.h"
#include "tests/support/Helpers.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace folio;

namespace {

// Sets an environment variable for one scope, restoring what was there.
class ScopedVariable {
public:
    // A null value removes the variable, while an empty string sets it to nothing; the tests need
    // both. The old value is read in the initializer list, before the body changes it. The value
    // is used up here, so a temporary will do for it.
    ScopedVariable(const char* name, const char* value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        if (value) {
            qputenv(name_, value);
        } else {
            qunsetenv(name_);
        }
    }
    // had_ decides, since old_ is empty both for a variable that was unset and for one set to an
    // empty string. Scopes that nest on one name restore it in the right order, the inner first.
    ~ScopedVariable() {
        if (had_) {
            qputenv(name_, old_);
        } else {
            qunsetenv(name_);
        }
    }
    // A copy would restore the variable a second time, perhaps after another scope had set it.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; string literals do.
    const char* name_;
    bool had_;
    QByteArray old_;
};

} // namespace

TEST(SettingsTest, TheLockTimeoutIsSecondsWithTenByDefault) {
    struct Case {
        const char* value;
        int seconds; // -1: refused
    };
    // An empty value counts as unset and gives 10. Spaces around the number are accepted, and so
    // is 0. The range ends at 32767: one more is refused, like a negative number or a unit after
    // the digits.
    const Case cases[] = {
        {nullptr, 10},    {"", 10},      {"1", 1},   {" 30 ", 30}, {"0", 0},
        {"32767", 32767}, {"32768", -1}, {"-1", -1}, {"10s", -1},  {"dez", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        ScopedVariable variable("FOLIO_LOCK_TIMEOUT", c.value);
        if (c.seconds < 0) {
            // The error must name the variable, so that whoever starts the server knows which
            // setting to correct.
            QString message = test::errorOf([] { server::connectionSettings(); });
            EXPECT_TRUE(message.contains(QStringLiteral("FOLIO_LOCK_TIMEOUT")))
                << message.toStdString();
        } else {
            db::ConnectionSettings settings = server::connectionSettings();
            EXPECT_EQ(settings.lockTimeout, c.seconds);
            // Holds for 0 as well: the number does not turn waiting off.
            EXPECT_TRUE(settings.waitOnLocks);
        }
    }
}

// Read once at start, so that a mistyped setting keeps ServerFolio from
// starting rather than refusing every save that carries an identity.
TEST(SettingsTest, TheDaysSavesAreKeptAreSevenByDefault) {
    struct Case {
        const char* value;
        int days; // -1: refused
    };
    // 0 is a valid number of days and 36500 the highest, so 36501 is refused. An empty value gives
    // the default of 7, as an unset one does.
    const Case cases[] = {
        {nullptr, 7},     {"", 7},       {"0", 0},   {"30", 30},
        {"36500", 36500}, {"36501", -1}, {"-1", -1}, {"7d", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        ScopedVariable variable("FOLIO_LOTE_DIAS", c.value);
        if (c.days < 0) {
            QString message = test::errorOf([] { server::batchLedgerDays(); });
            EXPECT_TRUE(message.contains(QStringLiteral("FOLIO_LOTE_DIAS")))
                << message.toStdString();
        } else {
            EXPECT_EQ(server::batchLedgerDays(), c.days);
        }
    }
}

TEST(SettingsTest, NoPasswordIsBuiltIn) {
    // The variable is set so that the test would notice if connectionSettings() took a password
    // from it.
    ScopedVariable password("FOLIO_DB_PASSWORD", "S3nh4");
    EXPECT_TRUE(server::connectionSettings().password.isEmpty());
}

TEST(SettingsTest, TheOldDefaultPasswordIsRefusedWhereTheServerListensBeyondThisMachine) {
    QTemporaryDir folder;
    // One path for all the cases; each rewrites the file in full before it asks.
    const QString configuration = folder.filePath(QStringLiteral("firebird.conf"));
    struct Case {
        const char* database;
        const char* bind; // nullptr: RemoteBindAddress unset
        const char* password;
        bool refused;
    };
    const Case cases[] = {
        {"dbhost:BIBLIOTECA", "localhost", "quillpond", true},
        {"192.0.2.7/3051:BIBLIOTECA", "localhost", "quillpond", true},
        {"localhost:BIBLIOTECA", "", "quillpond", true},
        {"localhost:BIBLIOTECA", nullptr, "quillpond", true},
        {"127.0.0.1:/dados/x.fdb", "192.0.2.7", "quillpond", true},
        {"localhost:BIBLIOTECA", "localhost", "quillpond", false},
        {"127.0.0.1:/dados/x.fdb", "127.0.0.1", "quillpond", false},
        {"BIBLIOTECA", "", "quillpond", false},            // the embedded engine
        {"/var/lib/x.fdb", "", "quillpond", false},        // the embedded engine
        {"dbhost:BIBLIOTECA", "", "S3nh4-pr0pr1a", false}, // another password
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.database);
        QFile file(configuration);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // For a null bind the line is written commented out, so the file exists but leaves the
        // address unset. An empty bind writes the setting with no value.
        file.write(c.bind ? QByteArray("RemoteBindAddress = ") + c.bind + "\n"
                          : QByteArray("#RemoteBindAddress = localhost\n"));
        file.close();
        db::ConnectionSettings settings;
        settings.database = QString::fromLatin1(c.database);
        settings.password = QString::fromLatin1(c.password);
        // The settings are filled in directly, so the environment plays no part. An empty answer
        // means there is no objection.
        const QString refusal = server::oldDefaultPasswordRefusal(settings, configuration);
        EXPECT_EQ(!refusal.isEmpty(), c.refused) << refusal.toStdString();
        if (c.refused) {
            EXPECT_TRUE(refusal.contains(QStringLiteral("sudo folio-sysdba-password --new")));
        }
    }
}

TEST(SettingsTest, TheLinkLimitsHaveSafeDefaultsAndRefuseWhatIsOutOfRange) {
    struct Case {
        const char* name;
        const char* value;
        int expected; // links, or milliseconds; -1: refused
        // Points to the field a case is about, which lets one loop check three different limits.
        int com::LinkLimits::*field;
    };
    // The timeouts are given in seconds and kept in milliseconds, so "2" becomes 2000. The longest
    // idle time, 604800 seconds, makes 604800000, which still fits an int; one second more is
    // refused. A limit of 0 links is refused too.
    const Case cases[] = {
        {"FOLIO_LINK_LIMIT", nullptr, 256, &com::LinkLimits::links},
        {"FOLIO_LINK_LIMIT", "3", 3, &com::LinkLimits::links},
        {"FOLIO_LINK_LIMIT", "0", -1, &com::LinkLimits::links},
        {"FOLIO_IDLE_TIMEOUT", nullptr, 8 * 3600 * 1000, &com::LinkLimits::idleTimeoutMs},
        {"FOLIO_IDLE_TIMEOUT", "2", 2000, &com::LinkLimits::idleTimeoutMs},
        {"FOLIO_IDLE_TIMEOUT", "604800", 604800 * 1000, &com::LinkLimits::idleTimeoutMs},
        {"FOLIO_IDLE_TIMEOUT", "604801", -1, &com::LinkLimits::idleTimeoutMs},
        {"FOLIO_FRAME_TIMEOUT", nullptr, 30000, &com::LinkLimits::frameTimeoutMs},
        {"FOLIO_FRAME_TIMEOUT", "1", 1000, &com::LinkLimits::frameTimeoutMs},
        {"FOLIO_FRAME_TIMEOUT", "trinta", -1, &com::LinkLimits::frameTimeoutMs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + (c.value ? c.value : "(unset)"));
        ScopedVariable variable(c.name, c.value);
        if (c.expected < 0) {
            EXPECT_TRUE(
                test::errorOf([] { server::linkLimits(); }).contains(QLatin1String(c.name)));
        } else {
            EXPECT_EQ(server::linkLimits().*c.field, c.expected);
        }
    }
}

// ServerFolio's own user: its name (default FOLIO_SERVIDOR, in capitals) and
// the first line of a password file that nobody else may read; anything else
// is refused naming the setting, and the password never shows.
TEST(SettingsTest, ServerFoliosOwnUserComesFromAFileOnlyItsOwnerReads) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Writes the text first and sets the mode afterwards, so a mode without write permission, as
    // for the credential, does not get in the way.
    auto write = [&](const QString& name, const QByteArray& text, QFile::Permissions mode) {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        QFile::setPermissions(path, mode);
        return path;
    };
    const QFile::Permissions own = QFile::ReadOwner | QFile::WriteOwner;
    // The second line is there to show that the password ends at the first line break.
    const QString good = write(QStringLiteral("good"), "s3gredo-do-servidor\nsecond line\n", own);
    // Unset for the whole test, so that a value from the surroundings cannot supply a password.
    // The block for the credential sets it for its own scope, and it is unset again after that.
    ScopedVariable credentials("CREDENTIALS_DIRECTORY", nullptr);
    {
        ScopedVariable user("FOLIO_SERVICE_USER", nullptr);
        ScopedVariable file("FOLIO_SERVICE_PASSWORD_FILE", QFile::encodeName(good).constData());
        const server::ContaDeServico conta = server::contaDeServico();
        EXPECT_EQ(conta.usuario, QStringLiteral("FOLIO_SERVIDOR"));
        EXPECT_EQ(conta.senha, QStringLiteral("s3gredo-do-servidor"));
    }
    {
        // systemd's credential, where no file is named.
        const QString credential =
            write(QStringLiteral("folio-service-password"), "da-credencial\n", QFile::ReadOwner);
        // Given in small letters and expected in capitals.
        ScopedVariable user("FOLIO_SERVICE_USER", "servico_b");
        ScopedVariable file("FOLIO_SERVICE_PASSWORD_FILE", nullptr);
        // Names the folder, not the file: the password is looked for there under
        // folio-service-password.
        ScopedVariable directory("CREDENTIALS_DIRECTORY", QFile::encodeName(folder.path()));
        const server::ContaDeServico conta = server::contaDeServico();
        EXPECT_EQ(conta.usuario, QStringLiteral("SERVICO_B"));
        EXPECT_EQ(conta.senha, QStringLiteral("da-credencial"));
    }
    struct Case {
        const char* what;
        // Empty leaves the variable unset, so the default name applies and the file is what gets
        // refused.
        QByteArray user;
        QString file;
        QString refusal;
    };
    // The same mode as the good file plus reading by others, which alone is enough for a refusal.
    const QString readable = write(QStringLiteral("readable"), "segredo\n", own | QFile::ReadOther);
    const QString empty = write(QStringLiteral("empty"), "\n", own);
    const QString missing = folder.filePath(QStringLiteral("missing"));
    // Whole messages are compared, path included. A folder gets the same answer as a missing file,
    // since neither is a file to read. The last case uses the good file, so the name is its only
    // fault.
    const QList<Case> cases = {
        {"a file others may read",
         {},
         readable,
         QStringLiteral("FOLIO_SERVICE_PASSWORD_FILE: %1 pode ser lido por outros; ele deve ser do "
                        "root (ou deste usuário), com modo 0600.")
             .arg(readable)},
        {"no file",
         {},
         missing,
         QStringLiteral("FOLIO_SERVICE_PASSWORD_FILE: %1 não é um arquivo; crie o usuário do "
                        "servidor de aplicação com sudo folio-create-service-user.")
             .arg(missing)},
        {"a folder",
         {},
         folder.path(),
         QStringLiteral("FOLIO_SERVICE_PASSWORD_FILE: %1 não é um arquivo; crie o usuário do "
                        "servidor de aplicação com sudo folio-create-service-user.")
             .arg(folder.path())},
        {"no password in it",
         {},
         empty,
         QStringLiteral("FOLIO_SERVICE_PASSWORD_FILE: %1 não tem senha na primeira linha.")
             .arg(empty)},
        {"a name that is SQL", "X\" OR 1=1", good,
         QStringLiteral("FOLIO_SERVICE_USER: \"X\" OR 1=1\" não é um nome de usuário do Firebird "
                        "(até 31 letras sem acento, números e '_').")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedVariable user("FOLIO_SERVICE_USER", c.user.isEmpty() ? nullptr : c.user.constData());
        ScopedVariable file("FOLIO_SERVICE_PASSWORD_FILE", QFile::encodeName(c.file).constData());
        EXPECT_EQ(test::errorOf([] { server::contaDeServico(); }), c.refusal);
    }
}
