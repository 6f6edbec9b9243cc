/*
 * Runs a mail server as a child process for as long as the object lives. The constructor makes a
 * certificate, starts the Python script and waits for the file in which it reports its port; only
 * then do port() and setEnvironment() have a usable number. Certificate, key, port file, message
 * log and password file share one temporary folder, which is how the two processes exchange
 * everything but the start arguments. Messages are read back from the log on request.
 */
#include "tests/support/SmtpServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QThread>

#include <stdexcept>

#include <sys/stat.h>

namespace folio::test {

namespace {

// The login the server is started with. The header repeats the password as the default of
// setEnvironment, so the two must change together; a test passes another one to present a login
// that differs from the server's.
const QString User = QStringLiteral("avisos");
const QString Password = QStringLiteral("senha-çá");

} // namespace

// If a step here throws, the destructor does not run, but the members already built are still
// destroyed: QProcess kills a running child and the folder is removed.
SmtpServer::SmtpServer(const Options& options) {
    const QString cert = dir_.filePath(QStringLiteral("cert.pem"));
    const QString key = dir_.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    // The certificate is self-signed and names the IP address as its subject alternative name,
    // because clients connect by address and check it against that name. "-nodes" leaves the key
    // without a passphrase, so the server can load it unattended.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                   key, QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("1"),
                   QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
        throw std::runtime_error("openssl could not make the test's certificate");
    }
    QStringList arguments = {QStringLiteral(FOLIO_SOURCE_DIR "/tests/support/smtp_server.py"),
                             QStringLiteral("--cert"),
                             cert,
                             QStringLiteral("--key"),
                             key,
                             QStringLiteral("--user"),
                             User,
                             QStringLiteral("--password"),
                             Password,
                             QStringLiteral("--log"),
                             dir_.filePath(QStringLiteral("received.jsonl")),
                             QStringLiteral("--port-file"),
                             dir_.filePath(QStringLiteral("port"))};
    for (const QString& refused : options.refuse) {
        arguments << QStringLiteral("--refuse") << refused;
    }
    smtps_ = options.smtps;
    if (options.smtps) {
        arguments << QStringLiteral("--smtps");
    }
    // Zero is a real value and is passed on; only a negative number, the default being -1, leaves
    // the option out.
    if (options.dropAfter >= 0) {
        arguments << QStringLiteral("--drop-after") << QString::number(options.dropAfter);
    }
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Debian's interpreter, which has python3-aiosmtpd.
    process_.start(QStringLiteral("/usr/bin/python3"), arguments);
    QFile portFile(dir_.filePath(QStringLiteral("port")));
    QDeadlineTimer deadline(20000);
    // The port file appearing is the sign that the server is up, so construction blocks until
    // then, for about 20 seconds at most.
    while (!portFile.exists()) {
        if (deadline.hasExpired() || process_.state() == QProcess::NotRunning) {
            throw std::runtime_error("the test's SMTP server did not start");
        }
        QThread::msleep(50);
    }
    portFile.open(QIODevice::ReadOnly);
    port_ = portFile.readAll().trimmed().toInt();
}

// Asks the server to end, and kills it if it has not within 5 seconds. The folder is declared
// before the process and so destroyed after it, which keeps the files in place while the server
// may still use them.
SmtpServer::~SmtpServer() {
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(2000);
    }
}

// The variables belong to the whole process and are inherited by programs started afterwards. They
// outlast this object until clearEnvironment, and with two servers the last call wins.
void SmtpServer::setEnvironment(const QString& password) const {
    const QString file = dir_.filePath(QStringLiteral("smtp.password"));
    QFile out(file);
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    out.write(password.toUtf8() + "\n");
    // Closing flushes the buffered password, so a reader finds the whole line.
    out.close();
    ::chmod(QFile::encodeName(file).constData(), 0600);
    qputenv("FOLIO_SMTP_HOST", "127.0.0.1");
    qputenv("FOLIO_SMTP_PORT", QByteArray::number(port_));
    qputenv("FOLIO_SMTP_TLS", smtps_ ? "smtps" : "starttls");
    qputenv("FOLIO_SMTP_USER", User.toUtf8());
    qputenv("FOLIO_SMTP_PASSWORD_FILE", QFile::encodeName(file));
    // Being self-signed, the certificate also serves as the authority that a client verifies it
    // against.
    qputenv("FOLIO_SMTP_CA_FILE", QFile::encodeName(dir_.filePath(QStringLiteral("cert.pem"))));
    qputenv("FOLIO_SMTP_TIMEOUT", "10");
}

void SmtpServer::clearEnvironment() {
    for (const char* name :
         {"FOLIO_SMTP_HOST", "FOLIO_SMTP_PORT", "FOLIO_SMTP_TLS", "FOLIO_SMTP_USER",
          "FOLIO_SMTP_PASSWORD_FILE", "FOLIO_SMTP_CA_FILE", "FOLIO_SMTP_TIMEOUT"}) {
        qunsetenv(name);
    }
}

// Each call reads the log from its start, so the answer is everything so far, not just what is
// new. No log file yet means no messages; a line that does not parse gives an empty object.
QList<QJsonObject> SmtpServer::received() const {
    QList<QJsonObject> messages;
    QFile log(dir_.filePath(QStringLiteral("received.jsonl")));
    if (!log.open(QIODevice::ReadOnly)) {
        return messages;
    }
    while (!log.atEnd()) {
        const QByteArray line = log.readLine().trimmed();
        if (!line.isEmpty()) {
            messages.append(QJsonDocument::fromJson(line).object());
        }
    }
    return messages;
}

} // namespace folio::test
