/*
 * Reads the server's settings from environment variables, falling back to built-in defaults, and
 * checks the ones that guard the database. connectionSettings leaves the password empty, so
 * oldDefaultPasswordRefusal has something to judge only once a caller has filled one in; it works
 * from the database name and Firebird's own configuration. contaDeServico takes the service
 * account's password from a file whose owner and mode it checks first. The functions share no
 * changing state and read their sources again on each call.
 */
#include "server/Settings.h"

#include "platform/provider/BatchLedger.h"
#include "platform/variant/Error.h"
#include "platform/variant/Setting.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

namespace folio::server {

namespace {

constexpr auto DefaultDatabase = "BIBLIOTECA";
constexpr auto DefaultUser = "sysdba";
// Earlier versions built this password in; it is refused wherever the
// Firebird server listens beyond this machine.
constexpr auto OldDefaultPassword = "quillpond";
constexpr auto FirebirdConfiguration = "/etc/firebird/3.0/firebird.conf";
constexpr auto DefaultRole = "RoleName";
constexpr int DefaultLockTimeout = 10;    // seconds
constexpr int LongestLockTimeout = 32767; // Firebird's own limit

// A variable that is set but empty counts as not set and takes the fallback.
QString setting(const QProcessEnvironment& environment, const char* name, const char* fallback) {
    QString value = environment.value(QLatin1String(name));
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}

bool isLoopback(const QString& host) {
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           host.startsWith(QLatin1String("127.")) || host == QLatin1String("::1") ||
           host == QLatin1String("[::1]");
}

// The last RemoteBindAddress of a firebird.conf, or a null string when none
// is set (the server then listens on every address).
QString bindAddress(const QString& configuration) {
    // A file that cannot be opened gives the same answer as one without the entry, so the caller
    // assumes the server listens on every address.
    QFile file(configuration);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return QString();
    }
    static const QRegularExpression line(
        QStringLiteral("^\\s*RemoteBindAddress\\s*=\\s*([^\\s#]*)"));
    QString address;
    while (!file.atEnd()) {
        const QRegularExpressionMatch match = line.match(QString::fromUtf8(file.readLine()));
        if (match.hasMatch()) {
            address = match.captured(1);
        }
    }
    return address;
}

} // namespace

bool throughServer(const QString& database) {
    // A host stands before the colon, as in "localhost:BIBLIOTECA". A plain alias has no colon, so
    // indexOf gives -1, and a path starting with a slash is a local file even if a colon follows
    // later.
    const qsizetype colon = database.indexOf(QLatin1Char(':'));
    return colon > 0 && !database.startsWith(QLatin1Char('/'));
}

bool listensBeyondLoopback(const QString& database, const QString& configuration) {
    if (!throughServer(database)) {
        return false;
    }
    QString host = database.left(database.indexOf(QLatin1Char(':')));
    // Drops a port: "localhost/3051:BIBLIOTECA" gives "localhost/3051" above and "localhost" here.
    // Without a slash indexOf gives -1, and left(-1) returns the whole host.
    host = host.left(host.indexOf(QLatin1Char('/')));
    if (!isLoopback(host)) {
        return true;
    }
    // Reaching the server through loopback does not show that it listens only there, so its
    // configuration decides. An empty address counts as listening beyond this machine.
    return !isLoopback(bindAddress(configuration));
}

// Returns the refusal to show, or a null string when there is nothing to refuse. The password is
// compared first, so the configuration is read only when it matches; an empty configuration stands
// for Firebird's usual path.
QString oldDefaultPasswordRefusal(const db::ConnectionSettings& settings,
                                  const QString& configuration) {
    if (settings.password != QLatin1String(OldDefaultPassword) ||
        !listensBeyondLoopback(settings.database, configuration.isEmpty()
                                                      ? QString::fromLatin1(FirebirdConfiguration)
                                                      : configuration)) {
        return QString();
    }
    return QStringLiteral(
        "A senha é a antiga senha de fábrica, num servidor Firebird que atende além desta "
        "máquina: qualquer um na rede poderia usá-la. Troque-a no servidor do banco "
        "(sudo folio-sysdba-password --new) e dê a cada bibliotecário um usuário próprio.");
}

db::ConnectionSettings connectionSettings() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    db::ConnectionSettings settings;
    settings.database = setting(environment, "FOLIO_DATABASE", DefaultDatabase);
    settings.userName = setting(environment, "FOLIO_DB_USER", DefaultUser);
    // No password: the embedded engine checks none, and through a Firebird
    // server each link logs in with the librarian's own (Servidor::Entrar).
    settings.password.clear();
    settings.roleName = QString::fromLatin1(DefaultRole);
    settings.charSet = QStringLiteral("WIN1252");
    // In dialect 3 double quotes mark identifiers, so text literals need single quotes, as
    // quotedLiteral writes them.
    settings.sqlDialect = 3;
    // A statement that meets a row locked by another transaction waits for it, for up to
    // lockTimeout seconds, instead of failing at once.
    settings.waitOnLocks = true;
    settings.lockTimeout =
        int(wholeNumberSetting("FOLIO_LOCK_TIMEOUT", DefaultLockTimeout, 0, LongestLockTimeout));
    return settings;
}

int batchLedgerDays() {
    return int(wholeNumberSetting("FOLIO_LOTE_DIAS", provider::BatchLedger::DefaultDays, 0,
                                  provider::BatchLedger::LongestDays));
}

ContaDeServico contaDeServico() {
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    ContaDeServico conta;
    conta.usuario = environment.value(QStringLiteral("FOLIO_SERVICE_USER")).trimmed();
    if (conta.usuario.isEmpty()) {
        conta.usuario = QString::fromLatin1(DefaultServiceUser);
    }
    // One letter and up to 30 more characters make the 31 that Firebird 3 allows in a name. The
    // default name passes through the same test.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,30}$"));
    if (!plain.match(conta.usuario).hasMatch()) {
        throw Error(QStringLiteral("FOLIO_SERVICE_USER: \"%1\" não é um nome de usuário do "
                                   "Firebird (até 31 letras sem acento, números e '_').")
                        .arg(conta.usuario.left(40)));
    }
    // Firebird stores unquoted names in capitals, so the name is brought to that form.
    conta.usuario = conta.usuario.toUpper();
    QString path = environment.value(QStringLiteral("FOLIO_SERVICE_PASSWORD_FILE"));
    // An explicit path wins, then the credentials directory that systemd gives a service, then the
    // fixed path under /etc.
    if (path.isEmpty()) {
        const QString credentials = environment.value(QStringLiteral("CREDENTIALS_DIRECTORY"));
        path = credentials.isEmpty() ? QStringLiteral("/etc/folio/service.password")
                                     : credentials + QStringLiteral("/folio-service-password");
    }
    struct stat info {};
    const QByteArray native = QFile::encodeName(path);
    // info is filled only when stat succeeds, so the mode is tested second. A directory or device
    // is refused like a missing file.
    if (::stat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        throw Error(QStringLiteral("FOLIO_SERVICE_PASSWORD_FILE: %1 não é um arquivo; crie o "
                                   "usuário do servidor de aplicação com "
                                   "sudo folio-create-service-user.")
                        .arg(path));
    }
    // The mask 077 picks out the rights of group and others: mode 0600 leaves 0 and passes, 0640
    // leaves 040 and is refused. The owner has to be root or the user this process runs as.
    if ((info.st_mode & 077) != 0 || (info.st_uid != 0 && info.st_uid != ::geteuid())) {
        throw Error(QStringLiteral("FOLIO_SERVICE_PASSWORD_FILE: %1 pode ser lido por outros; "
                                   "ele deve ser do root (ou deste usuário), com modo 0600.")
                        .arg(path));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Error(QStringLiteral("FOLIO_SERVICE_PASSWORD_FILE: não foi possível ler %1: %2")
                        .arg(path, file.errorString()));
    }
    QByteArray line = file.readLine(1024);
    // Removes the line ending, whether a line feed alone or with a carriage return. Other blanks
    // stay, since they may belong to the password.
    while (line.endsWith('\n') || line.endsWith('\r')) {
        line.chop(1);
    }
    conta.senha = QString::fromUtf8(line);
    // The password has been decoded into conta.senha by now, so the raw bytes can be overwritten;
    // doing it earlier would lose it.
    line.fill('\0');
    if (conta.senha.isEmpty()) {
        throw Error(QStringLiteral("FOLIO_SERVICE_PASSWORD_FILE: %1 não tem senha na primeira "
                                   "linha.")
                        .arg(path));
    }
    return conta;
}

com::LinkLimits linkLimits() {
    // The structure's own defaults serve as the fallback for each variable, so a changed default
    // there takes effect here as well.
    com::LinkLimits limits;
    limits.links = int(wholeNumberSetting("FOLIO_LINK_LIMIT", limits.links, 1, 100000));
    // The variables are in seconds and the limits in milliseconds, so the default is divided by
    // 1000 on the way in and the answer multiplied on the way out: a setting of 30 becomes 30000.
    limits.idleTimeoutMs = int(wholeNumberSetting("FOLIO_IDLE_TIMEOUT", limits.idleTimeoutMs / 1000,
                                                  1, LongestIdleTimeout) *
                               1000);
    limits.frameTimeoutMs =
        int(wholeNumberSetting("FOLIO_FRAME_TIMEOUT", limits.frameTimeoutMs / 1000, 1,
                               LongestFrameTimeout) *
            1000);
    // The largest value, 3600 seconds, becomes 3600000 milliseconds, well within an int. A higher
    // maximum has to keep the product below 2147483648.
    limits.loginTimeoutMs = int(
        wholeNumberSetting("FOLIO_LOGIN_TIMEOUT", limits.loginTimeoutMs / 1000, 1, 3600) * 1000);
    limits.waiting =
        int(wholeNumberSetting("FOLIO_LOGIN_PENDING_LIMIT", limits.waiting, 1, 100000));
    return limits;
}

} // namespace folio::server
