// folio-opac: the library's catalogue on the web for its readers.

#include "opac/OpacServer.h"
#include "platform/variant/Error.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

using folio::Error;
using folio::opac::OpacServer;

namespace {

// The first line of a file only its owner may read.
QString senhaDoArquivo(const QString& path) {
    QFileInfo info(path);
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // One group or other bit is enough to refuse the file: mode 640 leaves ReadGroup set and
    // throws, while 600 leaves nothing after the mask. The owner's own bits are not looked at; a
    // file the owner cannot read fails at open() below.
    if (!info.exists() || (info.permissions() & others) != 0) {
        throw Error(QStringLiteral("O arquivo de senha %1 não existe ou outros usuários podem "
                                   "lê-lo (use chmod 600)")
                        .arg(path));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Error(QStringLiteral("Não foi possível ler o arquivo de senha %1").arg(path));
    }
    // readLine() keeps the line's end, so trimmed() is needed to drop it. It also drops blanks at
    // both ends, so a password cannot begin or end with one.
    return QString::fromUtf8(file.readLine()).trimmed();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("folio-opac"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "O catálogo da biblioteca na web para os leitores: pesquisa, exemplares, e, com o "
        "cartão e o PIN, empréstimos, renovações e reservas. Chega à biblioteca pelo "
        "folio-socket-server (FOLIO_SOCKET_PORT) como um balcão, entrando como o usuário "
        "FOLIO_OPAC_USER com a senha da primeira linha de FOLIO_OPAC_PASSWORD_FILE (modo "
        "600), de papel LEITOR_WEB."));
    parser.addHelpOption();
    QCommandLineOption endereco(QStringList{QStringLiteral("endereco")},
                                QStringLiteral("Endereço em que ouve (127.0.0.1)."),
                                QStringLiteral("ip"), QStringLiteral("127.0.0.1"));
    QCommandLineOption porta(QStringList{QStringLiteral("porta")},
                             QStringLiteral("Porta em que ouve (8080; 0: uma livre, dita na "
                                            "saída)."),
                             QStringLiteral("n"), QStringLiteral("8080"));
    QCommandLineOption ligacoes(QStringList{QStringLiteral("ligacoes")},
                                QStringLiteral("Ligações ao servidor de aplicação (8)."),
                                QStringLiteral("n"), QStringLiteral("8"));
    QCommandLineOption seguros(QStringList{QStringLiteral("cookies-seguros")},
                               QStringLiteral("Cookies só por HTTPS (atrás de um proxy TLS)."));
    QCommandLineOption certificado(QStringList{QStringLiteral("certificado")},
                                   QStringLiteral("Certificado PEM: serve HTTPS ele mesmo."),
                                   QStringLiteral("arquivo"));
    QCommandLineOption chave(QStringList{QStringLiteral("chave")},
                             QStringLiteral("Chave privada PEM (RSA) do certificado."),
                             QStringLiteral("arquivo"));
    parser.addOptions({endereco, porta, ligacoes, seguros, certificado, chave});
    // Must come after addOptions(). For --help or an unknown option process() ends the program
    // itself, so neither case reaches the catch below.
    parser.process(app);

    try {
        OpacServer::Settings settings;
        if (!settings.endereco.setAddress(parser.value(endereco))) {
            throw Error(QStringLiteral("Endereço inválido: %1").arg(parser.value(endereco)));
        }
        bool ok = false;
        // toUInt() clears ok for empty, negative or non-numeric text. The upper bound has to be
        // checked before the cast to quint16, which would wrap: 65536 would become 0 and quietly
        // ask for a free port.
        const uint port = parser.value(porta).toUInt(&ok);
        if (!ok || port > 65535) {
            throw Error(QStringLiteral("Porta inválida: %1").arg(parser.value(porta)));
        }
        settings.porta = quint16(port);
        // toInt() sets ok afresh, so the result of the port's parse does not leak into this check.
        // 1 and 64 are accepted, 0 and 65 refused.
        settings.links.links = parser.value(ligacoes).toInt(&ok);
        if (!ok || settings.links.links < 1 || settings.links.links > 64) {
            throw Error(QStringLiteral("Ligações: de 1 a 64"));
        }
        settings.cookiesSeguros = parser.isSet(seguros);
        settings.certificado = parser.value(certificado);
        settings.chave = parser.value(chave);
        // The comparison differs only when exactly one of the two is given; both or neither pass.
        if (settings.certificado.isEmpty() != settings.chave.isEmpty()) {
            throw Error(QStringLiteral("--certificado e --chave vão juntos"));
        }
        settings.links.usuario = qEnvironmentVariable("FOLIO_OPAC_USER");
        const QString arquivo = qEnvironmentVariable("FOLIO_OPAC_PASSWORD_FILE");
        // An unset variable and an empty one read the same here. Without a user the password file
        // is neither required nor opened, even when its variable is set.
        if (!settings.links.usuario.isEmpty()) {
            if (arquivo.isEmpty()) {
                throw Error(QStringLiteral("FOLIO_OPAC_USER pede FOLIO_OPAC_PASSWORD_FILE"));
            }
            settings.links.senha = senhaDoArquivo(arquivo);
        }
        // Declared after app and inside the try, the server outlives the event loop and is
        // destroyed before app.
        OpacServer server(settings);
        const quint16 ouvindo = server.ouvir();
        // Prints the port that ouvir() answered, not settings.porta, which is still 0 when a free
        // port was asked for.
        std::printf("folio-opac ouvindo em %s:%u\n",
                    settings.endereco.toString().toUtf8().constData(), unsigned(ouvindo));
        // Output to a pipe or a file is buffered and exec() blocks, so without the flush a program
        // waiting for the port would not see the line.
        std::fflush(stdout);
        return app.exec();
    } catch (const Error& error) {
        // Every folio::Error thrown in the try, from a bad option to the password file, ends here
        // as one line on stderr and exit code 1.
        std::fprintf(stderr, "folio-opac: %s\n", error.message().toUtf8().constData());
        return 1;
    }
}
