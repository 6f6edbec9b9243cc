// The main data module as the registration forms use it, against the real
// registration module and database in the same process.
#include "platform/clientdataset/FieldError.h"
#include "platform/variant/Error.h"
#include "tests/client/DeskFixture.h"
#include "tests/support/Printers.h"

using namespace folio;
using namespace folio::clientdataset;
using folio::test::DeskFixture;

namespace {

const QDate Today = QDate::currentDate();

// Covers the field declarations first, then the life of a book with its copies, and last what
// happens when a save is refused. As in the loan tests, provisional keys are replaced by the
// server's on saving.
class DMPrincipalTest : public DeskFixture {
protected:
    ClientDataSet& livro = dmPrincipal.cdsLivro;
    ClientDataSet& item = dmPrincipal.cdsLivroItem;

    // The copies of the current book: key, number, status, date, link.
    QList<VariantList> copies() {
        // Walking the copies moves the cursor to the last one, so code that needs a certain copy
        // must position again afterwards.
        QList<VariantList> seen;
        for (item.first(); !item.eof(); item.next()) {
            seen << VariantList{dmPrincipal.cdsLivroItemIDLIVRO_ITEM->value(),
                                dmPrincipal.cdsLivroItemITEM->value(),
                                dmPrincipal.cdsLivroItemSTATUS->value(),
                                dmPrincipal.cdsLivroItemDATA_ENTRADA->value(),
                                dmPrincipal.cdsLivroItemIDLIVRO->value()};
        }
        return seen;
    }

    void openBook(int key) {
        // Index 0 searches by key. editar() then opens the book the search stands on, together
        // with its copies.
        pesquisar(dmPrincipal.cdsLivroPesquisa, 0, QString::number(key));
        editar(livro, dmPrincipal.cdsLivroPesquisa);
    }
};

} // namespace

// The tables below are compared by position, so the order of the fields is checked along with
// their properties. A field added to a dataset has to be added here at the same place.
TEST_F(DMPrincipalTest, DatasetsAreDeclaredAsTheDeskNeedsThem) {
    // An empty Variant stands for a field without a default, which differs from a default of 0.
    // Size is 0 for types without a length, and an empty display means no format.
    struct Expected {
        const char* name;
        const char* column;
        data::FieldType type;
        int size;
        bool required;
        Variant defaultValue;
        const char* display;
    };
    using T = data::FieldType;
    const QList<QPair<ClientDataSet*, QList<Expected>>> datasets = {
        {&dmPrincipal.cdsEditora,
         {{"cdsEditoraIDEDITORA", "IDEDITORA", T::Integer, 0, true, 0, "000000"},
          {"cdsEditoraEDITORA", "EDITORA", T::String, 100, true, {}, ""}}},
        {&dmPrincipal.cdsPessoa,
         {{"cdsPessoaIDPESSOA", "IDPESSOA", T::Integer, 0, true, 0, "000000"},
          {"cdsPessoaPESSOA", "PESSOA", T::String, 100, true, {}, ""},
          {"cdsPessoaENDERECO", "ENDERECO", T::String, 100, true, {}, ""},
          {"cdsPessoaBAIRRO", "BAIRRO", T::String, 100, true, {}, ""},
          {"cdsPessoaCIDADE", "CIDADE", T::String, 100, true, {}, ""},
          {"cdsPessoaESTADO", "ESTADO", T::FixedString, 2, true, {}, ""},
          {"cdsPessoaTELEFONE", "TELEFONE", T::String, 11, true, {}, ""},
          {"cdsPessoaEMAIL", "EMAIL", T::String, 100, false, {}, ""},
          {"cdsPessoaAVISO_POR", "AVISO_POR", T::FixedString, 1, true, "E", ""}}},
        {&dmPrincipal.cdsLivro,
         {{"cdsLivroIDLIVRO", "IDLIVRO", T::Integer, 0, true, 0, "000000"},
          {"cdsLivroIDEDITORA", "IDEDITORA", T::Integer, 0, true, {}, "000000"},
          {"cdsLivroLIVRO", "LIVRO", T::String, 100, true, {}, ""},
          {"cdsLivroQUANTIDADE", "QUANTIDADE", T::Integer, 0, true, 0, ""},
          {"cdsLivroEDITORA", "EDITORA", T::String, 100, false, {}, ""},
          {"cdsLivroAUTOR", "AUTOR", T::String, 200, false, {}, ""},
          {"cdsLivroISBN", "ISBN", T::String, 17, false, {}, ""},
          {"cdsLivroANO", "ANO", T::Integer, 0, false, {}, ""},
          {"cdsLivroEDICAO", "EDICAO", T::String, 30, false, {}, ""},
          {"cdsLivroASSUNTO", "ASSUNTO", T::String, 200, false, {}, ""},
          {"cdsLivroCLASSIFICACAO", "CLASSIFICACAO", T::String, 30, false, {}, ""},
          {"cdsLivrosqlLivro_Item", "sqlLivro_Item", T::Nested, 0, false, {}, ""}}},
        {&dmPrincipal.cdsLivroItem,
         {{"cdsLivroItemIDLIVRO_ITEM", "IDLIVRO_ITEM", T::Integer, 0, true, 0, "000000"},
          {"cdsLivroItemIDLIVRO", "IDLIVRO", T::Integer, 0, true, {}, ""},
          {"cdsLivroItemITEM", "ITEM", T::Integer, 0, true, {}, ""},
          {"cdsLivroItemSTATUS", "STATUS", T::FixedString, 1, true, {}, ""},
          {"cdsLivroItemDATA_ENTRADA", "DATA_ENTRADA", T::Date, 0, false, {}, ""}}},
        {&dmEmprestimo.cdsEmprestimo,
         {{"cdsEmprestimoIDEMPRESTIMO", "IDEMPRESTIMO", T::Integer, 0, true, 0, "000000"},
          {"cdsEmprestimoIDPESSOA", "IDPESSOA", T::Integer, 0, true, {}, ""},
          {"cdsEmprestimoDATA_EMPRESTIMO", "DATA_EMPRESTIMO", T::Date, 0, true, {}, ""},
          {"cdsEmprestimoPESSOA", "PESSOA", T::String, 100, false, {}, ""},
          {"cdsEmprestimosqlEmprestimo_Item", "sqlEmprestimo_Item", T::Nested, 0, false, {}, ""}}},
        {&dmEmprestimo.cdsEmprestimo_Item,
         {{"cdsEmprestimo_ItemIDEMPRESTIMO_ITEM", "IDEMPRESTIMO_ITEM", T::Integer, 0, false, 0,
           "000000"},
          {"cdsEmprestimo_ItemIDLIVRO_ITEM", "IDLIVRO_ITEM", T::Integer, 0, true, 0, "000000"},
          {"cdsEmprestimo_ItemDATA_PREVISTA", "DATA_PREVISTA", T::Date, 0, true, {}, ""},
          {"cdsEmprestimo_ItemDATA_DEVOLUCAO", "DATA_DEVOLUCAO", T::Date, 0, false, {}, ""},
          {"cdsEmprestimo_ItemLIVRO", "LIVRO", T::String, 100, false, {}, ""},
          {"cdsEmprestimo_ItemIDEMPRESTIMO", "IDEMPRESTIMO", T::Integer, 0, true, {}, ""}}},
    };
    for (const auto& [dataSet, fields] : datasets) {
        // An ASSERT, because the loop reads as many fields as the table lists. The aggregates are
        // not part of this count: cdsLivroItem has five fields here and three aggregates below.
        ASSERT_EQ(dataSet->fieldCount(), fields.size()) << dataSet->name().toStdString();
        for (int i = 0; i < fields.size(); ++i) {
            const Expected& e = fields[i];
            const Field& field = *dataSet->field(i);
            // Names the field in the failure message, since the checks below are shared by all of
            // them.
            SCOPED_TRACE(e.name);
            EXPECT_EQ(field.name(), QLatin1String(e.name));
            EXPECT_EQ(field.fieldName(), QLatin1String(e.column));
            EXPECT_EQ(field.dataType(), e.type);
            EXPECT_EQ(field.size(), e.size);
            EXPECT_EQ(field.required(), e.required);
            EXPECT_EQ(field.defaultValue(), e.defaultValue);
            EXPECT_EQ(field.displayFormat(), QLatin1String(e.display));
        }
    }
    const QList<QPair<Field*, QString>> aggregates = {
        {dmPrincipal.cdsLivroItemIncremento, QStringLiteral("Incremento=MAX(IDLIVRO_ITEM)")},
        {dmPrincipal.cdsLivroItemQuantidade, QStringLiteral("Quantidade=Count(IDLIVRO_ITEM)")},
        {dmPrincipal.cdsLivroItemIncrementoItem, QStringLiteral("IncrementoItem=MAX(ITEM)")},
        {dmEmprestimo.cdsEmprestimo_ItemIncremento,
         QStringLiteral("Incremento=MAX(IDEMPRESTIMO_ITEM)")},
    };
    for (const auto& [field, expected] : aggregates) {
        // Name and expression are joined into one string, for instance "IncrementoItem=MAX(ITEM)",
        // so a mismatch shows both.
        EXPECT_EQ(field->fieldName() + QLatin1Char('=') + field->expression(), expected);
    }
    EXPECT_TRUE(dmPrincipal.cdsLivroItem.aggregatesActive());
    EXPECT_TRUE(dmEmprestimo.cdsEmprestimo_Item.aggregatesActive());
    // cdsLivro has no aggregate in the list above, unlike the two nested datasets, and leaves them
    // off.
    EXPECT_FALSE(dmPrincipal.cdsLivro.aggregatesActive());

    for (ClientDataSet* search :
         {&dmPrincipal.cdsEditoraPesquisa, &dmPrincipal.cdsPessoaPesquisa,
          &dmPrincipal.cdsLivroPesquisa, &dmEmprestimo.cdsEmprestimoPesquisa,
          &dmEmprestimo.cdsBuscaLivros}) {
        // The search datasets declare no fields; their columns are there only once a search has
        // been made, as a later test reads through field(0).
        EXPECT_EQ(search->fieldCount(), 0) << search->name().toStdString();
        EXPECT_FALSE(search->active());
    }
}

// Shows the state before any save: the keys are the client's own, and the copies point to book 0.
TEST_F(DMPrincipalTest, ANewBookStartsAtKeyZeroWithThreeGeneratedCopies) {
    incluir(livro);
    EXPECT_EQ(dmPrincipal.cdsLivroIDLIVRO->value(), Variant(0));
    EXPECT_EQ(dmPrincipal.cdsLivroIDLIVRO->displayText(), QStringLiteral("000000"));
    EXPECT_EQ(dmPrincipal.cdsLivroQUANTIDADE->value(), Variant(0));
    EXPECT_EQ(livro.recordCount(), 1) << "a fetch without a key value brought no record";

    dmPrincipal.cdsLivroQUANTIDADE->setAsInteger(3);
    // gerar() reads QUANTIDADE and adds that many copies, here 3, with keys and numbers 1 to 3,
    // status 'D' and today's date.
    gerar();
    EXPECT_EQ(copies(), QList<VariantList>(
                            {{1, 1, "D", Today, 0}, {2, 2, "D", Today, 0}, {3, 3, "D", Today, 0}}));
}

// The client numbers book and copies for itself, and after the save it must hold what was stored,
// for all six copies and not just the current one.
TEST_F(DMPrincipalTest, SavingANewBookLeavesTheServersKeysInTheBookAndAllItsCopies) {
    addPublisher(1, QStringLiteral("ATICA"));
    // The next keys are 31 for the book and 501 onwards for the copies, well apart from the
    // provisional 0 and 1 to 6.
    database.exec(QStringLiteral("SET GENERATOR GEN_IDLIVRO TO 30"));
    database.exec(QStringLiteral("SET GENERATOR GEN_IDLIVRO_ITEM TO 500"));
    incluir(livro);
    dmPrincipal.cdsLivroLIVRO->setAsString(QStringLiteral("IRACEMA"));
    dmPrincipal.cdsLivroIDEDITORA->setAsInteger(1);
    dmPrincipal.cdsLivroEDITORA->setAsString(QStringLiteral("ATICA"));
    dmPrincipal.cdsLivroQUANTIDADE->setAsInteger(3);
    gerar();
    gerar(); // a second "Gerar" numbers on from the copies there are
    // Two runs of 3: the first gave numbers 1 to 3, the second 4 to 6. QUANTIDADE still says 3 at
    // this point and becomes 6 when the book is posted.
    EXPECT_EQ(dmPrincipal.cdsLivroItemIncrementoItem->value(), Variant(6));

    ASSERT_EQ(salvar(livro), 0);
    EXPECT_EQ(livro.changeCount(), 0);
    EXPECT_EQ(livro.state(), DataSetState::Browse);
    EXPECT_EQ(dmPrincipal.cdsLivroIDLIVRO->value(), Variant(31));
    EXPECT_EQ(dmPrincipal.cdsLivroQUANTIDADE->value(), Variant(6)) << "posting set the copy count";
    EXPECT_EQ(rows(QStringLiteral("SELECT IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE FROM LIVRO")),
              QList<VariantList>({{31, 1, "IRACEMA", 6}}));

    QList<VariantList> stored = rows(QStringLiteral(
        "SELECT IDLIVRO_ITEM, ITEM, STATUS, DATA_ENTRADA, IDLIVRO FROM LIVRO_ITEM ORDER BY ITEM"));
    // An ASSERT, because first() on an empty list is not allowed.
    ASSERT_EQ(stored.size(), 6);
    EXPECT_EQ(stored.first(), VariantList({501, 1, "D", Today, 31}));
    // The query names its columns in the order copies() uses and sorts by ITEM, so the two lists
    // can be compared whole.
    EXPECT_EQ(copies(), stored) << "the client holds what the server stored";
}

// The new copy has key 59 on the client and 201 once saved, whereas its number, 3, stays the same.
TEST_F(DMPrincipalTest, ACopyAddedToAFetchedBookFollowsItsHighestKeyAndNumber) {
    addBook(7, QStringLiteral("DOM CASMURRO"), {57, 58});
    database.exec(QStringLiteral("SET GENERATOR GEN_IDLIVRO_ITEM TO 200"));
    openBook(7);
    ASSERT_EQ(livro.state(), DataSetState::Edit);
    EXPECT_EQ(dmPrincipal.cdsLivroIDLIVRO->displayText(), QStringLiteral("000007"));

    item.append(); // the navigator's insert
    // The highest key is 58 and the highest number 2, so the new copy gets 59 and 3. Its link is
    // the fetched book's real key, 7, not 0.
    EXPECT_EQ(dmPrincipal.cdsLivroItemIDLIVRO_ITEM->value(), Variant(59));
    EXPECT_EQ(dmPrincipal.cdsLivroItemITEM->value(), Variant(3));
    EXPECT_EQ(dmPrincipal.cdsLivroItemIDLIVRO->value(), Variant(7));
    item.post();

    ASSERT_EQ(salvar(livro), 0);
    // The fetched copies keep their keys; only the added one takes a value from the generator.
    EXPECT_EQ(
        rows(QStringLiteral("SELECT IDLIVRO_ITEM, ITEM, IDLIVRO FROM LIVRO_ITEM ORDER BY ITEM")),
        QList<VariantList>({{57, 1, 7}, {58, 2, 7}, {201, 3, 7}}));
    item.last();
    EXPECT_EQ(dmPrincipal.cdsLivroItemIDLIVRO_ITEM->value(), Variant(201));
    EXPECT_EQ(dmPrincipal.cdsLivroItemITEM->value(), Variant(3));
    // The third copy is counted without anyone typing a quantity, because posting the book sets
    // it.
    EXPECT_EQ(dmPrincipal.cdsLivroQUANTIDADE->value(), Variant(3));
}

// Numbers come from the highest one present. With copy 3 deleted the highest is 2, so the next is
// 3 again; the key likewise goes from 58 to 59.
TEST_F(DMPrincipalTest, DeletingTheHighestNumberedCopyLetsTheNextOneReuseItsNumber) {
    addBook(7, QStringLiteral("DOM CASMURRO"), {57, 58, 59});
    openBook(7);
    item.last();
    item.deleteRecord();
    item.append();
    EXPECT_EQ(dmPrincipal.cdsLivroItemITEM->value(), Variant(3));
    // The provisional key equals that of the copy just deleted, so the same save carries a
    // deletion and an insertion under key 59. The deletion must not hit the new copy.
    EXPECT_EQ(dmPrincipal.cdsLivroItemIDLIVRO_ITEM->value(), Variant(59));
    item.post();
    ASSERT_EQ(salvar(livro), 0);
    EXPECT_EQ(rows(QStringLiteral("SELECT ITEM FROM LIVRO_ITEM ORDER BY ITEM")),
              QList<VariantList>({{1}, {2}, {3}}));
    EXPECT_EQ(
        database.scalar(QStringLiteral("SELECT COUNT(*) FROM LIVRO_ITEM WHERE IDLIVRO_ITEM = 59")),
        Variant(0))
        << "the deleted copy is gone, the new one has a key of the server's";
}

// A quantity typed by hand does not survive posting. With no copies, 7 becomes 0; with five
// copies, 2 becomes 5.
TEST_F(DMPrincipalTest, PostingABookSetsItsQuantityToItsCopyCount) {
    addPublisher(1, QStringLiteral("ATICA"));
    struct Case {
        int generated;
        int typedAfterwards;
        int expected;
    };
    for (const Case& c : {Case{0, 7, 0}, Case{5, 2, 5}}) {
        incluir(livro);
        dmPrincipal.cdsLivroLIVRO->setAsString(QStringLiteral("IRACEMA"));
        dmPrincipal.cdsLivroIDEDITORA->setAsInteger(1);
        // The field has two uses: before gerar() it says how many copies to make, and after it the
        // typed value is what posting must overrule.
        dmPrincipal.cdsLivroQUANTIDADE->setAsInteger(c.generated);
        gerar();
        dmPrincipal.cdsLivroQUANTIDADE->setAsInteger(c.typedAfterwards);
        livro.post();
        EXPECT_EQ(dmPrincipal.cdsLivroQUANTIDADE->value(), Variant(c.expected))
            << c.generated << " copies";
        // The book was posted but not sent, so cancelling drops it and the next case starts from
        // an empty dataset.
        cancelar(livro);
    }
}

// Posting is refused on the client, so nothing is sent and the user can go on filling in the same
// record.
TEST_F(DMPrincipalTest, ARequiredFieldLeftEmptyIsRefusedAndTheRecordStaysInInsert) {
    struct Case {
        ClientDataSet* record;
        QList<QPair<const char*, Variant>> typed;
        QString message;
    };
    // The message names the first empty required field in declaration order. For a person that is
    // TELEFONE: EMAIL may be empty and AVISO_POR has the default "E". For a book it is IDEDITORA,
    // as the key defaults to 0.
    const QList<Case> cases = {
        {&dmPrincipal.cdsLivro,
         {{"LIVRO", "IRACEMA"}},
         QStringLiteral("Field 'IDEDITORA' must have a value")},
        {&dmPrincipal.cdsEditora, {}, QStringLiteral("Field 'EDITORA' must have a value")},
        {&dmPrincipal.cdsPessoa,
         {{"PESSOA", "ANA"},
          {"ENDERECO", "RUA A"},
          {"BAIRRO", "CENTRO"},
          {"CIDADE", "SANTOS"},
          {"ESTADO", "SP"}},
         QStringLiteral("Field 'TELEFONE' must have a value")},
        {&dmEmprestimo.cdsEmprestimo, {}, QStringLiteral("Field 'IDPESSOA' must have a value")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record->name().toStdString());
        incluir(*c.record);
        for (const auto& [column, value] : c.typed) {
            c.record->fieldByName(QLatin1String(column)).setValue(value);
        }
        try {
            // Reaching the line after this call means nothing was thrown, so that line reports the
            // failure.
            salvar(*c.record);
            ADD_FAILURE() << "saved";
        } catch (const FieldError& error) {
            EXPECT_EQ(error.message(), c.message);
        }
        // Insert, not Browse: the record was not posted, unlike one that the server refuses.
        EXPECT_EQ(c.record->state(), DataSetState::Insert);
        cancelar(*c.record);
    }
    // RDB$DATABASE has exactly one row, so the four counts are added up in a single result, and 0
    // means no table received anything.
    EXPECT_EQ(
        database.scalar(QStringLiteral(
            "SELECT (SELECT COUNT(*) FROM LIVRO) + (SELECT COUNT(*) FROM EDITORA) + "
            "(SELECT COUNT(*) FROM PESSOA) + (SELECT COUNT(*) FROM EMPRESTIMO) FROM RDB$DATABASE")),
        Variant(qint64(0)));
}

// The publisher is deleted behind the desk's back, so the update finds no row. The typed name must
// still be there for the user.
TEST_F(DMPrincipalTest, ARefusedSaveAnswersOneAndKeepsTheRecord) {
    addPublisher(5, QStringLiteral("ATICA"));
    pesquisar(dmPrincipal.cdsEditoraPesquisa, 1, QStringLiteral("AT"));
    ASSERT_EQ(dmPrincipal.cdsEditoraPesquisa.recordCount(), 1);
    EXPECT_EQ(dmPrincipal.cdsEditoraPesquisa.field(0)->fieldName(), QStringLiteral("IDEDITORA"));
    editar(dmPrincipal.cdsEditora, dmPrincipal.cdsEditoraPesquisa);
    dmPrincipal.cdsEditoraEDITORA->setAsString(QStringLiteral("ATICA SA"));
    database.exec(QStringLiteral("DELETE FROM EDITORA")); // gone meanwhile

    EXPECT_EQ(salvar(dmPrincipal.cdsEditora), 1);
    // Posting on the client had already succeeded when the server refused, so the record browses
    // while its change stays pending.
    EXPECT_EQ(dmPrincipal.cdsEditora.state(), DataSetState::Browse);
    EXPECT_EQ(dmPrincipal.cdsEditora.changeCount(), 1) << "the refused record stays in the log";
    EXPECT_EQ(dmPrincipal.cdsEditoraEDITORA->asString(), QStringLiteral("ATICA SA"));

    // Cancelling gives up the pending change and closes the dataset.
    cancelar(dmPrincipal.cdsEditora);
    EXPECT_FALSE(dmPrincipal.cdsEditora.active());
}

// Two books match "DOM", so the test can tell whether only the chosen one disappears, both from
// the tables and from the search.
TEST_F(DMPrincipalTest, DeletingABookRemovesItAndItsCopiesAndTheSearchRefreshes) {
    addBook(7, QStringLiteral("DOM CASMURRO"), {57, 58});
    addBook(8, QStringLiteral("DOM QUIXOTE"), {60});
    ClientDataSet& search = dmPrincipal.cdsLivroPesquisa;
    pesquisar(search, 1, QStringLiteral("DOM"));
    ASSERT_EQ(search.recordCount(), 2);
    // The order of the search result is not relied on: the loop looks for key 7, and the ASSERT
    // below catches a search that ended without it.
    for (search.first(); search.field(0)->asInteger() != 7 && !search.eof(); search.next()) {
    }
    editar(livro, search);
    ASSERT_EQ(dmPrincipal.cdsLivroIDLIVRO->asInteger(), 7);

    livro.deleteRecord(); // "Excluir"
    // 0 means that no error is tolerated, and the result is the number of errors. deleteRecord()
    // alone changes only the client's copy.
    ASSERT_EQ(livro.applyUpdates(0), 0);
    // Repeats the search with the text given before, so the deleted book drops out without being
    // searched for again.
    search.refresh();
    EXPECT_EQ(search.recordCount(), 1);
    EXPECT_EQ(search.fieldByName(QStringLiteral("IDLIVRO")).asInteger(), 8);
    // Copies 57 and 58 went with their book, though only the book was deleted by the test; copy 60
    // belongs to book 8.
    EXPECT_EQ(rows(QStringLiteral("SELECT IDLIVRO_ITEM FROM LIVRO_ITEM")),
              QList<VariantList>({{60}}));
}

namespace {

// A second desk on the same database: its own client connection and, on the
// server, its own registration module.
struct OtherDesk {
#ifdef FOLIO_DESK_REMOTE
    // Port and login handler are set before any dataset is used, because the link is opened by the
    // first request and needs both by then.
    explicit OtherDesk(const test::RemoteDesk& desk) {
        dmPrincipal.sckConexaoServer.Port = desk.port();
        const test::TestUser* user = desk.user();
        // The handler keeps a pointer to the desk's user, so that desk must outlive this one.
        dmPrincipal.sckConexaoServer.onOpened = [user](socket::SocketConnection& opened) {
            test::RemoteDesk::logIn(opened, *user);
        };
    }
    client::TDMPrincipal dmPrincipal;
#else
    // The members below are built in the order they are declared, and each uses the one before it:
    // server, context, module, link, client module. They are destroyed in reverse, so the client
    // goes before the link it uses.
    explicit OtherDesk(const db::ConnectionSettings& settings) : servidor(settings) {}
    server::Servidor servidor; // an attachment of its own
    server::LinkContext context{servidor};
    server::TRDMPrincipal rdmPrincipal{context};
    provider::LocalConnection link{rdmPrincipal};
    client::TDMPrincipal dmPrincipal{&link};
#endif
};

} // namespace

// The two desks read the same person before either saves. A second save to the same field is
// refused; one to another field is accepted and must leave the first desk's change in place.
TEST_F(DMPrincipalTest, TwoDesksSavingOnePersonLoseNoChange) {
    struct Case {
        const char* what;
        const char* secondField; // the field the second desk changes
        bool secondStored;
    };
    const Case cases[] = {
        {"the same field", "ENDERECO", false},
        {"different fields", "TELEFONE", true},
    };
    int person = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new person for each case, key 1 and then 2, so the address changed in the first case
        // plays no part in the second.
        addPerson(++person, QStringLiteral("ANA"));
#ifdef FOLIO_DESK_REMOTE
        OtherDesk other(desk);
#else
        OtherDesk other(database.settings());
#endif
        ClientDataSet& first = dmPrincipal.cdsPessoa;
        ClientDataSet& second = other.dmPrincipal.cdsPessoa;
        pesquisar(dmPrincipal.cdsPessoaPesquisa, 0, QString::number(person));
        // Both desks must hold the record before the first save below. Fetching the second one
        // later would give it the new address, and there would be no conflict.
        editar(first, dmPrincipal.cdsPessoaPesquisa);
        pesquisar(other.dmPrincipal.cdsPessoaPesquisa, 0, QString::number(person));
        editar(second, other.dmPrincipal.cdsPessoaPesquisa);

        first.fieldByName(QStringLiteral("ENDERECO")).setAsString(QStringLiteral("RUA DA DESK 1"));
        ASSERT_EQ(salvar(first), 0) << first.applyErrors().join(QLatin1Char(' ')).toStdString();
        // "99" goes to ENDERECO in the first case, which the first desk has just changed, and to
        // TELEFONE in the second, which it left alone.
        second.fieldByName(QString::fromLatin1(c.secondField)).setAsString(QStringLiteral("99"));
        const int failed = salvar(second);

        // value(0) gives an empty list when no row came back, so a missing person shows up as a
        // failed comparison and not as a bad index.
        const VariantList stored =
            database
                .rows(QStringLiteral("SELECT ENDERECO, TELEFONE FROM PESSOA WHERE IDPESSOA = ?"),
                      {person})
                .value(0);
        EXPECT_EQ(stored.value(0), Variant(QStringLiteral("RUA DA DESK 1")))
            << "the first desk's address is kept";
        if (c.secondStored) {
            EXPECT_EQ(failed, 0) << second.applyErrors().join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(stored.value(1), Variant(QStringLiteral("99")));
        } else {
            // One record refused. The message tells the user to search again, since the copy on
            // this desk still has the old address as its starting point.
            EXPECT_EQ(failed, 1);
            EXPECT_EQ(second.applyErrors(),
                      QStringList{QStringLiteral("O registro foi alterado por outra estação. "
                                                 "Pesquise-o de novo antes de salvar !")});
            EXPECT_EQ(second.changeCount(), 1) << "the refused change stays to be looked at";
        }
        cancelar(first);
        cancelar(second);
    }
}
