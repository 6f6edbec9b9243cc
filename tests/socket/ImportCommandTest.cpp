// "ClientFolio --import": a library's spreadsheet brought in without a window
// through the real socket server and an on-demand ServerFolio, logged in as
// a librarian of the collection, as a site's move runs it.
#include "client/CatalogueFetch.h"
#include "client/CatalogueImport.h"
#include "tests/socket/ClientCommand.h"
#include "tests/socket/RemoteDesk.h"
#include "tests/support/Printers.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestUser.h"
#include "tests/support/ZebraServer.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using folio::test::RemoteDesk;
using folio::test::TestDatabase;

namespace {

using ImportRun = folio::test::ClientOutcome;
using folio::test::runClientCommand;

} // namespace

// The stages share one database and one desk, and each builds on what the last one left: the
// refused import must store nothing, the partial one supplies the two books, and the repeat, the
// exports and the re-imports all count against those. Moving a stage changes the numbers expected
// after it.
TEST(ImportCommandTest, AFileIsStoredWholeOrNotAndOnceOnly) {
    TestDatabase database;
    database.exec(QStringLiteral("INSERT INTO EDITORA VALUES (1, 'GARNIER')"));
    // The publisher above was inserted with a fixed key of 1, so the generator is moved to 1 as
    // well; the next key drawn from it is then 2 and cannot collide.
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

    ImportRun run = runClientCommand(desk, {QStringLiteral("--import"), csv});
    EXPECT_EQ(run.status, 1) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("linha 3: falta o título\nnada foi gravado: corrija os "
                                      "problemas acima, ou use --parcial para gravar o resto\n"));
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM LIVRO")), folio::Variant(0));

    run = runClientCommand(desk, {QStringLiteral("--import"), csv, QStringLiteral("--parcial")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    // The 3 copies are 2 of Iracema and 1 of Senhora, while the 3 lines include the one left out.
    // No publisher is new because Garnier in the file matches the stored GARNIER. Only the end of
    // the output is compared, so text printed ahead of this summary does not matter here.
    EXPECT_TRUE(run.out.endsWith(QStringLiteral("2 livros e 3 exemplares gravados (0 editoras "
                                                "novas), de 3 linhas em UTF-8\n")))
        << run.out.toStdString();
    // Text is stored in capitals and the missing ISBN as null, not as an empty string. The
    // ten-digit 85-359-0277-5 becomes thirteen digits: 978, then 853590277 without its old check
    // digit, then a new one. The weighted sum (1, 3, 1, 3...) is 142, so the digit is 8.
    EXPECT_EQ(
        database.rows(QStringLiteral("SELECT LIVRO, AUTOR, ISBN, QUANTIDADE FROM LIVRO ORDER "
                                     "BY LIVRO")),
        (QList<folio::VariantList>{{QStringLiteral("IRACEMA"), QStringLiteral("ALENCAR, JOSÉ DE"),
                                    folio::Variant::null(), 2},
                                   {QStringLiteral("SENHORA"), QStringLiteral("ALENCAR, JOSÉ DE"),
                                    QStringLiteral("9788535902778"), 1}}));

    // Again: nothing twice.
    run = runClientCommand(desk, {QStringLiteral("--import"), csv, QStringLiteral("--parcial")});
    // With every row either already stored or without a title, nothing is written, and that gives
    // status 1 even with --parcial.
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.contains(QStringLiteral("linha 2: ignorado, já está no catálogo: livro")))
        << run.out.toStdString();
    // Still 2 + 1: a row skipped as a duplicate does not add its copies to the book already there.
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM LIVRO_ITEM")),
              folio::Variant(3));

    // Taken out as CSV and as MARCXML, and read back as --import reads them.
    database.exec(QStringLiteral("UPDATE LIVRO SET ASSUNTO = '-ROMANCE; INDIANISMO', ANO = 1865, "
                                 "CLASSIFICACAO = '869.3 A368I' WHERE LIVRO = 'IRACEMA'"));
    const QString csvOut = folder.filePath(QStringLiteral("saida.csv"));
    const QString xmlOut = folder.filePath(QStringLiteral("saida.xml"));
    // The two commands differ only in the file name, so its ending decides between CSV and
    // MARCXML.
    for (const QString& target : {csvOut, xmlOut}) {
        run = runClientCommand(desk, {QStringLiteral("--export"), target});
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_EQ(run.out, QStringLiteral("2 livros gravados em %1\n").arg(target));
        EXPECT_EQ(QFile::permissions(target) & (QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ReadOther | QFileDevice::WriteOther),
                  QFileDevice::Permissions())
            << "the catalogue is readable by its owner only";
    }
    QFile exported(csvOut);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    // The subject set above begins with a dash and contains the field separator, so it comes back
    // whole only if writer and reader agree on how to protect both.
    const QList<folio::schema::ImportLine> lines =
        folio::client::bookLines(folio::client::readCsv(exported.readAll()));
    // An assertion that stops the test, since the checks below index both entries; the same holds
    // for the records read from MARCXML.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].title, QStringLiteral("IRACEMA"));
    EXPECT_EQ(lines[0].subject, QStringLiteral("-ROMANCE; INDIANISMO")) << "its mark is dropped";
    EXPECT_EQ(lines[0].year, QStringLiteral("1865"));
    EXPECT_EQ(lines[0].callNumber, QStringLiteral("869.3 A368I"));
    EXPECT_EQ(lines[0].copies, QStringLiteral("2"));
    EXPECT_EQ(lines[1].isbn, QStringLiteral("9788535902778"));
    QFile marcOut(xmlOut);
    ASSERT_TRUE(marcOut.open(QIODevice::ReadOnly));
    const QList<folio::client::CatalogueRecord> records =
        folio::client::readMarcFile(marcOut.readAll(), false, nullptr);
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].title, QStringLiteral("IRACEMA"));
    EXPECT_EQ(records[0].author, QStringLiteral("ALENCAR, JOSÉ DE"));
    EXPECT_EQ(records[0].publisher, QStringLiteral("GARNIER"));
    EXPECT_EQ(records[0].year, 1865);
    EXPECT_EQ(records[0].subject, QStringLiteral("-ROMANCE; INDIANISMO"));
    EXPECT_EQ(records[0].callNumber, QStringLiteral("869.3 A368I"));
    EXPECT_EQ(records[1].isbn, QStringLiteral("9788535902778"));
    // Imported again, either adds nothing.
    EXPECT_EQ(runClientCommand(desk, {QStringLiteral("--import"), csvOut}).status, 1);
    // Neither run has --parcial, so status 1 alone could have several causes; the count of books
    // that follows shows that nothing was added.
    EXPECT_EQ(runClientCommand(desk, {QStringLiteral("--import"), xmlOut}).status, 1);
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM LIVRO")), folio::Variant(2));

    // An unknown option gives status 2, apart from the 1 of an import that stores nothing or a
    // file that cannot be read.
    EXPECT_EQ(
        runClientCommand(desk, {QStringLiteral("--import"), csv, QStringLiteral("--tudo")}).status,
        2);
    run = runClientCommand(
        desk, {QStringLiteral("--import"), folder.filePath(QStringLiteral("nada.csv"))});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("não foi possível ler"))) << run.err.toStdString();
}

// A MARC 21 file of 1,000 records (ISO 2709, made from MARCXML by
// yaz-marcdump): every record a book with one copy, read back; again, nothing.
TEST(ImportCommandTest, AMarcFileOfAThousandRecords) {
    TestDatabase database;
    // Only one of the two publishers used by the records exists beforehand, so the import has
    // exactly one to create, Caminho.
    database.exec(QStringLiteral("INSERT INTO EDITORA VALUES (1, 'COMPANHIA DAS LETRAS')"));
    database.exec(QStringLiteral("SET GENERATOR GEN_IDEDITORA TO 1"));
    RemoteDesk desk{database.name(), QStringLiteral("ACERVO")};
    desk.registerServer();
    desk.startSocketServer();
    QTemporaryDir folder;
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<collection "
                                 "xmlns=\"http://www.loc.gov/MARC21/slim\">");
    // The number in the title keeps the records from being duplicates of one another. Odd ones get
    // Companhia das Letras and even ones Caminho, with years from 1950 to 2019. The punctuation
    // closing the subfields is part of the test, as it must not reach the stored values.
    for (int i = 1; i <= 1000; ++i) {
        xml += folio::test::ZebraServer::marc21(
            {{QStringLiteral("001"), QString::number(i)},
             {QStringLiteral("100"), QStringLiteral("1 $aSaramago, José,")},
             {QStringLiteral("245"), QStringLiteral("10$aObra %1 /$cJosé Saramago.").arg(i)},
             {QStringLiteral("260"),
              QStringLiteral("  $aSão Paulo :$b%1,$c%2.")
                  .arg(i % 2 ? QStringLiteral("Companhia das Letras") : QStringLiteral("Caminho"))
                  .arg(1950 + i % 70)},
             {QStringLiteral("650"), QStringLiteral(" 4$aRomance português.")}});
    }
    xml += QStringLiteral("</collection>\n");
    const QString source = folder.filePath(QStringLiteral("acervo.xml"));
    QFile out(source);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(xml.toUtf8());
    // Closing flushes the buffered text, so that the converter, a separate process, reads a
    // complete file.
    out.close();
    const QString marc = folder.filePath(QStringLiteral("acervo.mrc"));
    QProcess convert;
    convert.setStandardOutputFile(marc);
    convert.start(QStringLiteral("yaz-marcdump"),
                  {QStringLiteral("-i"), QStringLiteral("marcxml"), QStringLiteral("-o"),
                   QStringLiteral("marc"), source});
    // The wait also fails if the program could not be started, so a machine without yaz-marcdump
    // stops here and not at a confusing import error.
    ASSERT_TRUE(convert.waitForFinished(60000) && convert.exitCode() == 0);

    // The order matters: the converted file fills the empty catalogue, and the MARCXML source then
    // has to be recognised as the same 1000 books, across formats.
    for (const QString& file : {marc, source}) {
        SCOPED_TRACE(file.toStdString());
        const ImportRun run = runClientCommand(desk, {QStringLiteral("--import"), file});
        if (file == marc) {
            EXPECT_EQ(run.status, 0) << run.err.toStdString() << run.out.toStdString();
            EXPECT_EQ(run.out, QStringLiteral("1000 livros e 1000 exemplares gravados (1 editoras "
                                              "novas), de 1000 registros em MARC\n"));
        } else {
            // The same records in MARCXML: every one is already there.
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.out.count(QStringLiteral("ignorado, já está no catálogo")), 1000);
        }
    }
    // Record 2 is even, so it shows the publisher created by the import and the year 1950 + 2 =
    // 1952. Its title ends before the slash and the statement of responsibility, and the author
    // has lost the trailing comma.
    EXPECT_EQ(database.rows(QStringLiteral("SELECT L.LIVRO, L.AUTOR, L.ANO, L.ASSUNTO, E.EDITORA, "
                                           "L.QUANTIDADE FROM LIVRO L JOIN EDITORA E ON "
                                           "E.IDEDITORA = L.IDEDITORA WHERE L.LIVRO = 'OBRA 2'")),
              (QList<folio::VariantList>{
                  {QStringLiteral("OBRA 2"), QStringLiteral("SARAMAGO, JOSÉ"), 1952,
                   QStringLiteral("ROMANCE PORTUGUÊS"), QStringLiteral("CAMINHO"), 1}}));
    // The records give no number of copies, so each book gets one; the second run would have made
    // this 2000 had it stored anything again.
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM LIVRO_ITEM")),
              folio::Variant(1000));
}
