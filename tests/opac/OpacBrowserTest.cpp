// folio-opac end to end: the real socket server, an on-demand ServerFolio on
// the Firebird server, folio-opac logged in as a LEITOR_WEB user of its own,
// and Chromium driven through chromium-driver (browser_flows.py) with
// JavaScript on and off, plus the refusals tried by plain requests. Then the
// database is checked: what the reader did is stored, audited as theirs,
// and nothing else changed.
#include "server/LeitorWeb.h"
#include "tests/socket/RemoteDesk.h"
#include "tests/support/LoanInvariant.h"
#include "tests/support/Printers.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

using folio::test::RemoteDesk;
using folio::test::TestDatabase;

namespace {

void seed(TestDatabase& database) {
    for (auto [key, name, pin] :
         {std::tuple{1, "ANA", "1234"}, {2, "BRUNO", "5678"}, {3, "CAIO", "4321"}}) {
        database.exec(
            QStringLiteral("INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, "
                           "ESTADO, TELEFONE) VALUES (?, ?, 'R', 'B', 'C', 'SP', '11')"),
            {key, QString::fromLatin1(name)});
        database.exec(QStringLiteral("INSERT INTO LEITOR_PIN (IDPESSOA, PIN_HASH) VALUES (?, ?)"),
                      {key, folio::server::LeitorWeb::hashPin(QString::fromLatin1(pin))});
    }
    database.exec(QStringLiteral("UPDATE PARAMETROS SET MAX_RENOVACOES = 1, DIAS_RENOVACAO = 7"));
    database.exec(
        QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE, AUTOR) VALUES "
                       "(1, 1, 'DOM CASMURRO', 1, 'ASSIS, MACHADO DE')"));
    database.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE, AUTOR) "
                                 "VALUES (2, 1, 'IRACEMA', 1, 'ALENCAR, JOSÉ DE')"));
    database.exec(
        QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE, AUTOR) VALUES "
                       "(3, 1, 'MEMORIAS POSTUMAS DE BRAS CUBAS', 1, 'ASSIS, MACHADO DE')"));
    database.exec(QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (1, 1, 1, 'E', CURRENT_DATE)"));
    database.exec(QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (2, 2, 1, 'E', CURRENT_DATE)"));
    database.exec(QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (3, 3, 1, 'D', CURRENT_DATE)"));
    database.exec(QStringLiteral("INSERT INTO EMPRESTIMO VALUES (1, 1, CURRENT_DATE - 2)"));
    database.exec(QStringLiteral("INSERT INTO EMPRESTIMO VALUES (2, 2, CURRENT_DATE - 2)"));
    database.exec(QStringLiteral(
        "INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, IDLIVRO_ITEM, "
        "DATA_PREVISTA) VALUES (1, 1, 1, CURRENT_DATE + 3)"));
    database.exec(QStringLiteral(
        "INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, IDLIVRO_ITEM, "
        "DATA_PREVISTA) VALUES (2, 2, 2, CURRENT_DATE + 3)"));
}

// folio-opac logged in as desk's web user, on a port of its own; returns
// that port (0 when it did not start, with why in *why).
quint16 startOpac(RemoteDesk& desk, QProcess& opac, const QStringList& arguments, QString* why) {
    QFile password(desk.path(QStringLiteral("opac-senha")));
    if (!password.open(QIODevice::WriteOnly)) {
        *why = password.errorString();
        return 0;
    }
    password.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    password.write(desk.user()->password().toUtf8() + '\n');
    password.close();

    QProcessEnvironment environment = desk.environment();
    environment.insert(QStringLiteral("FOLIO_SOCKET_PORT"), QString::number(desk.port()));
    environment.insert(QStringLiteral("FOLIO_OPAC_USER"), desk.user()->name());
    environment.insert(QStringLiteral("FOLIO_OPAC_PASSWORD_FILE"), password.fileName());
    opac.setProcessEnvironment(environment);
    opac.setProcessChannelMode(QProcess::SeparateChannels);
    opac.start(QStringLiteral(FOLIO_OPAC_PROGRAM),
               QStringList{QStringLiteral("--porta"), QStringLiteral("0")} + arguments);
    if (!opac.waitForStarted() || !opac.waitForReadyRead(20000)) {
        *why = QString::fromUtf8(opac.readAllStandardError());
        return 0;
    }
    const QString banner = QString::fromUtf8(opac.readLine()).trimmed();
    const QRegularExpressionMatch port =
        QRegularExpression(QStringLiteral(":(\\d+)$")).match(banner);
    if (!port.hasMatch()) {
        *why = banner;
        return 0;
    }
    return port.captured(1).toUShort();
}

// One plain HTTP/1.1 GET on a connection of its own: the status line's code
// (0 when the connection failed or closed before it).
int statusOf(quint16 port, const QByteArray& path) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return 0;
    }
    timeval timeout{60, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int status = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const QByteArray request =
            "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        if (::send(fd, request.constData(), request.size(), MSG_NOSIGNAL) == request.size()) {
            QByteArray answer;
            char buffer[4096];
            ssize_t got = 0;
            while (!answer.contains("\r\n") && (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
                answer.append(buffer, got);
            }
            // "HTTP/1.1 200 OK"
            status = answer.startsWith("HTTP/1.") ? answer.mid(9, 3).toInt() : 0;
        }
    }
    ::close(fd);
    return status;
}

} // namespace

TEST(OpacBrowserTest, ReadersSearchLogInRenewAndHoldInChromiumWithAndWithoutJavaScript) {
    TestDatabase database;
    seed(database);
    RemoteDesk desk{database.name(), QStringLiteral("LEITOR_WEB")};
    desk.registerServer();
    desk.startSocketServer();
    ASSERT_NE(desk.user(), nullptr) << "the web's user needs the Firebird server";

    QProcess opac;
    QString why;
    const quint16 opacPort =
        startOpac(desk, opac, {QStringLiteral("--ligacoes"), QStringLiteral("2")}, &why);
    ASSERT_NE(opacPort, 0) << why.toStdString();

    const QString output = QStringLiteral(FOLIO_TEST_OUTPUT) + QStringLiteral("/opac");
    QDir(output).removeRecursively();
    QProcess browser;
    browser.setProcessChannelMode(QProcess::MergedChannels);
    // Debian's own Python, with its python3-selenium.
    browser.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral(FOLIO_OPAC_FLOWS),
                   QStringLiteral("http://127.0.0.1:%1").arg(opacPort), output});
    ASSERT_TRUE(browser.waitForFinished(240000));
    const QString log = QString::fromUtf8(browser.readAll());
    EXPECT_EQ(browser.exitCode(), 0) << log.toStdString();
    EXPECT_GE(QDir(output).entryList({QStringLiteral("*.png")}).size(), 20);

    opac.terminate();
    opac.waitForFinished(10000);
    // Nothing of the PINs on folio-opac's output.
    const QString said = QString::fromUtf8(opac.readAll() + opac.readAllStandardError());
    for (const char* pin : {"1234", "9999", "4321", "0000"}) {
        EXPECT_FALSE(said.contains(QLatin1String(pin))) << said.toStdString();
    }

    // ANA's line renewed once from its due date (the second was refused),
    // BRUNO's untouched.
    EXPECT_EQ(database.rows(QStringLiteral("SELECT IDEMPRESTIMO_ITEM, RENOVACOES, "
                                           "DATA_PREVISTA - CURRENT_DATE FROM EMPRESTIMO_ITEM "
                                           "ORDER BY 1")),
              (QList<folio::VariantList>{{1, 1, 10}, {2, 0, 3}}));
    // Two holds of IRACEMA placed and cancelled, none on MEMORIAS.
    EXPECT_EQ(
        database.rows(QStringLiteral("SELECT IDLIVRO, IDPESSOA, SITUACAO FROM RESERVA "
                                     "ORDER BY IDRESERVA")),
        (QList<folio::VariantList>{{2, 1, QStringLiteral("C")}, {2, 1, QStringLiteral("C")}}));
    // Audited as the reader's.
    EXPECT_EQ(
        database.rows(QStringLiteral("SELECT DISTINCT TRIM(USUARIO), TRIM(PAPEL) FROM "
                                     "FOLIO_AUDITORIA WHERE ACAO = 'RENOVACAO'")),
        (QList<folio::VariantList>{{QStringLiteral("web 000001"), QStringLiteral("LEITOR_WEB")}}));
    // CAIO's card held after five wrong PINs.
    EXPECT_EQ(database.rows(QStringLiteral("SELECT TENTATIVAS, IIF(BLOQUEADO_ATE > "
                                           "CURRENT_TIMESTAMP, 1, 0) FROM LEITOR_PIN WHERE "
                                           "IDPESSOA = 3")),
              (QList<folio::VariantList>{{5, 1}}));
    EXPECT_EQ(folio::test::loanInvariantBreaches(database), QStringList());
}

// Sixty-four readers at once, each on a connection of their own, searching
// and opening a title through folio-opac: with its default pool of links and
// with the largest (64, as many as the socket server lets one address hold),
// every one is answered with its page, none refused, cut or left waiting.
TEST(OpacBrowserTest, SixtyFourReadersAtOnceAreAllAnswered) {
    TestDatabase database;
    seed(database);
    RemoteDesk desk{database.name(), QStringLiteral("LEITOR_WEB")};
    desk.registerServer();
    desk.startSocketServer();
    ASSERT_NE(desk.user(), nullptr) << "the web's user needs the Firebird server";
    for (const QStringList& arguments :
         {QStringList{}, QStringList{QStringLiteral("--ligacoes"), QStringLiteral("64")}}) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        QProcess opac;
        QString why;
        const quint16 port = startOpac(desk, opac, arguments, &why);
        ASSERT_NE(port, 0) << why.toStdString();

        constexpr int Readers = 64;
        std::mutex mutex;
        std::map<int, int> statuses; // status -> how many
        std::atomic<int> ready = 0;
        std::vector<std::thread> readers;
        for (int i = 0; i < Readers; ++i) {
            readers.emplace_back([&, i] {
                ++ready;
                while (ready.load() < Readers) {
                    std::this_thread::yield();
                }
                const QByteArray path =
                    i % 2 == 0 ? QByteArray("/?campo=2&q=ASSIS")
                               : QByteArray("/livro?id=") + QByteArray::number(1 + i % 3);
                const int first = statusOf(port, path);
                const int second = statusOf(port, "/?q=IRACEMA");
                std::lock_guard lock(mutex);
                ++statuses[first];
                ++statuses[second];
            });
        }
        for (std::thread& reader : readers) {
            reader.join();
        }
        opac.terminate();
        opac.waitForFinished(10000);
        EXPECT_EQ(statuses, (std::map<int, int>{{200, 2 * Readers}}))
            << QString::fromUtf8(opac.readAllStandardError()).toStdString();
    }
}
