// An existing catalogue brought in: the CSV read as a library's spreadsheet
// writes it, and the server's import of its lines (dspImportacao) against a
// real database: each line's problem, all or nothing, a second import that
// adds nothing, the books and copies read back.
#include "client/CatalogueImport.h"
#include "platform/variant/Error.h"
#include "schema/Contract.h"
#include "server/LinkContext.h"
#include "server/untRDMPrincipal.h"
#include "server/untServidor.h"
#include "tests/support/ModuleClient.h"
#include "tests/support/Printers.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

using namespace folio;
using folio::client::bookLines;
using folio::client::readCsv;
using folio::schema::ImportAnswer;
using folio::schema::ImportLine;
using folio::schema::ImportNote;
using folio::schema::ImportRequest;
using folio::test::TestDatabase;

namespace folio::schema {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// ImportNote. With it, a failed comparison of note lists shows the line number and the text
// instead of raw bytes.
void PrintTo(const ImportNote& note, std::ostream* out) {
    *out << note.number << ": " << note.text.toStdString();
}
} // namespace folio::schema

TEST(ImportCsv, ReadsWhatSpreadsheetsWrite) {
    // UTF-8 with its byte order mark, ";", quotes holding a separator, a
    // quote and a line break; the header in any case, with or without accents.
    const QByteArray utf8 =
        "\xEF\xBB\xBF"
        "T\xC3\x8DTULO;Autor;ISBN;Editora;Ano;Assunto;CLASSIFICA\xC3\x87\xC3\x83O;"
        "Exemplares;Notas\r\n"
        "Mem\xC3\xB3rias p\xC3\xB3stumas;\"ASSIS; MACHADO DE\";85-359-0277-5;"
        "Garnier;1881;\"Romance \"\"realista\"\"\";869.3;2;x\r\n"
        "\r\n"
        "\"Dom\nCasmurro\";;;Garnier;;;;;\r\n";
    const client::CsvFile file = readCsv(utf8);
    EXPECT_EQ(file.encoding, QStringLiteral("UTF-8"));
    EXPECT_EQ(file.separator, QLatin1Char(';'));
    const QList<ImportLine> lines = bookLines(file);
    // An assertion that stops the test, because the checks below index the list and a shorter one
    // would be read past its end.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].number, 2);
    EXPECT_EQ(lines[0].title, QStringLiteral("Memórias póstumas"));
    EXPECT_EQ(lines[0].author, QStringLiteral("ASSIS; MACHADO DE"));
    EXPECT_EQ(lines[0].isbn, QStringLiteral("85-359-0277-5"));
    // Inside a quoted field a doubled quote stands for one. The three quotes that end the field
    // are therefore one such pair and then the closing quote.
    EXPECT_EQ(lines[0].subject, QStringLiteral("Romance \"realista\""));
    EXPECT_EQ(lines[0].callNumber, QStringLiteral("869.3"));
    EXPECT_EQ(lines[0].copies, QStringLiteral("2"));
    EXPECT_EQ(lines[1].number, 4) << "the blank line is no row, and is counted";
    EXPECT_EQ(lines[1].title, QStringLiteral("Dom\nCasmurro"));

    // Windows-1252 and ",": "Ç" is 0xC7, the dash 0x96, the euro 0x80.
    const QByteArray cp1252 = "titulo,autor,editora,exemplares\n"
                              "A CONFISS\xC3O \x96 \x80 1,\"LIMA, ANA\",\xC1TICA,3\n";
    const client::CsvFile windows = readCsv(cp1252);
    // There is no byte order mark here, and 0xC3 followed by a plain "O" cannot be UTF-8. The dash
    // and the euro tell Windows-1252 from Latin-1, where 0x96 and 0x80 are control characters.
    EXPECT_EQ(windows.encoding, QStringLiteral("Windows-1252"));
    EXPECT_EQ(windows.separator, QLatin1Char(','));
    const QList<ImportLine> read = bookLines(windows);
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0].title, QString::fromUtf8("A CONFISSÃO – € 1"));
    EXPECT_EQ(read[0].author, QStringLiteral("LIMA, ANA"));
    EXPECT_EQ(read[0].publisher, QStringLiteral("ÁTICA"));

    struct Refused {
        QByteArray csv;
        QString message;
    };
    // The second header shows that names are compared without case or accents: "titulo" and
    // "Título" are one column, and the message quotes the later spelling as the file has it.
    const QList<Refused> refused = {
        {"autor;isbn\nX;Y\n", QStringLiteral("O cabeçalho não nomeia a coluna do título "
                                             "(\"título\"): a primeira linha nomeia as colunas")},
        {"titulo;Título\nX;Y\n", QStringLiteral("A coluna \"Título\" aparece duas vezes no "
                                                "cabeçalho")},
        {"", QStringLiteral("O arquivo está vazio: a primeira linha nomeia as colunas (título, "
                            "autor, ISBN, editora, ano, assunto, classificação, exemplares)")},
    };
    for (const Refused& r : refused) {
        try {
            bookLines(readCsv(r.csv));
            // Reached when neither call throws; without it, a file wrongly accepted would pass
            // unnoticed. An exception of another type leaves the loop and fails the test.
            ADD_FAILURE() << r.csv.toStdString();
        } catch (const Error& error) {
            EXPECT_EQ(error.message(), r.message);
        }
    }
}

namespace {

class ImportTest : public ::testing::Test {
protected:
    // The order of these members matters: each is built from the one above it, and they are
    // destroyed in reverse. Moving one up would hand it an object not yet constructed.
    TestDatabase database;
    server::TfrmServidor window{database.settings()};
    server::LinkContext link{window};
    server::TRDMPrincipal module{link};
    test::ModuleClient client{module};

    // Rows are inserted with the fixed key 1, so the generators are moved to 1 as well; the next
    // key drawn is then 2 and cannot collide. The book has quantity 0 and no copies, which is why
    // LIVRO_ITEM counts start from 0.
    void SetUp() override {
        database.exec(QStringLiteral("INSERT INTO EDITORA VALUES (1, 'Ática')"));
        database.exec(QStringLiteral("SET GENERATOR GEN_IDEDITORA TO 1"));
        database.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE, "
                                     "ISBN) VALUES (1, 1, 'DOM CASMURRO', 0, '9788535902778')"));
        database.exec(QStringLiteral("SET GENERATOR GEN_IDLIVRO TO 1"));
    }

    // Sends the lines through the same encoded request and answer a client would exchange, so the
    // contract's writing and reading are tested together with the import. The defaults are the
    // strictest store: one problem line keeps every line out.
    ImportAnswer import(const QList<ImportLine>& lines, bool store = true,
                        bool allOrNothing = true) {
        ImportRequest request;
        request.store = store;
        request.allOrNothing = allOrNothing;
        request.lines = lines;
        return schema::readImportAnswer(module.AS_DataRequest(
            QString::fromLatin1(schema::dspImportacao), schema::makeImportRequest(request)));
    }

    // The table name is pasted into the SQL, since an identifier cannot be bound as a parameter;
    // pass literals here.
    Variant count(const char* table) {
        return database.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)));
    }
};

// The defaults make a line that passes: one copy, and a publisher that matches the stored "Ática"
// despite its case, so no new publisher is added. Pass an empty QString as publisher to get a line
// that lacks one.
ImportLine line(int number, const QString& title, const QString& isbn = QString(),
                const QString& copies = QStringLiteral("1"),
                const QString& publisher = QStringLiteral("ática")) {
    ImportLine line;
    line.number = number;
    line.title = title;
    line.isbn = isbn;
    line.copies = copies;
    line.publisher = publisher;
    return line;
}

} // namespace

TEST_F(ImportTest, EachLinesProblemIsNamedAndAllOrNothingStoresNothing) {
    ImportLine longAuthor = line(10, QStringLiteral("B"));
    // One character over the limit of 200, so the test fails if the bound moves by one.
    longAuthor.author = QString(201, QLatin1Char('A'));
    ImportLine badYear = line(11, QStringLiteral("C"));
    badYear.year = QStringLiteral("19x5");
    const QList<ImportLine> lines = {
        line(2, QStringLiteral("o cortiço"), QStringLiteral("978-85-7164-520-2"),
             QStringLiteral("3"), QStringLiteral("Editora Nova")),
        line(3, QStringLiteral("  ")),
        line(4, QStringLiteral("iracema"), QStringLiteral("978-85-359-0277-9")),
        line(5, QStringLiteral("a emoção 😀")),
        line(6, QStringLiteral("dom casmurro"), QStringLiteral("85-359-0277-5")),
        line(7, QStringLiteral("o cortiço, outra"), QStringLiteral("9788571645202")),
        line(8, QStringLiteral("senhora"), QString(), QStringLiteral("muitos")),
        line(9, QStringLiteral("lucíola"), QString(), QStringLiteral("1"), QString()),
        longAuthor,
        badYear,
    };
    const QList<ImportNote> problems = {
        {3, QStringLiteral("falta o título")},
        {4, QStringLiteral("O ISBN \"978-85-359-0277-9\" não é válido: o dígito verificador do "
                           "ISBN-13 é 8, não 9")},
        {5, QStringLiteral("o campo Título não aceita o caractere 😀")},
        {8, QStringLiteral("a quantidade de exemplares \"muitos\" não é válida: vai de 0 a 999")},
        {9, QStringLiteral("falta a editora")},
        {10, QStringLiteral("o campo Autor tem 201 caracteres; cabem 200")},
        {11, QStringLiteral("o ano \"19x5\" não é válido: o ano de publicação vai de 1000 a 2999")},
    };
    const QList<ImportNote> skipped = {
        {6, QStringLiteral("já está no catálogo: livro 000001")},
        {7, QStringLiteral("é o mesmo livro da linha 2")},
    };
    // The preview: every problem, nothing stored.
    ImportAnswer answer = import(lines, false);
    EXPECT_EQ(answer.problems, problems);
    EXPECT_EQ(answer.skipped, skipped);
    EXPECT_EQ(answer.books, 1);
    EXPECT_EQ(answer.copies, 3);
    EXPECT_FALSE(answer.stored);
    // All or nothing: nothing, not even the good line.
    answer = import(lines);
    EXPECT_FALSE(answer.stored);
    EXPECT_EQ(answer.problems, problems);
    EXPECT_EQ(count("LIVRO"), Variant(1));
    // The publisher is counted too, because "Editora Nova" of the good line would be left behind
    // if it were stored before the refusal and not undone.
    EXPECT_EQ(count("EDITORA"), Variant(1));
    EXPECT_EQ(count("LIVRO_ITEM"), Variant(0));
    // The good lines only, when asked.
    answer = import(lines, true, false);
    EXPECT_TRUE(answer.stored);
    EXPECT_EQ(answer.publishers, 1);
    // The condition leaves out the book from SetUp. A generator is not wound back by a rollback,
    // so key 2 shows that neither the preview nor the refused import drew a book number. Title and
    // publisher are stored in capitals, the ISBN as bare digits.
    EXPECT_EQ(database.rows(QStringLiteral("SELECT L.IDLIVRO, L.LIVRO, L.ISBN, L.QUANTIDADE, "
                                           "E.EDITORA FROM LIVRO L JOIN EDITORA E ON E.IDEDITORA "
                                           "= L.IDEDITORA WHERE L.IDLIVRO > 1")),
              (QList<VariantList>{{2, QStringLiteral("O CORTIÇO"), QStringLiteral("9788571645202"),
                                   3, QStringLiteral("EDITORA NOVA")}}));
    EXPECT_EQ(database.rows(QStringLiteral("SELECT IDLIVRO_ITEM, ITEM, STATUS, DATA_ENTRADA FROM "
                                           "LIVRO_ITEM ORDER BY ITEM")),
              (QList<VariantList>{{1, 1, QStringLiteral("D"), QDate::currentDate()},
                                  {2, 2, QStringLiteral("D"), QDate::currentDate()},
                                  {3, 3, QStringLiteral("D"), QDate::currentDate()}}));
    // The audit text keeps its plural nouns even for a count of one.
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT DETALHE FROM FOLIO_AUDITORIA WHERE ACAO = "
                                             "'IMPORTACAO'")),
              Variant(QStringLiteral("1 livros, 3 exemplares, 1 editoras novas")));
}

// The figure: 10,000 books with 30,000 copies stored whole, read
// back, and the same file again adds nothing.
TEST_F(ImportTest, TenThousandBooksAreStoredWholeAndOnceOnly) {
    QList<ImportLine> lines;
    for (int i = 1; i <= 10000; ++i) {
        ImportLine one =
            line(i + 1, QStringLiteral("livro %1").arg(i), QString(), QStringLiteral("3"),
                 i % 2 ? QStringLiteral("ÁTICA") : QStringLiteral("rocco"));
        one.author = QStringLiteral("autor%1").arg(i % 97);
        one.year = QString::number(1900 + i % 100);
        lines.append(one);
    }
    ImportAnswer answer = import(lines);
    // value(0) gives an empty note when there are no problems, so building this message cannot run
    // past the end of the list.
    ASSERT_TRUE(answer.stored) << answer.problems.value(0).text.toStdString();
    EXPECT_EQ(answer.books, 10000);
    EXPECT_EQ(answer.copies, 30000);
    EXPECT_EQ(answer.publishers, 1) << "ÁTICA is the stored Ática; ROCCO is new";
    EXPECT_EQ(count("LIVRO"), Variant(10001));
    EXPECT_EQ(count("LIVRO_ITEM"), Variant(30000));
    // Book 77 has author 77 % 97 = 77 and year 1900 + 77 = 1977. The join gives one row per copy,
    // so 3 means one book with its three copies attached.
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM LIVRO L JOIN LIVRO_ITEM I ON "
                                             "I.IDLIVRO = L.IDLIVRO WHERE L.LIVRO = 'LIVRO 77' AND "
                                             "L.AUTOR = 'AUTOR77' AND L.ANO = 1977")),
              Variant(3));
    // Its words are in the index, as for a book saved at the desk.
    client.request(QString::fromLatin1(schema::dspLivroPesquisa),
                   schema::makeSearchRequest(qint32(schema::LivroPesquisa::Palavra),
                                             QStringLiteral("autor96")));
    // The authors matched are i = 96, 193, 290 and so on up to 9990, that is 96 + 97k for k from 0
    // to 102, which makes 103 books.
    EXPECT_EQ(client.fetch(QString::fromLatin1(schema::dspLivroPesquisa)).rows.size(), 103);

    // These lines carry no ISBN, so they must be recognised by their other fields. With nothing
    // left to add, the answer says not stored, and the copies of known books do not grow.
    answer = import(lines);
    EXPECT_FALSE(answer.stored);
    EXPECT_EQ(answer.books, 0);
    EXPECT_EQ(answer.skipped.size(), 10000);
    EXPECT_EQ(count("LIVRO"), Variant(10001));
    EXPECT_EQ(count("LIVRO_ITEM"), Variant(30000));
}

// Readers from a spreadsheet: every column of a person needed, the telephone
// without its punctuation, all or nothing, and again nothing twice.
TEST_F(ImportTest, ReadersAreImportedLikewise) {
    database.exec(
        QStringLiteral("INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, ESTADO, "
                       "TELEFONE) VALUES (1, 'ANA', 'R', 'B', 'C', 'SP', '1332')"));
    database.exec(QStringLiteral("SET GENERATOR GEN_IDPESSOA TO 1"));
    // The rows hold commas inside the addresses, so the separator has to be found as ";" in spite
    // of them. "UF" is the column that the messages call "Estado".
    const QByteArray csv = "Nome;Endereço;Bairro;Cidade;UF;Telefone\n"
                           "João da Silva;Rua A, 1;Centro;Santos;sp;(13) 3222-1000\n"
                           "Ana;R;B;C;SP;1332\n"
                           "Maria;Rua B;Gonzaga;Santos;SP;\n"
                           "Pedro;Rua C;Gonzaga;Santos;São Paulo;1\n"
                           "joão da silva;Rua A, 1;Centro;Santos;SP;13 3222 1000\n";
    ImportRequest request;
    request.persons = client::personLines(readCsv(csv));
    ASSERT_EQ(request.persons.size(), 5);
    // The request is captured by reference and keeps its persons between runs; each call changes
    // just the two flags.
    auto run = [&](bool store, bool allOrNothing) {
        request.store = store;
        request.allOrNothing = allOrNothing;
        return schema::readImportAnswer(module.AS_DataRequest(
            QString::fromLatin1(schema::dspImportacao), schema::makeImportRequest(request)));
    };
    ImportAnswer answer = run(true, true);
    EXPECT_FALSE(answer.stored);
    // "São Paulo" is 9 characters but 10 bytes in UTF-8, so the length is counted in characters.
    EXPECT_EQ(answer.problems, (QList<ImportNote>{
                                   {4, QStringLiteral("falta o campo Telefone")},
                                   {5, QStringLiteral("o campo Estado tem 9 caracteres; cabem 2")},
                               }));
    EXPECT_EQ(answer.skipped,
              (QList<ImportNote>{{3, QStringLiteral("já está cadastrada: pessoa 000001")},
                                 {6, QStringLiteral("é a mesma pessoa da linha 2")}}));
    EXPECT_EQ(count("PESSOA"), Variant(1));
    answer = run(true, false);
    EXPECT_TRUE(answer.stored);
    EXPECT_EQ(database.rows(QStringLiteral("SELECT IDPESSOA, PESSOA, ENDERECO, ESTADO, TELEFONE "
                                           "FROM PESSOA WHERE IDPESSOA > 1")),
              (QList<VariantList>{{2, QStringLiteral("JOÃO DA SILVA"), QStringLiteral("RUA A, 1"),
                                   QStringLiteral("SP"), QStringLiteral("1332221000")}}));
    answer = run(true, false);
    // Problem lines do not block this run, so false here means that nothing was left to add: João,
    // stored by the run before, is now skipped like Ana.
    EXPECT_FALSE(answer.stored);
    EXPECT_EQ(count("PESSOA"), Variant(2));
}

// A preview in parts: the earlier lines sent as context are remembered for
// the lines twice in the file, never told, counted or looked up; a store
// never carries context.
TEST_F(ImportTest, APreviewInPartsFindsALineTwiceAcrossThePartsAndStoresNothing) {
    ImportRequest request;
    request.store = false;
    request.lines = {
        line(2, QStringLiteral("Iracema"), QStringLiteral("978-85-08-13308-6")),
        line(3, QStringLiteral("sem editora"), QString(), QStringLiteral("1"), QString()),
        line(7, QStringLiteral("Iracema (outra)"), QStringLiteral("9788508133086")),
        line(8, QStringLiteral("O Guarani"))};
    request.context = 2;
    const auto answer = schema::readImportAnswer(module.AS_DataRequest(
        QString::fromLatin1(schema::dspImportacao), schema::makeImportRequest(request)));
    EXPECT_EQ(answer.skipped,
              (QList<ImportNote>{{7, QStringLiteral("é o mesmo livro da linha 2")}}));
    EXPECT_TRUE(answer.problems.isEmpty()) << "the context's problem was told with its part";
    EXPECT_EQ(answer.books, 1);
    EXPECT_FALSE(answer.stored);
    EXPECT_EQ(count("LIVRO"), Variant(1));

    // Each refusal is tried alone: first a store with a valid context, then, with store off again,
    // a context of 5 for a request of 4 lines.
    request.store = true;
    EXPECT_THROW(schema::readImportRequest(schema::makeImportRequest(request)), Error);
    request.store = false;
    request.context = 5;
    EXPECT_THROW(schema::readImportRequest(schema::makeImportRequest(request)), Error);
}
