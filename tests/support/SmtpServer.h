#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace folio::test {

// A real mail server on 127.0.0.1 for one test (tests/support/smtp_server.py,
// Debian's python3-aiosmtpd): STARTTLS on a certificate made here for
// 127.0.0.1, a login required, every accepted message kept. environment()
// points ServerFolio's settings (FOLIO_SMTP_*) at it, with the password in a
// file of mode 0600. Stopped when it goes out of scope.
class SmtpServer {
public:
    struct Options {
        QStringList refuse; // recipients answered 550
        int dropAfter = -1; // the link dropped at the DATA of every later message
        bool smtps = false; // TLS from the first byte instead of STARTTLS
    };
    SmtpServer() : SmtpServer(Options{}) {}
    explicit SmtpServer(const Options& options);
    ~SmtpServer();

    int port() const { return port_; }
    // Sets FOLIO_SMTP_* of this process for this server (login user, password).
    void setEnvironment(const QString& password = QStringLiteral("senha-çá")) const;
    static void clearEnvironment();
    // The messages accepted so far: from, rcpt (array), to, subject, text, tls, login.
    QList<QJsonObject> received() const;
    QString folder() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    bool smtps_ = false;
    QProcess process_;
    int port_ = 0;
};

} // namespace folio::test
