// The book's catalogue: the ISBN's reading, the rules the server keeps when a
// book is saved, and the searches by author, ISBN, subject and word, against
// a real database.
#include "platform/db/Statement.h"
#include "platform/variant/Error.h"
#include "schema/Contract.h"
#include "schema/Isbn.h"
#include "server/Catalogo.h"
#include "server/LinkContext.h"
#include "server/untRDMPrincipal.h"
#include "server/untServidor.h"
#include "tests/support/ModuleClient.h"
#include "tests/support/Printers.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestUser.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace folio;
using namespace folio::data;
using folio::schema::LivroPesquisa;
using folio::server::LinkContext;
using folio::server::TfrmServidor;
using folio::server::TRDMPrincipal;
using folio::test::ModuleClient;
using folio::test::TestDatabase;
using folio::test::Values;

namespace {

// Provider names: books are fetched and saved through Livro, while Pesquisa takes a search request
// and then returns the books it found.
const QString Livro = QStringLiteral("dspLivro");
const QString Pesquisa = QStringLiteral("dspLivroPesquisa");

} // namespace

// Each row gives a typed text and what readIsbn must make of it: either digits or an error, and
// for blank text neither. Ten-digit numbers come out as thirteen, so their check digit is worked
// out anew: 85-359-0277-5 gets 978 in front, the weights 1 and 3 over 978853590277 add up to 142,
// and the new last digit is 8, not 5.
TEST(Isbn, ReadsAsThirteenDigitsOrSaysWhy) {
    struct Case {
        QString typed;
        QString digits; // empty: no ISBN
        QString error;  // empty: none
    };
    // Each refused text fails for one reason. 9720000000008 has the right check digit (the
    // weighted sum is 32, so 8) and falls only on its prefix; 97885359O2778 has thirteen
    // characters but a letter O among them; X853590277 has ten, with the X in the first place
    // instead of the last. An X is a check digit of ten: for 080442957 the weights 10 down to 2
    // add up to 199, which leaves 1 over 11.
    const QList<Case> cases = {
        {QStringLiteral("9788535902778"), QStringLiteral("9788535902778"), {}},
        {QStringLiteral("978-85-359-0277-8"), QStringLiteral("9788535902778"), {}},
        {QStringLiteral(" 978 85 359 0277 8 "), QStringLiteral("9788535902778"), {}},
        {QStringLiteral("85-359-0277-5"), QStringLiteral("9788535902778"), {}},
        {QStringLiteral("0-8044-2957-X"), QStringLiteral("9780804429573"), {}},
        {QStringLiteral("080442957x"), QStringLiteral("9780804429573"), {}},
        {QStringLiteral("979-10-90636-07-1"), QStringLiteral("9791090636071"), {}},
        {QStringLiteral("   "), {}, {}},
        {QStringLiteral("9788535902779"),
         {},
         QStringLiteral("O ISBN \"9788535902779\" não é válido: o dígito verificador do ISBN-13 "
                        "é 8, não 9")},
        {QStringLiteral("85-359-0277-4"),
         {},
         QStringLiteral("O ISBN \"85-359-0277-4\" não é válido: o dígito verificador do ISBN-10 "
                        "é 5, não 4")},
        {QStringLiteral("853590277X"),
         {},
         QStringLiteral("O ISBN \"853590277X\" não é válido: o dígito verificador do ISBN-10 é "
                        "5, não X")},
        {QStringLiteral("9720000000008"),
         {},
         QStringLiteral("O ISBN \"9720000000008\" não é válido: um ISBN de 13 dígitos começa "
                        "por 978 ou 979")},
        {QStringLiteral("97885359O2778"),
         {},
         QStringLiteral("O ISBN \"97885359O2778\" não é válido: um ISBN tem 10 dígitos (o último "
                        "pode ser X) ou 13, com hífens ou não")},
        {QStringLiteral("978853590277"),
         {},
         QStringLiteral("O ISBN \"978853590277\" não é válido: um ISBN tem 10 dígitos (o último "
                        "pode ser X) ou 13, com hífens ou não")},
        {QStringLiteral("X853590277"),
         {},
         QStringLiteral("O ISBN \"X853590277\" não é válido: um ISBN tem 10 dígitos (o último "
                        "pode ser X) ou 13, com hífens ou não")},
        // Arabic-Indic digits are digits to Unicode, never in an ISBN.
        {QString(13, QChar(0x0660)),
         {},
         QStringLiteral("O ISBN \"%1\" não é válido: um ISBN tem "
                        "10 dígitos (o último pode ser X) ou 13, "
                        "com hífens ou não")
             .arg(QString(13, QChar(0x0660)))},
    };
    // Digits and error are both compared for each row, so a refused text that still yielded
    // digits, or an accepted one that also carried an error, would fail here. The trace names the
    // text that failed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const schema::Isbn isbn = schema::readIsbn(c.typed);
        EXPECT_EQ(isbn.digits, c.digits);
        EXPECT_EQ(isbn.error, c.error);
    }
    // What a barcode reader sends: 13 digits, nothing else.
    EXPECT_TRUE(schema::isScannedIsbn(QStringLiteral("9788535902778")));
    // The scanned form is narrower than what readIsbn accepts: hyphens and the ten-digit form are
    // valid ISBNs there, yet neither counts as scanned. The number must also hold as an ISBN, so a
    // wrong check digit is turned away.
    EXPECT_FALSE(schema::isScannedIsbn(QStringLiteral("978-85-359-0277-8")));
    EXPECT_FALSE(schema::isScannedIsbn(QStringLiteral("8535902775")));
    EXPECT_FALSE(schema::isScannedIsbn(QStringLiteral("9788535902779")));
    // The check digit of this number is right (the weighted sum is 135, so 5); only the prefix
    // 789, neither 978 nor 979, tells it from a book's barcode.
    EXPECT_FALSE(schema::isScannedIsbn(QStringLiteral("7891234567895"))) << "an EAN of no book";
}

// The words typed in a search must be cut in the same places as the words stored for the books, or
// a search would look for pieces that no book has. The apostrophe, the en dash, the brackets and
// the full stop all separate words here, and accents stay on the words.
TEST(CatalogueWords, AreSplitAsTheDatabaseSplitsThem) {
    EXPECT_EQ(
        server::catalogueWords(QStringLiteral("SARAMAGO, JOSÉ; D'ÁVILA–SOUZA (ORG.)")),
        (QStringList{QStringLiteral("SARAMAGO"), QStringLiteral("JOSÉ"), QStringLiteral("D"),
                     QStringLiteral("ÁVILA"), QStringLiteral("SOUZA"), QStringLiteral("ORG")}));
    // A word repeated in another case is taken once, in the spelling that came first.
    EXPECT_EQ(server::catalogueWords(QStringLiteral("casa CASA Casa")),
              QStringList{QStringLiteral("casa")});
    EXPECT_TRUE(server::catalogueWords(QStringLiteral(" -- ; ")).isEmpty());
    // A word is cut to its first 40 characters, not dropped: 50 letters typed become a word of 40.
    EXPECT_EQ(server::catalogueWords(QString(50, QLatin1Char('A'))),
              QStringList{QString(40, QLatin1Char('A'))});
}

namespace {

// A server module on a test database, with a client that talks to it as a desk would. Each member
// is built from one declared above it, so the declaration order matters: the connection settings
// come from database, and they reach module through window and link. GoogleTest builds a new
// fixture for each test. Helpers either go through client, and so meet the server's rules, or
// write SQL straight into database, and meet only the database's own.
class CatalogueTest : public ::testing::Test {
protected:
    TestDatabase database;
    TfrmServidor window{database.settings()};
    LinkContext link{window};
    TRDMPrincipal module{link};
    ModuleClient client{module};

    // Publisher 1 is the one that the books of addBook and saveNew refer to. The generator starts
    // at 100 so that a book saved through the server gets 101 or more and can't collide with the
    // small keys the tests give to addBook.
    void SetUp() override {
        database.exec(QStringLiteral("INSERT INTO EDITORA VALUES (1, 'COMPANHIA DAS LETRAS')"));
        database.exec(QStringLiteral("SET GENERATOR GEN_IDLIVRO TO 100"));
    }

    // Puts a book in by SQL, past the server's checks and its rewriting of the ISBN, so isbn must
    // already be thirteen digits. Empty author, subject and ISBN are stored as null; an empty text
    // would be a value of its own.
    void addBook(int key, const QString& title, const QString& author, const QString& subject,
                 const QString& isbn = QString()) {
        database.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE, "
                                     "AUTOR, ASSUNTO, ISBN) VALUES (?, 1, ?, 0, ?, ?, ?)"),
                      {key, title, author.isEmpty() ? Variant::null() : Variant(author),
                       subject.isEmpty() ? Variant::null() : Variant(subject),
                       isbn.isEmpty() ? Variant::null() : Variant(isbn)});
    }

    // The keys a book search finds, in order.
    QList<int> found(LivroPesquisa option, const QString& text) {
        // The request sets the search that the next fetch of the same provider answers, so the two
        // must stay together and in this order. When the server refuses the text, the Error leaves
        // this function before a list is returned.
        client.request(Pesquisa, schema::makeSearchRequest(qint32(option), text));
        QList<int> keys;
        for (const Row& row : client.fetch(Pesquisa).rows) {
            keys.append(row.values.value(0).toInt());
        }
        // Sorted by key so that the expected lists don't depend on the order in which the search
        // returns its rows.
        std::sort(keys.begin(), keys.end());
        return keys;
    }

    // Runs the search for its refusal only. An empty result means that the search went through,
    // whether or not it found a book.
    QString searchError(LivroPesquisa option, const QString& text) {
        try {
            found(option, text);
        } catch (const Error& error) {
            return error.message();
        }
        return QString();
    }

    // Saves a new book through the server, with key 0 in place of a real one: the server draws the
    // key. The values passed in are laid over the defaults, so a test names only the columns it is
    // about.
    ApplyResult saveNew(const Values& catalogue) {
        const FieldDefs fields = client.fetch(Livro).fields;
        Values values{{QStringLiteral("IDLIVRO"), 0},
                      {QStringLiteral("IDEDITORA"), 1},
                      {QStringLiteral("LIVRO"), QStringLiteral("ENSAIO SOBRE A CEGUEIRA")},
                      {QStringLiteral("QUANTIDADE"), 0}};
        for (auto it = catalogue.begin(); it != catalogue.end(); ++it) {
            values.insert(it.key(), it.value());
        }
        return client.apply(Livro, Delta{fields, {test::insertOf(fields, values)}});
    }

    // Changes a stored book as a desk does: it reads the row, then sends the values as read
    // together with the changed ones. The key must exist, since a missing book would give an empty
    // row and so empty old values.
    ApplyResult change(int key, const Values& changed) {
        const FieldDefs fields = client.fetch(Livro, {{QStringLiteral("IDLIVRO"), key}}).fields;
        const Row row = client.fetch(Livro, {{QStringLiteral("IDLIVRO"), key}}).rows.value(0);
        Values old;
        for (int i = 0; i < fields.size(); ++i) {
            // Nested fields hold the rows of a detail, not a value of the book, so they have no
            // place among the old values.
            if (!fields[i].isNested()) {
                old.insert(fields[i].name, row.values.value(i));
            }
        }
        return client.apply(Livro, Delta{fields, {test::modifyOf(fields, old, changed)}});
    }

    // Reads one column straight from the table, past the server, to show what was really stored.
    // The column name is put into the text because SQL can't bind a name as a parameter; the key
    // is bound.
    Variant stored(int key, const QString& column) {
        return database.scalar(QStringLiteral("SELECT %1 FROM LIVRO WHERE IDLIVRO = ?").arg(column),
                               {key});
    }
};

} // namespace

TEST_F(CatalogueTest, TheBookIsReadAndSavedWithItsCatalogue) {
    // The ISBN is sent with ten digits and hyphens, so that the answer and the stored row can both
    // be seen to hold the thirteen digits instead.
    const ApplyResult saved =
        saveNew({{QStringLiteral("AUTOR"), QStringLiteral("SARAMAGO, JOSÉ")},
                 {QStringLiteral("ISBN"), QStringLiteral("85-7164-520-5")},
                 {QStringLiteral("ANO"), 1995},
                 {QStringLiteral("EDICAO"), QStringLiteral("1. ED.")},
                 {QStringLiteral("ASSUNTO"), QStringLiteral("ROMANCE PORTUGUÊS")},
                 {QStringLiteral("CLASSIFICACAO"), QStringLiteral("869.3 S243E")}});
    // A failed save ends the test here, since the reads below need the book. value(0) gives an
    // empty error when the list has none, so the message can be built either way.
    ASSERT_EQ(saved.errorCount, 0) << saved.errors.value(0).message.toStdString();
    EXPECT_EQ(test::valueSet(saved, {0}, QStringLiteral("ISBN")),
              Variant(QStringLiteral("9788571645202")))
        << "the desk is told the digits stored";
    // 101 is the first key after the 100 that SetUp gave the generator.
    const Row book = client.fetch(Livro, {{QStringLiteral("IDLIVRO"), 101}}).rows.value(0);
    const FieldDefs layout = schema::livroLayout();
    Values read;
    // Values are paired with names by position, so this also relies on the server returning its
    // columns in the order of livroLayout.
    for (int i = 0; i < layout.size(); ++i) {
        read.insert(layout[i].name, book.values.value(i));
    }
    EXPECT_EQ(read.value(QStringLiteral("AUTOR")), Variant(QStringLiteral("SARAMAGO, JOSÉ")));
    EXPECT_EQ(read.value(QStringLiteral("ISBN")), Variant(QStringLiteral("9788571645202")));
    EXPECT_EQ(read.value(QStringLiteral("ANO")), Variant(1995));
    EXPECT_EQ(read.value(QStringLiteral("EDICAO")), Variant(QStringLiteral("1. ED.")));
    EXPECT_EQ(read.value(QStringLiteral("ASSUNTO")), Variant(QStringLiteral("ROMANCE PORTUGUÊS")));
    EXPECT_EQ(read.value(QStringLiteral("CLASSIFICACAO")), Variant(QStringLiteral("869.3 S243E")));
    // The publisher's name was never sent, only its key 1: the server reads it from EDITORA.
    EXPECT_EQ(read.value(QStringLiteral("EDITORA")),
              Variant(QStringLiteral("COMPANHIA DAS LETRAS")));

    // A change of the ISBN alone is read again as 13 digits; blanked, it is none.
    ApplyResult changed =
        change(101, {{QStringLiteral("ISBN"), QStringLiteral("978-0-8044-2957-3")}});
    ASSERT_EQ(changed.errorCount, 0) << changed.errors.value(0).message.toStdString();
    EXPECT_EQ(stored(101, QStringLiteral("ISBN")), Variant(QStringLiteral("9780804429573")));
    // A blank ISBN must be stored as null, not as spaces. The author checked below shows that a
    // change of one column leaves the others alone.
    changed = change(101, {{QStringLiteral("ISBN"), QStringLiteral("  ")}});
    ASSERT_EQ(changed.errorCount, 0) << changed.errors.value(0).message.toStdString();
    EXPECT_TRUE(stored(101, QStringLiteral("ISBN")).isNull());
    EXPECT_EQ(stored(101, QStringLiteral("AUTOR")), Variant(QStringLiteral("SARAMAGO, JOSÉ")));
}

// Each refusal names the field and the value, and stores nothing: no book,
// no key drawn for one, the stored book as it was.
TEST_F(CatalogueTest, WhatTheCatalogueCannotHoldIsRefusedWhole) {
    // This book holds the ISBN that the second case sends in its ten-digit form: the clash is seen
    // only if the server turns the number into thirteen digits before it compares.
    addBook(7, QStringLiteral("DOM CASMURRO"), QStringLiteral("ASSIS, MACHADO DE"), QString(),
            QStringLiteral("9788535902778"));
    struct Case {
        Values values;
        QString message;
    };
    // The years 999 and 3000 lie just outside the range of 1000 to 2999, one at each end.
    const QList<Case> cases = {
        {{{QStringLiteral("ISBN"), QStringLiteral("978-85-359-0277-9")}},
         QStringLiteral("O ISBN \"978-85-359-0277-9\" não é válido: o dígito verificador do "
                        "ISBN-13 é 8, não 9")},
        {{{QStringLiteral("ISBN"), QStringLiteral("85-359-0277-5")}},
         QStringLiteral("O ISBN 9788535902778 já é do livro 000007 (DOM CASMURRO): cada ISBN é "
                        "de um livro só; acrescente os exemplares a esse livro")},
        {{{QStringLiteral("ANO"), 999}},
         QStringLiteral("O ano 999 não é válido: o ano de publicação vai de 1000 a 2999")},
        {{{QStringLiteral("ANO"), 3000}},
         QStringLiteral("O ano 3000 não é válido: o ano de publicação vai de 1000 a 2999")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        const ApplyResult refused = saveNew(c.values);
        ASSERT_EQ(refused.errorCount, 1);
        EXPECT_EQ(refused.errors.value(0).message, c.message);
        // The one book counted is the book added by SQL above.
        EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM LIVRO")), Variant(1));
        // GEN_ID with a step of 0 reads the generator without moving it. Still 100 means that the
        // refusal came before a key was drawn.
        EXPECT_EQ(
            database.scalar(QStringLiteral("SELECT GEN_ID(GEN_IDLIVRO, 0) FROM RDB$DATABASE")),
            Variant(qint64(100)))
            << "no key was drawn";
    }
    // Another book's ISBN given to a stored book is refused too; its own is not.
    addBook(8, QStringLiteral("IRACEMA"), QString(), QString());
    // Book 8 has no ISBN yet, so only the clash with book 7 can refuse this change; its column
    // must still be null afterwards.
    const ApplyResult taken =
        change(8, {{QStringLiteral("ISBN"), QStringLiteral("9788535902778")}});
    ASSERT_EQ(taken.errorCount, 1);
    EXPECT_TRUE(taken.errors.value(0).message.startsWith(QStringLiteral("O ISBN 9788535902778 já é "
                                                                        "do livro 000007")));
    EXPECT_TRUE(stored(8, QStringLiteral("ISBN")).isNull());
    // The number is typed in another form but comes to the same thirteen digits that book 7
    // already holds. The check for a taken ISBN must leave out the book being saved, or this save
    // would be refused.
    const ApplyResult own = change(7, {{QStringLiteral("ISBN"), QStringLiteral("85-359-0277-5")}});
    EXPECT_EQ(own.errorCount, 0) << own.errors.value(0).message.toStdString();
    // Books without an ISBN are as many as there are.
    EXPECT_EQ(saveNew({}).errorCount, 0);
    EXPECT_EQ(saveNew({}).errorCount, 0);
    // The database keeps the rules for what a desk does not send: SQL by hand.
    for (const char* refused : {"UPDATE LIVRO SET ISBN = '978853590277X' WHERE IDLIVRO = 8",
                                "UPDATE LIVRO SET ISBN = '9788535902778' WHERE IDLIVRO = 8",
                                "UPDATE LIVRO SET ANO = 20 WHERE IDLIVRO = 8"}) {
        EXPECT_THROW(database.exec(QString::fromLatin1(refused)), Error) << refused;
    }
}

TEST_F(CatalogueTest, TheSearchByWordIgnoresCaseAndAccentsAnywhere) {
    addBook(1, QStringLiteral("O EVANGELHO SEGUNDO JESUS CRISTO"), QStringLiteral("SARAMAGO, JOSÉ"),
            QStringLiteral("ROMANCE PORTUGUÊS"));
    addBook(2, QStringLiteral("MEMÓRIAS PÓSTUMAS DE BRÁS CUBAS"),
            QStringLiteral("ASSIS, MACHADO DE"), QStringLiteral("ROMANCE BRASILEIRO; FICÇÃO"));
    addBook(3, QStringLiteral("JOSEFINA E OS GATOS"), QStringLiteral("LIMA, ANA"), QString());
    addBook(4, QStringLiteral("D'ÁVILA: UMA VIDA"), QString(), QString());
    struct Case {
        QString text;
        QList<int> books;
    };
    // A word typed matches the beginning of a word in the title, author or subject, and each word
    // typed must be found in the same book. "Romance Assis" finds only book 2, which has one in
    // its subject and the other in its author; "jose cegueira" finds none, though "jose" alone
    // finds two. The text with the quote is split into words like the rest, and no book has them.
    const QList<Case> cases = {
        {QStringLiteral("jose"), {1, 3}},    // JOSÉ, and JOSEFINA begins so
        {QStringLiteral("JOSÉ"), {1, 3}},    // the accent typed finds the same
        {QStringLiteral("segundo"), {1}},    // a word in the middle of the title
        {QStringLiteral("bras"), {2}},       // BRÁS, and BRASILEIRO of the same book
        {QStringLiteral("ficcao"), {2}},     // a subject after "; "
        {QStringLiteral("machado"), {2}},    // an author's second name
        {QStringLiteral("romance"), {1, 2}}, // the subject of two
        {QStringLiteral("Romance Assis"), {2}}, {QStringLiteral("póstumas, cubas!"), {2}},
        {QStringLiteral("ávila"), {4}},         {QStringLiteral("cegueira"), {}}, // no book has it
        {QStringLiteral("jose cegueira"), {}},  {QStringLiteral("' OR 1=1 --"), {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(found(LivroPesquisa::Palavra, c.text), c.books) << c.text.toStdString();
    }
    // A text without a word is refused with a message, unlike a word that no book has, which gives
    // an empty list. The message quotes the text without its outer spaces.
    EXPECT_EQ(searchError(LivroPesquisa::Palavra, QStringLiteral(" -- ")),
              QStringLiteral("O texto \"--\" não tem nenhuma palavra para a pesquisa por palavra"));
    // Nine different words, one over the limit; repeated ones wouldn't do, since catalogueWords
    // takes each once.
    EXPECT_EQ(searchError(LivroPesquisa::Palavra, QStringLiteral("A B C D E F G H I")),
              QStringLiteral("A pesquisa por palavra aceita no máximo 8 palavras; o texto tem 9"));

    // The words follow the book: a new author, a new title, a deletion.
    database.exec(QStringLiteral("UPDATE LIVRO SET AUTOR = 'QUEIRÓS, EÇA DE' WHERE IDLIVRO = 3"));
    EXPECT_EQ(found(LivroPesquisa::Palavra, QStringLiteral("eca")), QList<int>{3});
    EXPECT_EQ(found(LivroPesquisa::Palavra, QStringLiteral("lima")), QList<int>{});
    // Book 3 was found by "jose" through JOSEFINA in its old title, so with the new title only
    // book 1 is left.
    database.exec(QStringLiteral("UPDATE LIVRO SET LIVRO = 'OS MAIAS' WHERE IDLIVRO = 3"));
    EXPECT_EQ(found(LivroPesquisa::Palavra, QStringLiteral("jose")), QList<int>{1});
    database.exec(QStringLiteral("DELETE FROM LIVRO WHERE IDLIVRO = 1"));
    EXPECT_EQ(found(LivroPesquisa::Palavra, QStringLiteral("jose")), QList<int>{});
    // The search lists books, so its empty answer alone wouldn't show that the words of the
    // deleted book went too; the table is counted for that.
    EXPECT_EQ(
        database.scalar(QStringLiteral("SELECT COUNT(*) FROM LIVRO_PALAVRA WHERE IDLIVRO = 1")),
        Variant(0));
}

TEST_F(CatalogueTest, TheSearchesByAuthorSubjectAndIsbn) {
    addBook(1, QStringLiteral("CAPITÃES DA AREIA"), QStringLiteral("AMADO, JORGE"),
            QStringLiteral("ROMANCE BRASILEIRO"), QStringLiteral("9788535902778"));
    addBook(2, QStringLiteral("ANTOLOGIA"), QStringLiteral("ÁVILA, JOÃO; RAMOS, GRACILIANO"),
            QStringLiteral("CONTOS; FICÇÃO BRASILEIRA"));
    addBook(3, QStringLiteral("SÃO BERNARDO"), QStringLiteral("RAMOS, GRACILIANO"),
            QStringLiteral("FICÇÃO BRASILEIRA"), QStringLiteral("9780804429573"));
    struct Case {
        LivroPesquisa option;
        QString text;
        QList<int> books;
    };
    // Author and subject are matched from the beginning of each name or subject in the list, with
    // "; " between them, and not from any word as in the search by word. So "brasileira" finds
    // nothing, though two books have FICÇÃO BRASILEIRA, and "ficcao bras" finds both. A valid ISBN
    // that no book has gives an empty list, not an error.
    const QList<Case> cases = {
        {LivroPesquisa::Autor, QStringLiteral("amado"), {1}},
        {LivroPesquisa::Autor, QStringLiteral("ramos, grac"), {2, 3}}, // first or after "; "
        {LivroPesquisa::Autor, QStringLiteral("avila"), {2}},
        {LivroPesquisa::Autor, QStringLiteral("jorge"), {}}, // names begin with the surname
        {LivroPesquisa::Autor, QStringLiteral("%"), {}},     // no wildcard
        {LivroPesquisa::Assunto, QStringLiteral("ficcao bras"), {2, 3}},
        {LivroPesquisa::Assunto, QStringLiteral("romance"), {1}},
        {LivroPesquisa::Assunto, QStringLiteral("brasileira"), {}},
        {LivroPesquisa::Isbn, QStringLiteral("85-359-0277-5"), {1}},
        {LivroPesquisa::Isbn, QStringLiteral(" 9780804429573 "), {3}},
        {LivroPesquisa::Isbn, QStringLiteral("9791090636071"), {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(found(c.option, c.text), c.books) << int(c.option) << " " << c.text.toStdString();
    }
    EXPECT_EQ(searchError(LivroPesquisa::Isbn, QStringLiteral("978-85-359-0277-9")),
              QStringLiteral("O ISBN \"978-85-359-0277-9\" não é válido: o dígito verificador do "
                             "ISBN-13 é 8, não 9"));
    // Every search text is a bound parameter: the statement never holds it.
    client.request(Pesquisa,
                   schema::makeSearchRequest(qint32(LivroPesquisa::Autor), QStringLiteral("X'Y")));
    // The request alone sets the statement, so no fetch is needed before its text is read from the
    // module.
    EXPECT_FALSE(module.sqlLivroPesquisa.commandText().contains(QStringLiteral("X'Y")));
    // 101 characters, one over the limit.
    EXPECT_EQ(searchError(LivroPesquisa::Assunto, QString(101, QLatin1Char('A'))),
              QStringLiteral("O texto da pesquisa tem 101 caracteres; a pesquisa aceita no máximo "
                             "100, o tamanho do nome pesquisado"));
    // The searches of before keep their indexes, and an index past the last
    // leaves the statement in force.
    EXPECT_EQ(found(LivroPesquisa::Livro, QStringLiteral("SÃO")), QList<int>{3});
    EXPECT_EQ(found(LivroPesquisa::Codigo, QStringLiteral("2")), QList<int>{2});
    // This must follow the search by code: the unknown index leaves that search standing, so the
    // answer is book 2 again and the text "X" plays no part. Another search put between the two
    // would change the expected list.
    EXPECT_EQ(found(LivroPesquisa(6), QStringLiteral("X")), QList<int>{2});
}

// A librarian of the collection saves a book as their own Firebird user: the
// index of words is written by its trigger, which the role may not write itself.
TEST_F(CatalogueTest, TheRoleOfTheCollectionSavesTheCatalogue) {
    // The second server connects to the same database as a user with the role ACERVO, so the
    // rights tested are those of that role and not of the fixture's own connection. Publisher 1
    // from SetUp serves here too.
    test::TestUser acervo(database.name(), QStringLiteral("ACERVO"));
    server::Servidor own{acervo.settings()};
    LinkContext ownLink{own};
    TRDMPrincipal ownModule{ownLink};
    ModuleClient desk{ownModule};
    const FieldDefs fields = desk.fetch(Livro).fields;
    const ApplyResult saved = desk.apply(
        Livro,
        Delta{fields,
              {test::insertOf(fields,
                              {{QStringLiteral("IDLIVRO"), 0},
                               {QStringLiteral("IDEDITORA"), 1},
                               {QStringLiteral("LIVRO"), QStringLiteral("VIDAS SECAS")},
                               {QStringLiteral("QUANTIDADE"), 0},
                               {QStringLiteral("AUTOR"), QStringLiteral("RAMOS, GRACILIANO")}})}});
    ASSERT_EQ(saved.errorCount, 0) << saved.errors.value(0).message.toStdString();
    // One word is from the author and the other from the title, so the book is found only if the
    // words of both columns were written during this user's save.
    desk.request(Pesquisa, schema::makeSearchRequest(qint32(LivroPesquisa::Palavra),
                                                     QStringLiteral("graciliano secas")));
    EXPECT_EQ(desk.fetch(Pesquisa).rows.size(), 1);
    // Run on the same user's connection, past the module, so that the refusal comes from the
    // database's rights.
    EXPECT_THROW(
        db::Statement(own.sqlConexao, QStringLiteral("DELETE FROM LIVRO_PALAVRA")).execute({}),
        Error)
        << "only the trigger writes the words";
}

// The Z39.50 servers of copy cataloguing: ADMIN stores them, each checked
// first and refused naming the field; the other roles read them only.
TEST_F(CatalogueTest, TheCatalogueServersAreKeptByAdmin) {
    const QString Catalogos = QString::fromLatin1(schema::dspCatalogos);
    const FieldDefs fields = client.fetch(Catalogos).fields;
    // The stored rows are compared by position further down, so the order of the columns must be
    // the one of the layout.
    EXPECT_EQ(fields, schema::catalogosLayout());
    // Builds the insert of a valid server with the given values laid over it, so that each refused
    // case is wrong in one field alone. PROTOCOLO is left out on purpose, to show what is stored
    // when none is named.
    auto target = [&](const Values& changed) {
        Values values{{QStringLiteral("IDCATALOGO_REMOTO"), 0},
                      {QStringLiteral("NOME"), QStringLiteral("Biblioteca Nacional")},
                      {QStringLiteral("HOST"), QStringLiteral("z3950.bn.example")},
                      {QStringLiteral("PORTA"), 210},
                      {QStringLiteral("BASE"), QStringLiteral("ACERVO")},
                      {QStringLiteral("SINTAXE"), QStringLiteral("UNIMARC")}};
        for (auto it = changed.begin(); it != changed.end(); ++it) {
            values.insert(it.key(), it.value());
        }
        return test::insertOf(fields, values);
    };
    struct Case {
        Values values;
        QString message;
    };
    const QList<Case> refused = {
        {{{QStringLiteral("HOST"), QStringLiteral("z3950 bn; rm -rf")}},
         QStringLiteral("O endereço \"z3950 bn; rm -rf\" do servidor de catálogo Biblioteca "
                        "Nacional não é válido: um endereço tem letras, dígitos, pontos e hífens")},
        {{{QStringLiteral("PORTA"), 70000}},
         QStringLiteral("A porta 70000 do servidor de catálogo Biblioteca Nacional não é válida: "
                        "vai de 1 a 65535")},
        {{{QStringLiteral("BASE"), QStringLiteral("MEU ACERVO")}},
         QStringLiteral("A base \"MEU ACERVO\" do servidor de catálogo Biblioteca Nacional não é "
                        "válida: uma base tem letras, dígitos e sinais, sem espaços nem acentos")},
        {{{QStringLiteral("SINTAXE"), QStringLiteral("XML")}},
         QStringLiteral("A sintaxe \"XML\" do servidor de catálogo Biblioteca Nacional não é "
                        "válida: use MARC21 ou UNIMARC")},
        {{{QStringLiteral("NOME"), QStringLiteral("  ")}},
         QStringLiteral("O servidor de catálogo precisa de um nome")},
        {{{QStringLiteral("PROTOCOLO"), QStringLiteral("HTTP")}},
         QStringLiteral("O protocolo \"HTTP\" do servidor de catálogo Biblioteca Nacional não é "
                        "válido: use Z3950 ou SRU")},
    };
    // Each case goes in a change log of its own, so the single error belongs to it. The messages
    // name the server by its NOME, except where the name itself is blank.
    for (const Case& c : refused) {
        const ApplyResult result = client.apply(Catalogos, Delta{fields, {target(c.values)}});
        ASSERT_EQ(result.errorCount, 1) << c.message.toStdString();
        EXPECT_EQ(result.errors.value(0).message, c.message);
    }
    const ApplyResult saved = client.apply(
        Catalogos,
        Delta{fields,
              {target({}), target({{QStringLiteral("NOME"), QStringLiteral("Local")},
                                   {QStringLiteral("HOST"), QStringLiteral("127.0.0.1")},
                                   {QStringLiteral("SINTAXE"), QStringLiteral("MARC21")}})}});
    ASSERT_EQ(saved.errorCount, 0) << saved.errors.value(0).message.toStdString();
    const Rows stored = client.fetch(Catalogos).rows;
    // Two rows, the ones just saved: nothing of the refused cases was stored.
    ASSERT_EQ(stored.size(), 2);
    // The first key is 1, although six servers were refused before this one.
    EXPECT_EQ(stored[0].values,
              (VariantList{1, QStringLiteral("Biblioteca Nacional"),
                           QStringLiteral("z3950.bn.example"), 210, QStringLiteral("ACERVO"),
                           QStringLiteral("UNIMARC"), QStringLiteral("Z3950")}))
        << "no protocol named: Z39.50";
    EXPECT_EQ(stored[1].values.value(1), Variant(QStringLiteral("Local")));

    // The collection's librarian reads them and may not change them.
    test::TestUser acervo(database.name(), QStringLiteral("ACERVO"));
    server::Servidor own{acervo.settings()};
    LinkContext ownLink{own};
    TRDMPrincipal ownModule{ownLink};
    ModuleClient desk{ownModule};
    EXPECT_EQ(desk.fetch(Catalogos).rows.size(), 2);
    // The same values that were accepted above, so only the user's rights can refuse them. The
    // refusal comes back as an error in the result, not as an exception.
    const ApplyResult refusedToAcervo = desk.apply(Catalogos, Delta{fields, {target({})}});
    ASSERT_EQ(refusedToAcervo.errorCount, 1);
    EXPECT_TRUE(refusedToAcervo.errors.value(0).message.contains(QStringLiteral("Sem permissão")))
        << refusedToAcervo.errors.value(0).message.toStdString();
    // Counted through the fixture's own connection, to show that the refused server was not
    // stored.
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM CATALOGO_REMOTO")), Variant(2));
}
