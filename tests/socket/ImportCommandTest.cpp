// "ClientFolio --import": a library's spreadsheet brought in without a window
// through the real socket server and an on-demand ServerFolio, logged in as
// a librarian of the collection, as a site's move runs it.
#include "tests/socket/RemoteDesk.h"
#include "tests/support/Printers.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestUser.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using folio::test::RemoteDesk;
using folio::test::TestDatabase;

namespace {

struct ImportRun {
    int status = -1;
    QString out;
    QString err;
};

ImportRun runImport(const RemoteDesk& desk, const QStringList& arguments) {
    QProcessEnvironment environment = desk.environment();
    QTemporaryDir folder;
    if (const folio::test::TestUser* user = desk.user()) {
        user->logInThrough(environment, folder.path());
    }
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(QLatin1String(name));
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(FOLIO_CLIENT_PROGRAM), arguments);
    ImportRun run;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

} // namespace

TEST(ImportCommandTest, AFileIsStoredWholeOrNotAndOnceOnly) {
    TestDatabase database;
    database.exec(QStringLiteral("INSERT INTO EDITORA VALUES (1, 'GARNIER')"));
    database.exec(QStringLiteral("SET GENERATOR GEN_IDEDITORA TO 1"));
    RemoteDesk desk{database.name(), QStringLiteral("ACERVO")};
    desk.registerServer();
    desk.startSocketServer();
    QTemporaryDir folder;
    const QString csv = folder.filePath(QStringLiteral("acervo.csv"));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("titulo;autor;isbn;editora;exemplares\n"
               "Iracema;Alencar, José de;;Garnier;2\n"
               ";;;Garnier;1\n"
               "Senhora;Alencar, José de;85-359-0277-5;Garnier;1\n");
    file.close();

    ImportRun run = runImport(desk, {QStringLiteral("--import"), csv});
    EXPECT_EQ(run.status, 1) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("linha 3: falta o título\nnada foi gravado: corrija as "
                                      "linhas acima, ou use --parcial para gravar as outras\n"));
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM LIVRO")), folio::Variant(0));

    run = runImport(desk, {QStringLiteral("--import"), csv, QStringLiteral("--parcial")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.endsWith(QStringLiteral("2 livros e 3 exemplares gravados (0 editoras "
                                                "novas), de 3 linhas em UTF-8\n")))
        << run.out.toStdString();
    EXPECT_EQ(
        database.rows(QStringLiteral("SELECT LIVRO, AUTOR, ISBN, QUANTIDADE FROM LIVRO ORDER "
                                     "BY LIVRO")),
        (QList<folio::VariantList>{{QStringLiteral("IRACEMA"), QStringLiteral("ALENCAR, JOSÉ DE"),
                                    folio::Variant::null(), 2},
                                   {QStringLiteral("SENHORA"), QStringLiteral("ALENCAR, JOSÉ DE"),
                                    QStringLiteral("9788535902778"), 1}}));

    // Again: nothing twice.
    run = runImport(desk, {QStringLiteral("--import"), csv, QStringLiteral("--parcial")});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.contains(QStringLiteral("linha 2: ignorada, já está no catálogo: livro")))
        << run.out.toStdString();
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM LIVRO_ITEM")),
              folio::Variant(3));

    EXPECT_EQ(runImport(desk, {QStringLiteral("--import"), csv, QStringLiteral("--tudo")}).status,
              2);
    run =
        runImport(desk, {QStringLiteral("--import"), folder.filePath(QStringLiteral("nada.csv"))});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("não foi possível ler"))) << run.err.toStdString();
}
