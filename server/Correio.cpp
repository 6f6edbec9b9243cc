/*
 * Reads the mail server's settings from the environment, builds a notice as a MIME message and
 * hands it to libcurl. smtpSettings throws on a setting it cannot use, while enviar reports a
 * failed sending in its result. enviar gets the bytes from mensagemMime, and readUpload feeds them
 * to libcurl in pieces. The curl handle is the state shared between sendings: it stays after a
 * message was accepted or refused for itself, and is thrown away after other failures.
 */
#include "server/Correio.h"

#include "platform/variant/Error.h"
#include "platform/variant/Setting.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace folio::server {

namespace {

// Gives the first line without its line end; blanks stay, as they may belong to the password.
QString passwordFromFile(const QString& path) {
    struct stat info {};
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        throw Error(QStringLiteral("FOLIO_SMTP_PASSWORD_FILE: %1 não é um arquivo").arg(path));
    }
    // 077 covers the bits of group and others: 0600 leaves 0, while 0640 leaves 040 and is
    // refused. The file's owner must also be the user of this process.
    if ((info.st_mode & 077) != 0 || info.st_uid != ::getuid()) {
        throw Error(QStringLiteral("FOLIO_SMTP_PASSWORD_FILE: %1 pode ser lido por outros; ele "
                                   "deve ser só do usuário do ServerFolio, com modo 0600")
                        .arg(path));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Error(QStringLiteral("FOLIO_SMTP_PASSWORD_FILE: não foi possível ler %1: %2")
                        .arg(path, file.errorString()));
    }
    QString line = QString::fromUtf8(file.readLine());
    while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r'))) {
        line.chop(1);
    }
    return line;
}

bool isLoopback(const QString& host) {
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           host.startsWith(QLatin1String("127.")) || host == QLatin1String("::1");
}

// An encoded word per piece of at most 45 bytes of UTF-8 (60 of base64),
// folded onto lines of their own: any text, control characters included,
// stays inside its header.
QByteArray encodedWords(const QString& text) {
    QByteArray out;
    QString piece;
    auto flush = [&]() {
        if (piece.isEmpty()) {
            return;
        }
        if (!out.isEmpty()) {
            out += "\r\n ";
        }
        out += "=?UTF-8?B?" + piece.toUtf8().toBase64() + "?=";
        piece.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString next(text[i]);
        // Keeps both halves of a surrogate pair together, so that each encoded word decodes to
        // whole characters.
        if (text[i].isHighSurrogate() && i + 1 < text.size()) {
            next += text[++i];
        }
        // Measured before adding: of letters that take two bytes each, 22 fill a word with 44
        // bytes and the 23rd starts another. With its 12 characters of framing a full word is 72
        // long, within the 75 the standard allows.
        if ((piece + next).toUtf8().size() > 45) {
            flush();
        }
        piece += next;
    }
    flush();
    return out;
}

QByteArray mailbox(const QString& name, const QString& address) {
    // Line breaks and runs of blanks become one blank; a name of blanks only gives the bare
    // address.
    const QString shown = name.simplified();
    if (shown.isEmpty()) {
        return "<" + address.toUtf8() + ">";
    }
    return encodedWords(shown) + " <" + address.toUtf8() + ">";
}

void initialiseCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Upload {
    QByteArray bytes;
    qsizetype at = 0;
};

// A return of 0 means the end of the message. With 100 bytes to send and room for 64, successive
// calls give 64, 36 and 0.
size_t readUpload(char* buffer, size_t size, size_t count, void* user) {
    auto* upload = static_cast<Upload*>(user);
    const size_t room = size * count;
    const size_t left = size_t(upload->bytes.size() - upload->at);
    const size_t n = std::min(room, left);
    std::memcpy(buffer, upload->bytes.constData() + upload->at, n);
    upload->at += qsizetype(n);
    return n;
}

} // namespace

QString SmtpSettings::name() const {
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

SmtpSettings smtpSettings() {
    SmtpSettings settings;
    settings.host = qEnvironmentVariable("FOLIO_SMTP_HOST").trimmed();
    const QString tls = qEnvironmentVariable("FOLIO_SMTP_TLS").trimmed().toLower();
    int port = 587;
    if (tls.isEmpty() || tls == QLatin1String("starttls")) {
        settings.tls = SmtpSettings::Tls::StartTls;
    } else if (tls == QLatin1String("smtps")) {
        settings.tls = SmtpSettings::Tls::Smtps;
        port = 465;
    } else if (tls == QLatin1String("nenhum")) {
        settings.tls = SmtpSettings::Tls::Nenhum;
        port = 25;
    } else {
        throw Error(QStringLiteral("FOLIO_SMTP_TLS deve ser starttls, smtps ou nenhum, não "
                                   "\"%1\"")
                        .arg(tls));
    }
    settings.port = int(wholeNumberSetting("FOLIO_SMTP_PORT", port, 1, 65535));
    settings.timeoutSeconds = int(wholeNumberSetting("FOLIO_SMTP_TIMEOUT", 30, 1, 600));
    settings.user = qEnvironmentVariable("FOLIO_SMTP_USER");
    settings.caFile = qEnvironmentVariable("FOLIO_SMTP_CA_FILE");
    const QString file = qEnvironmentVariable("FOLIO_SMTP_PASSWORD_FILE");
    if (!settings.user.isEmpty()) {
        if (file.isEmpty()) {
            throw Error(QStringLiteral("FOLIO_SMTP_USER está definido, mas falta "
                                       "FOLIO_SMTP_PASSWORD_FILE, o arquivo com a senha"));
        }
        // Checked before the file is read, so a password that may not travel is not even loaded.
        if (settings.tls == SmtpSettings::Tls::Nenhum && !isLoopback(settings.host)) {
            throw Error(QStringLiteral("FOLIO_SMTP_TLS nenhum com usuário: a senha do servidor de "
                                       "e-mail %1 passaria aberta pela rede; use starttls ou "
                                       "smtps")
                            .arg(settings.host));
        }
        settings.password = passwordFromFile(file);
    }
    return settings;
}

QByteArray mensagemMime(const Mensagem& mensagem) {
    // Without an @, indexOf gives -1 and mid(0) takes the whole address as the Message-ID's right
    // part.
    const QString domain = mensagem.de.mid(mensagem.de.indexOf(QLatin1Char('@')) + 1);
    QByteArray out;
    // The C locale keeps the names of days and months in English, as the Date header needs,
    // whatever the machine's language.
    out +=
        "Date: " +
        QLocale::c()
            .toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss"))
            .toLatin1() +
        " +0000";
    out += "\r\nFrom: " + mailbox(mensagem.deNome, mensagem.de);
    out += "\r\nTo: " + mailbox(mensagem.paraNome, mensagem.para);
    out += "\r\nSubject: " + encodedWords(mensagem.assunto);
    out += "\r\nMessage-ID: <" + mensagem.id.toUtf8() + "@" + domain.toUtf8() + ">";
    out += "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n";
    QString body = mensagem.texto;
    // First down to single line feeds, then all up to CRLF; with the second step alone, a CRLF
    // already there would become CR CR LF.
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    body.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    const QByteArray encoded = body.toUtf8().toBase64();
    // MIME allows base64 lines of at most 76 characters: 100 bytes give 136 characters, a line of
    // 76 and one of 60.
    for (qsizetype at = 0; at < encoded.size(); at += 76) {
        out += encoded.mid(at, 76) + "\r\n";
    }
    return out;
}

struct Correio::Handle {
    CURL* curl = nullptr;
    ~Handle() {
        if (curl != nullptr) {
            curl_easy_cleanup(curl);
        }
    }
};

Correio::Correio(SmtpSettings settings) : settings_(std::move(settings)), handle_(new Handle) {
    initialiseCurl();
}

// Defaulted here, where Handle is complete; from the header the unique_ptr could not delete it.
Correio::~Correio() = default;

Correio::Envio Correio::enviar(const Mensagem& mensagem) {
    // Made at the first message and again after a failure that closed it. Keeping the handle lets
    // libcurl reuse the connection.
    if (handle_->curl == nullptr) {
        handle_->curl = curl_easy_init();
        if (handle_->curl == nullptr) {
            return {Resultado::Fora, QStringLiteral("Não foi possível preparar o envio de e-mail")};
        }
    }
    CURL* curl = handle_->curl;
    const QByteArray url = (settings_.tls == SmtpSettings::Tls::Smtps ? QByteArray("smtps://")
                                                                      : QByteArray("smtp://")) +
                           settings_.host.toUtf8() + ":" + QByteArray::number(settings_.port);
    const QByteArray from = "<" + mensagem.de.toUtf8() + ">";
    const QByteArray to = "<" + mensagem.para.toUtf8() + ">";
    const QByteArray user = settings_.user.toUtf8();
    const QByteArray password = settings_.password.toUtf8();
    const QByteArray ca = QFile::encodeName(settings_.caFile);
    // Must outlive curl_easy_perform, as libcurl keeps only a pointer to it; the same goes for
    // recipients and error.
    Upload upload{mensagemMime(mensagem), 0};
    curl_slist* recipients = curl_slist_append(nullptr, to.constData());
    char error[CURL_ERROR_SIZE] = {0};

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // CURLUSESSL_ALL makes the sending fail when the server offers no TLS, instead of going on in
    // the clear. The casts matter: curl_easy_setopt is variadic and reads these arguments as long.
    curl_easy_setopt(curl, CURLOPT_USE_SSL,
                     settings_.tls == SmtpSettings::Tls::Nenhum ? long(CURLUSESSL_NONE)
                                                                : long(CURLUSESSL_ALL));
    if (!ca.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca.constData());
    }
    if (!user.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(upload.bytes.size()));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(settings_.timeoutSeconds));
    // The whole sending gets twice the time of the connection: by default 30 s to connect and 60 s
    // in all.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(settings_.timeoutSeconds) * 2);
    // Keeps libcurl from using signals for its timeouts, which would touch the whole process and
    // its other threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    const CURLcode code = curl_easy_perform(curl);
    long answer = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer);
    // The handle can outlive this call, so it must let go of the list and of the local buffer
    // before they are gone.
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, nullptr);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_slist_free_all(recipients);
    if (code == CURLE_OK) {
        return {Resultado::Aceita, QString()};
    }
    // error stays empty when libcurl has no detail to give; the general text for the code is used
    // then.
    const QString why =
        QString::fromUtf8(error[0] != 0 ? error : curl_easy_strerror(code)).trimmed();
    // A refusal the server answered to this message (its recipient, its
    // sender or its text) ends this message only; anything else (no server,
    // no TLS, a refused login, a dropped link) ends the run's e-mail.
    if (code != CURLE_LOGIN_DENIED && answer >= 400 && answer < 600) {
        // A 550 to the recipient ends here with the handle kept for the next message. A login
        // refused with 535 goes on below, though its number is in the range too.
        return {Resultado::Recusada,
                QStringLiteral("O servidor de e-mail %1 recusou a mensagem para %2: %3")
                    .arg(settings_.name(), mensagem.para, why)};
    }
    // The connection is of no more use; the next message opens another.
    curl_easy_cleanup(curl);
    // Null makes the next enviar open a new handle and keeps ~Handle from freeing this one twice.
    handle_->curl = nullptr;
    if (code == CURLE_LOGIN_DENIED) {
        return {Resultado::Fora,
                QStringLiteral("O servidor de e-mail %1 recusou o usuário %2 e sua senha: %3")
                    .arg(settings_.name(), settings_.user, why)};
    }
    return {Resultado::Fora,
            QStringLiteral("Não foi possível enviar pelo servidor de e-mail %1: %2")
                .arg(settings_.name(), why)};
}

} // namespace folio::server
