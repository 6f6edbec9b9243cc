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
    ScopedVariable(const char* name, const char* value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        if (value) {
            qputenv(name_, value);
        } else {
            qunsetenv(name_);
        }
    }
    ~ScopedVariable() {
        if (had_) {
            qputenv(name_, old_);
        } else {
            qunsetenv(name_);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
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
    const Case cases[] = {
        {nullptr, 10},    {"", 10},      {"1", 1},   {" 30 ", 30}, {"0", 0},
        {"32767", 32767}, {"32768", -1}, {"-1", -1}, {"10s", -1},  {"dez", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        ScopedVariable variable("FOLIO_LOCK_TIMEOUT", c.value);
        if (c.seconds < 0) {
            QString message = test::errorOf([] { server::connectionSettings(); });
            EXPECT_TRUE(message.contains(QStringLiteral("FOLIO_LOCK_TIMEOUT")))
                << message.toStdString();
        } else {
            db::ConnectionSettings settings = server::connectionSettings();
            EXPECT_EQ(settings.lockTimeout, c.seconds);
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
    ScopedVariable password("FOLIO_DB_PASSWORD", "S3nh4");
    EXPECT_TRUE(server::connectionSettings().password.isEmpty());
}

TEST(SettingsTest, TheOldDefaultPasswordIsRefusedWhereTheServerListensBeyondThisMachine) {
    QTemporaryDir folder;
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
        file.write(c.bind ? QByteArray("RemoteBindAddress = ") + c.bind + "\n"
                          : QByteArray("#RemoteBindAddress = localhost\n"));
        file.close();
        db::ConnectionSettings settings;
        settings.database = QString::fromLatin1(c.database);
        settings.password = QString::fromLatin1(c.password);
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
        int com::LinkLimits::*field;
    };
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
