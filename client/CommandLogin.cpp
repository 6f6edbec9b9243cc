/*
 * Answers a login request from two environment variables or, failing that, from the terminal.
 * commandLogin builds the function that Entrada calls with the last error text; it picks the
 * source and returns user and password together, or throws. logInOnOpen ties an Entrada to the
 * connection, so that each opening runs the login.
 */
#include "client/CommandLogin.h"

#include "client/untDMPrincipal.h"

#include "platform/variant/Error.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace folio::client {

namespace {

// Any group or other permission bit refuses the file: 0640 & 077 leaves 040, while 0600 and 0400
// leave 0. The file must also belong to the user running the command.
QString passwordFromFile(const QString& path) {
    struct stat info {};
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        throw Error(QStringLiteral("FOLIO_PASSWORD_FILE: %1 não é um arquivo").arg(path));
    }
    if ((info.st_mode & 077) != 0 || info.st_uid != ::getuid()) {
        throw Error(QStringLiteral("FOLIO_PASSWORD_FILE: %1 pode ser lido por outros; ele deve "
                                   "ser só seu, com modo 0600 (chmod 600)")
                        .arg(path));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Error(QStringLiteral("FOLIO_PASSWORD_FILE: não foi possível ler %1: %2")
                        .arg(path, file.errorString()));
    }
    QString line = QString::fromUtf8(file.readLine());
    // readLine keeps the line end, which would otherwise count as part of the password. Spaces are
    // kept, and an empty file gives an empty password.
    while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r'))) {
        line.chop(1);
    }
    return line;
}

// Prompts go to stderr, which keeps them out of redirected output. At end of input the answer is
// empty.
QString askOnTerminal(const char* prompt, bool echo) {
    std::cerr << prompt << std::flush;
    termios saved{};
    const bool hide = !echo && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (hide) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (hide) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // The Enter typed was not echoed either, so the line is ended here.
        std::cerr << '\n';
    }
    return QString::fromStdString(line);
}

} // namespace

Entrada::Pedir commandLogin() {
    return [](const QString& erro) -> std::optional<Entrada::Dados> {
        if (!erro.isEmpty() && erro != Entrada::NovaEntrada()) {
            // One try: what was refused would be refused again. A lost link
            // reads the password again from where it was given.
            throw Error(erro);
        }
        const QString user = qEnvironmentVariable("FOLIO_USER");
        if (!user.isEmpty()) {
            const QString file = qEnvironmentVariable("FOLIO_PASSWORD_FILE");
            if (file.isEmpty()) {
                throw Error(
                    QStringLiteral("FOLIO_USER está definido, mas falta FOLIO_PASSWORD_FILE, "
                                   "o arquivo com a senha"));
            }
            return Entrada::Dados{user, passwordFromFile(file)};
        }
        // Piped input is not taken for an answer: without a terminal the login fails with
        // instructions.
        if (::isatty(STDIN_FILENO) != 0) {
            Entrada::Dados dados;
            dados.usuario = askOnTerminal("Usuário : ", true);
            dados.senha = askOnTerminal("Senha : ", false);
            return dados;
        }
        throw Error(QStringLiteral("O servidor pede usuário e senha: defina FOLIO_USER e "
                                   "FOLIO_PASSWORD_FILE (um arquivo só seu, modo 0600, com a "
                                   "senha na primeira linha)"));
    };
}

// Keeps a reference: entrada must outlive the openings of this connection.
void logInOnOpen(TDMPrincipal& principal, Entrada& entrada) {
    principal.sckConexaoServer.onOpened = [&entrada](socket::SocketConnection& connection) {
        entrada.opened(connection);
    };
}

} // namespace folio::client
