#pragma once

#include <QString>

#include <memory>

namespace folio::server {

// The mail server this ServerFolio sends notices through, a setting of the
// machine read from the environment: FOLIO_SMTP_HOST (none: no e-mail is
// sent), FOLIO_SMTP_PORT (587 with STARTTLS, 465 with SMTPS, 25 without),
// FOLIO_SMTP_TLS ("starttls", the default; "smtps"; "nenhum", allowed with
// a login only on this machine's loopback), FOLIO_SMTP_USER and
// FOLIO_SMTP_PASSWORD_FILE (the password on its first line, in a file only
// ServerFolio's user may read: mode 0600 or 0400), FOLIO_SMTP_CA_FILE (the
// certificates to trust beyond the system's) and FOLIO_SMTP_TIMEOUT
// (seconds a step may take, default 30). The password is never logged,
// shown, stored or passed on a command line. Throws folio::Error, naming
// the setting, for one it cannot use.
struct SmtpSettings {
    enum class Tls { StartTls, Smtps, Nenhum };
    QString host;
    int port = 587;
    Tls tls = Tls::StartTls;
    QString user;
    QString password;
    QString caFile;
    int timeoutSeconds = 30;

    bool configured() const { return !host.isEmpty(); }
    // "smtp.exemplo.org:587", as messages name the server.
    QString name() const;
};
SmtpSettings smtpSettings();

// One message of a notice: plain text in UTF-8, names and subject encoded
// so that no text of the database can add a header.
struct Mensagem {
    QString de; // the library's address
    QString deNome;
    QString para;
    QString paraNome;
    QString assunto;
    QString texto;
    QString id; // unique: becomes the Message-ID's left part
};
// The message as it travels (headers, a blank line, the body in base64).
QByteArray mensagemMime(const Mensagem& mensagem);

// Sends messages through one mail server (libcurl's SMTP), one at a time,
// keeping the connection between them. Used on one thread.
class Correio {
public:
    explicit Correio(SmtpSettings settings);
    ~Correio();
    Correio(const Correio&) = delete;
    Correio& operator=(const Correio&) = delete;

    enum class Resultado {
        Aceita,   // the server took the message
        Recusada, // the server refused this message (its recipient, its text)
        Fora,     // the server could not be reached, refused the login or the link dropped
    };
    struct Envio {
        Resultado resultado = Resultado::Aceita;
        QString mensagem; // in Portuguese, naming the server and the recipient
    };
    Envio enviar(const Mensagem& mensagem);

private:
    SmtpSettings settings_;
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

} // namespace folio::server
