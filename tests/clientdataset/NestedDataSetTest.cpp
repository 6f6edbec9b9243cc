// Nested datasets: a detail showing the nested rows of its master's current
// row, the link, cascades and the aggregates over the detail rows.
#include "platform/clientdataset/ClientDataSet.h"
#include "platform/variant/Error.h"
#include "tests/clientdataset/FakeAppServer.h"
#include "tests/clientdataset/Packets.h"
#include "tests/support/Printers.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace folio;
using namespace folio::clientdataset;
using folio::test::Book;

namespace {

// Books with their copies, declared as the desk's data module declares them.
class BookTest : public ::testing::Test {
protected:
    // The master is declared before the detail. Members are destroyed in reverse order, so the
    // detail goes first here; the opposite order is tested in DataSetLifetime.
    ClientDataSet cdsLivro{QStringLiteral("cdsLivro")};
    ClientDataSet cdsLivroItem{QStringLiteral("cdsLivroItem")};
    Field* incremento = nullptr;
    Field* quantidade = nullptr;
    Field* incrementoItem = nullptr;

    // The order matters: the nested field must be declared on cdsLivro before fieldByName can find
    // it for the link, and the aggregates are added to a detail that already has its columns.
    void SetUp() override {
        test::declareLayout(cdsLivro, test::bookFields());
        test::declareLayout(cdsLivroItem, schema::livroItemLayout());
        cdsLivroItem.setDataSetField(&cdsLivro.fieldByName(QStringLiteral("sqlLivro_Item")));
        incremento = cdsLivroItem.addAggregate(QStringLiteral("cdsLivroItemIncremento"),
                                               QStringLiteral("Incremento"),
                                               QStringLiteral("MAX(IDLIVRO_ITEM)"));
        quantidade = cdsLivroItem.addAggregate(QStringLiteral("cdsLivroItemQuantidade"),
                                               QStringLiteral("Quantidade"),
                                               QStringLiteral("Count(IDLIVRO_ITEM)"));
        incrementoItem = cdsLivroItem.addAggregate(QStringLiteral("cdsLivroItemIncrementoItem"),
                                                   QStringLiteral("IncrementoItem"),
                                                   QStringLiteral("MAX(ITEM)"));
        cdsLivroItem.setAggregatesActive(true);
    }

    void load(const QList<Book>& books) { cdsLivro.setData(test::booksPacket(books).encode()); }

    Field& book(const char* name) { return cdsLivro.fieldByName(QLatin1String(name)); }
    Field& copy(const char* name) { return cdsLivroItem.fieldByName(QLatin1String(name)); }

    // Walks the detail's own cursor to the end and leaves it there, so a test that then needs a
    // certain copy has to move again, as with first().
    QList<int> copyKeys() {
        QList<int> keys;
        cdsLivroItem.first();
        while (!cdsLivroItem.eof()) {
            keys << copy("IDLIVRO_ITEM").asInteger();
            cdsLivroItem.next();
        }
        return keys;
    }

    // A copy row as the form's generator adds it.
    void addCopy(int key, int item) {
        // On a browsing book this append also puts the book into edit. The copy is posted here but
        // the book is not, so the caller decides whether to post or cancel it.
        cdsLivroItem.append();
        copy("IDLIVRO_ITEM").setAsInteger(key);
        copy("ITEM").setAsInteger(item);
        copy("STATUS").setAsString(QStringLiteral("D"));
        cdsLivroItem.post();
    }

    // Leaves the new book unposted, so that copies can be added under it. Its key stays at the
    // placeholder 0 unless the test changes it.
    void newBook(const QString& title) {
        cdsLivro.append();
        book("IDLIVRO").setAsInteger(0);
        book("IDEDITORA").setAsInteger(1);
        book("LIVRO").setAsString(title);
        book("QUANTIDADE").setAsInteger(0);
    }
};

} // namespace

TEST_F(BookTest, TheDetailShowsTheRowsOfTheCurrentMaster) {
    EXPECT_FALSE(cdsLivroItem.active());
    load({{10, "DOM CASMURRO", {{57, 1}, {58, 2}}},
          {11, "IRACEMA", {{60, 1}}},
          {12, "O CORTICO", {}}});
    EXPECT_TRUE(cdsLivroItem.active()) << "a detail is open while its master is";
    EXPECT_EQ(copyKeys(), QList<int>({57, 58}));
    cdsLivro.next();
    EXPECT_EQ(copyKeys(), QList<int>({60}));
    cdsLivro.next();
    // The third book has no copies: the detail stays open with no rows, and reading a field of it
    // gives null instead of failing.
    EXPECT_TRUE(cdsLivroItem.isEmpty());
    EXPECT_TRUE(copy("IDLIVRO_ITEM").isNull());

    struct : DataSetObserver {
        int changes = 0;
        void dataSetChanged(ClientDataSet&) override { ++changes; }
    } observer;
    // The observer is added only now, so the moves above are not counted and first(), going from
    // the third book to the first, must account for exactly one change.
    cdsLivroItem.addObserver(&observer);
    cdsLivro.first();
    EXPECT_EQ(observer.changes, 1) << "the detail tells its data sources when its master moves";
    cdsLivroItem.removeObserver(&observer);
    // Puts the detail on copy 58 before the master leaves and returns. Finding 57 afterwards shows
    // that the detail's old position is not kept.
    cdsLivroItem.last();
    cdsLivro.next();
    cdsLivro.prior();
    EXPECT_EQ(copy("IDLIVRO_ITEM").asInteger(), 57)
        << "back on a master, the detail starts at its first row";

    cdsLivro.close();
    EXPECT_FALSE(cdsLivroItem.active());
    EXPECT_EQ(cdsLivroItem.recordCount(), 0);
}

TEST_F(BookTest, ANewDetailRowTakesTheMastersKeyAndPutsABrowsingMasterIntoEdit) {
    load({{10, "DOM CASMURRO", {{57, 1}}}});
    ASSERT_EQ(cdsLivro.state(), DataSetState::Browse);
    cdsLivroItem.append();
    EXPECT_EQ(cdsLivro.state(), DataSetState::Edit);
    EXPECT_EQ(copy("IDLIVRO").value(), Variant(10));
    // Copy and book are both cancelled, so that the book is browsing again and the Edit state seen
    // after the delete below can come only from that delete.
    cdsLivroItem.cancel();
    cdsLivro.cancel();

    // Deleting a detail row edits the master as well.
    cdsLivroItem.deleteRecord();
    EXPECT_EQ(cdsLivro.state(), DataSetState::Edit);
    cdsLivro.post();

    // Under a new master the link is the master's placeholder key, whatever
    // the key holds when the row is inserted.
    newBook(QStringLiteral("IRACEMA"));
    addCopy(1, 1);
    EXPECT_EQ(copy("IDLIVRO").value(), Variant(0));
    // The first copy was posted while the key was 0. The key is changed between the two inserts,
    // so the second copy must read it anew and take -7.
    book("IDLIVRO").setAsInteger(-7);
    cdsLivroItem.append();
    EXPECT_EQ(copy("IDLIVRO").value(), Variant(-7));
    cdsLivroItem.cancel();
}

TEST_F(BookTest, AggregatesFollowEveryPostAndDeleteOfTheCurrentMaster) {
    load({{10, "DOM CASMURRO", {{57, 1}, {58, 2}}},
          {11, "IRACEMA", {{60, 4}}},
          {12, "O CORTICO", {}}});
    // Reads the aggregates in a fixed order: highest copy key, number of copies, highest ITEM.
    // Copies {57, 1} and {58, 2} give 58, 2, 2.
    auto values = [&] {
        return VariantList{incremento->value(), quantidade->value(), incrementoItem->value()};
    };
    EXPECT_EQ(values(), VariantList({58, 2, 2}));

    cdsLivroItem.append();
    copy("IDLIVRO_ITEM").setAsInteger(59);
    copy("ITEM").setAsInteger(3);
    EXPECT_EQ(values(), VariantList({58, 2, 2})) << "a row counts once it is posted";
    copy("STATUS").setAsString(QStringLiteral("D"));
    cdsLivroItem.post();
    EXPECT_EQ(values(), VariantList({59, 3, 3}));

    // The last row is the copy 59 just posted. A maximum cannot be adjusted by subtraction when
    // its row goes, so 58 has to be found again among the rows left.
    cdsLivroItem.last();
    cdsLivroItem.deleteRecord();
    EXPECT_EQ(values(), VariantList({58, 2, 2})) << "the highest deleted, the next one stands";

    // Key 57 becomes 100 in the first row. The highest key follows to 100, while the count stays 2
    // and the highest ITEM still comes from the other copy.
    cdsLivroItem.first();
    cdsLivroItem.edit();
    copy("IDLIVRO_ITEM").setAsInteger(100);
    cdsLivroItem.post();
    EXPECT_EQ(values(), VariantList({100, 2, 2}));

    // The changes to the copies left the book in edit, so it is posted before the move. The next
    // book has the single copy {60, 4}, hence 60, 1, 4.
    cdsLivro.post();
    cdsLivro.next();
    EXPECT_EQ(values(), VariantList({60, 1, 4})) << "each master has its own";
    // Deletes the only copy of the second book, so the aggregates go from values to null. The
    // third book, checked next, never had a copy and must give the same.
    cdsLivroItem.deleteRecord();
    EXPECT_EQ(values(), VariantList({Variant::null(), Variant::null(), Variant::null()}));
    cdsLivro.post();
    cdsLivro.next();
    EXPECT_EQ(values(), VariantList({Variant::null(), Variant::null(), Variant::null()}))
        << "over no rows every aggregate is null, the count included";
    cdsLivro.first();
    EXPECT_EQ(values(), VariantList({100, 2, 2}));

    cdsLivroItem.setAggregatesActive(false);
    EXPECT_TRUE(incremento->isNull());
}

TEST_F(BookTest, DeletingAMasterTakesItsRowsAndLogsOnlyItsDeletion) {
    load({{10, "DOM CASMURRO", {{57, 1}, {58, 2}}}, {11, "IRACEMA", {{60, 1}}}});
    // Two changes under book 10: copy 59 is inserted and copy 57 modified. Posting the book, whose
    // own fields are untouched, adds no third one, so changeCount is 2.
    addCopy(59, 3);
    cdsLivroItem.first();
    cdsLivroItem.edit();
    copy("STATUS").setAsString(QStringLiteral("E"));
    cdsLivroItem.post();
    cdsLivro.post();
    ASSERT_EQ(cdsLivro.changeCount(), 2);

    cdsLivro.first();
    cdsLivro.deleteRecord();
    EXPECT_EQ(cdsLivro.recordCount(), 1);
    // With book 10 gone the master stands on book 11, and the detail shows that book's copy.
    EXPECT_EQ(copyKeys(), QList<int>({60}));
    data::Delta delta = cdsLivro.delta();
    ASSERT_EQ(delta.changes.size(), 1);
    EXPECT_EQ(delta.changes[0].kind, data::UpdateKind::Delete);
    // IDLIVRO is the first column of a book, so oldValues[0] is the key by which the deleted
    // record is known.
    EXPECT_EQ(delta.changes[0].oldValues[0], Variant(10));
    // Both forms say that no copy is listed: no detail lists at all, or one empty list for the
    // single nested field.
    EXPECT_TRUE(delta.changes[0].details.isEmpty() ||
                delta.changes[0].details == QList<QList<data::Change>>{{}});
    EXPECT_EQ(cdsLivro.changeCount(), 1);

    // Takes back the deletion and the earlier changes to the copies as well: 59 is gone again, 57
    // has its status D back, and the count returns to 2.
    cdsLivro.cancelUpdates();
    EXPECT_EQ(cdsLivro.recordCount(), 2);
    EXPECT_EQ(book("IDLIVRO").asInteger(), 10) << "back in its place";
    EXPECT_EQ(copyKeys(), QList<int>({57, 58}));
    cdsLivroItem.first();
    EXPECT_EQ(copy("STATUS").asString(), QStringLiteral("D"));
    EXPECT_EQ(quantidade->value(), Variant(2));
}

TEST_F(BookTest, AMasterKeyChangeFollowsIntoItsRowsWithoutEntriesOfItsOwn) {
    load({{11, "IRACEMA", {{60, 1}, {61, 2}}}});
    cdsLivro.edit();
    book("IDLIVRO").setAsInteger(111);
    // The new key is carried into the link column of both copies when the book is posted, so that
    // they still belong to it.
    cdsLivro.post();
    cdsLivroItem.first();
    EXPECT_EQ(copy("IDLIVRO").value(), Variant(111));
    cdsLivroItem.next();
    EXPECT_EQ(copy("IDLIVRO").value(), Variant(111));

    data::Delta delta = cdsLivro.delta();
    ASSERT_EQ(delta.changes.size(), 1);
    EXPECT_EQ(delta.changes[0].kind, data::UpdateKind::Modify);
    EXPECT_EQ(delta.changes[0].newValues[0], Variant(111));
    // One list for the one nested field, with nothing in it: the copies' changed link is not
    // logged, and changeCount below stays at 1 for the book alone.
    EXPECT_EQ(delta.changes[0].details, QList<QList<data::Change>>{{}});
    EXPECT_EQ(cdsLivro.changeCount(), 1);
}

TEST_F(BookTest, TheMasterPostsItsDetailsFirstAndCancelsThemWithItsInsert) {
    load({});
    newBook(QStringLiteral("IRACEMA"));
    addCopy(1, 1);
    // This second copy is left unposted on purpose, so that posting the book has to deal with it.
    cdsLivroItem.append();
    copy("IDLIVRO_ITEM").setAsInteger(2);
    copy("ITEM").setAsInteger(2);
    copy("STATUS").setAsString(QStringLiteral("D"));
    // No count can be -1, so the check below also fails if the handler never runs.
    int countAtBeforePost = -1;
    // An aggregate counts posted rows only. Reading 2 inside the handler therefore proves that the
    // pending copy was posted before the handler was called.
    cdsLivro.events().beforePost = [&](ClientDataSet&) {
        countAtBeforePost = quantidade->asInteger();
    };
    cdsLivro.post();
    EXPECT_EQ(cdsLivroItem.state(), DataSetState::Browse);
    EXPECT_EQ(countAtBeforePost, 2) << "the pending copy was posted before the book's before-post";

    // The copies do not appear as changes beside the book: the delta has one Insert for the book,
    // and the two inserted copies lie in its first detail list.
    data::Delta delta = cdsLivro.delta();
    ASSERT_EQ(delta.changes.size(), 1);
    EXPECT_EQ(delta.changes[0].kind, data::UpdateKind::Insert);
    ASSERT_EQ(delta.changes[0].details.size(), 1);
    ASSERT_EQ(delta.changes[0].details[0].size(), 2);
    EXPECT_EQ(delta.changes[0].details[0][1].kind, data::UpdateKind::Insert);
    EXPECT_EQ(delta.changes[0].details[0][1].newValues[0], Variant(2));

    // The handler holds a reference to a local variable of this test, while the dataset belongs to
    // the fixture and outlives it.
    cdsLivro.events().beforePost = nullptr;
    newBook(QStringLiteral("O CORTICO"));
    addCopy(1, 1);
    cdsLivro.cancel();
    EXPECT_EQ(cdsLivro.recordCount(), 1);
    // The three are the first book and its two copies. The copy added under the cancelled book had
    // already been posted, yet it must not be counted.
    EXPECT_EQ(cdsLivro.changeCount(), 3) << "the cancelled book's copy went with it";
    EXPECT_EQ(copyKeys(), QList<int>({1, 2}));
}

TEST_F(BookTest, AMasterChangedOnlyInItsRowsIsPostedNotDropped) {
    load({{10, "DOM CASMURRO", {{57, 1}}}});
    addCopy(58, 2); // puts the book into edit
    ASSERT_EQ(cdsLivro.state(), DataSetState::Edit);
    // The book's own fields are unchanged, so a check of those alone would cancel the edit and
    // lose copy 58. The posted copy must count as a change of the book.
    cdsLivro.checkBrowseMode();
    EXPECT_EQ(cdsLivro.state(), DataSetState::Browse);
    EXPECT_EQ(copyKeys(), QList<int>({57, 58}));

    data::Delta delta = cdsLivro.delta();
    ASSERT_EQ(delta.changes.size(), 1);
    // The book is sent as Unmodified with its old values, since its key is needed to place the
    // copy. Only the new copy 58 is listed below it; the untouched 57 is not.
    EXPECT_EQ(delta.changes[0].kind, data::UpdateKind::Unmodified);
    EXPECT_EQ(delta.changes[0].oldValues[0], Variant(10));
    ASSERT_EQ(delta.changes[0].details.size(), 1);
    ASSERT_EQ(delta.changes[0].details[0].size(), 1);
    EXPECT_EQ(delta.changes[0].details[0][0].kind, data::UpdateKind::Insert);
    // The nested field is the last one in bookFields. The delta repeats its link and its columns,
    // so the receiver can read the copies from the delta itself.
    EXPECT_EQ(delta.fields.last().masterLink, QStringLiteral("IDLIVRO"));
    EXPECT_EQ(delta.fields.last().fields, schema::livroItemLayout());
}

TEST_F(BookTest, ADetailOnAFieldTheMasterLacksIsAnError) {
    ClientDataSet master(QStringLiteral("cdsMestre"));
    test::declareLayout(master, test::bookFields());
    // Declared on the dataset but absent from the packet, which is built from bookFields. The
    // mismatch therefore shows when the data is set, not when the field is declared.
    master.addDataSetField(QStringLiteral("cdsMestreOutro"), QStringLiteral("sqlOutro"));
    ClientDataSet detail(QStringLiteral("cdsDetalhe"));
    detail.setDataSetField(&master.fieldByName(QStringLiteral("sqlOutro")));
    // Caught by hand rather than with EXPECT_THROW because the message matters too: it has to name
    // the dataset and the field.
    try {
        master.setData(test::booksPacket({}).encode());
        FAIL() << "opened with a nested field the packet lacks";
    } catch (const Error& error) {
        EXPECT_EQ(error.message(), QStringLiteral("cdsMestre: Field 'sqlOutro' not found"));
    }
    EXPECT_FALSE(detail.active());
}

// However the master comes to stand on another row, the detail follows at
// once and tells its observers, so that a grid on it never goes on showing
// the copies of another book.
TEST_F(BookTest, TheDetailFollowsEveryChangeOfTheMastersRowAndSaysSo) {
    struct : DataSetObserver {
        ClientDataSet* detail = nullptr;
        QList<int> counts; // the detail's rows at each data change
        // The row count is taken inside the call, so a notice sent before the detail has its new
        // rows records the old number and fails the test.
        void dataSetChanged(ClientDataSet&) override { counts << detail->recordCount(); }
    } observer;
    observer.detail = &cdsLivroItem;
    cdsLivroItem.addObserver(&observer);

    struct Case {
        const char* what;
        std::function<void()> change;
        QList<int> keys; // of the copies shown afterwards
    };
    const QList<Case> cases = {
        {"a posted book that leaves the filter",
         [&] {
             // Packet books all have publisher 1, so the filter first shows all three. Once book
             // 10 is posted with publisher 2 it drops out, and book 11 with copy 60 becomes
             // current.
             cdsLivro.setFilter(QStringLiteral("IDEDITORA = 1"));
             cdsLivro.setFiltered(true);
             cdsLivro.edit();
             book("IDEDITORA").setAsInteger(2);
             cdsLivro.post();
         },
         {60}},
        {"a new book that its handler refuses",
         [&] {
             // The handler throws in the middle of the insert. The master must return to book 10,
             // and the detail to its copies 57 and 58.
             cdsLivro.events().onNewRecord = [](ClientDataSet&) {
                 throw Error(QStringLiteral("refused"));
             };
             EXPECT_THROW(cdsLivro.insert(), Error);
         },
         {57, 58}},
        {"a new current book taken away by cancelUpdates",
         [&] {
             // The new book is posted and has no copies, so the detail is empty until
             // cancelUpdates removes the book and book 10 is current again.
             cdsLivro.insert();
             book("IDLIVRO").setAsInteger(0);
             book("IDEDITORA").setAsInteger(1);
             book("LIVRO").setAsString(QStringLiteral("NOVO"));
             book("QUANTIDADE").setAsInteger(0);
             cdsLivro.post();
             cdsLivro.cancelUpdates();
         },
         {57, 58}},
    };
    for (const Case& c : cases) {
        // Each case starts afresh. Without new events, the refusing handler of the second case
        // would also stop the insert of the third.
        cdsLivro.close();
        cdsLivro.setFiltered(false);
        cdsLivro.events() = DataSetEvents();
        load({{10, "DOM CASMURRO", {{57, 1}, {58, 2}}},
              {11, "IRACEMA", {{60, 1}}},
              {12, "O CORTICO", {}}});
        // Loading notifies the detail's observers too. Those entries are dropped, so that what
        // remains was caused by the change under test.
        observer.counts.clear();
        c.change();
        // An assertion and not an expectation, because last() must not be called on an empty list.
        ASSERT_FALSE(observer.counts.isEmpty()) << c.what;
        EXPECT_EQ(observer.counts.last(), c.keys.size()) << c.what;
        EXPECT_EQ(copyKeys(), c.keys) << c.what;
    }
    cdsLivroItem.removeObserver(&observer);
}

namespace {

// Records what a dataset tells an observer about its life.
struct LifeWatcher : DataSetObserver {
    QStringList log;
    // Logs whether the dataset is open, not which state it entered, so a change between two open
    // states also reads "open".
    void stateChanged(ClientDataSet& dataSet) override {
        log << (dataSet.active() ? QStringLiteral("open") : QStringLiteral("closed"));
    }
    void dataSetDestroyed(ClientDataSet&) override { log << QStringLiteral("destroyed"); }
};

} // namespace

// A dataset tells its observers when it goes, and a detail outliving its
// master is closed, says so, and holds nothing of the master's rows, even
// with a row of its own pending.
TEST(DataSetLifetime, ObserversAndDetailsAreToldWhenADatasetGoes) {
    // Declared outside the block that holds the master, so the detail is still there when the
    // master is destroyed at the closing brace.
    ClientDataSet detail(QStringLiteral("cdsLivroItem"));
    test::declareLayout(detail, schema::livroItemLayout());
    LifeWatcher onMaster;
    LifeWatcher onDetail;
    {
        ClientDataSet master(QStringLiteral("cdsLivro"));
        test::declareLayout(master, test::bookFields());
        detail.setDataSetField(&master.fieldByName(QStringLiteral("sqlLivro_Item")));
        master.setData(test::booksPacket({{10, QStringLiteral("IRACEMA"), {{57, 1}}}}).encode());
        master.addObserver(&onMaster);
        detail.addObserver(&onDetail);
        detail.append();
        detail.fieldByName(QStringLiteral("ITEM")).setAsInteger(2);
        // Cleared as the last step of the block, so that the logs hold only what the master's
        // destruction causes.
        onMaster.log.clear();
        onDetail.log.clear();
    }
    // The master reports "destroyed" with no "closed" before it. The detail reports "closed"
    // alone, because it still exists.
    EXPECT_EQ(onMaster.log, QStringList({QStringLiteral("destroyed")}));
    EXPECT_EQ(onDetail.log, QStringList({QStringLiteral("closed")}));
    EXPECT_FALSE(detail.active());
    EXPECT_EQ(detail.state(), DataSetState::Inactive);
    EXPECT_EQ(detail.master(), nullptr);
    EXPECT_EQ(detail.recordCount(), 0);
    // The field belongs to the detail and can still be read. The pending value 2 is gone with the
    // row.
    EXPECT_TRUE(detail.fieldByName(QStringLiteral("ITEM")).isNull());
    EXPECT_THROW(detail.append(), Error);

    // An observer that removes itself when told is no trouble either.
    auto alone = std::make_unique<ClientDataSet>(QStringLiteral("cdsOutro"));
    struct : DataSetObserver {
        bool told = false;
        void dataSetDestroyed(ClientDataSet& dataSet) override {
            told = true;
            // The list of observers changes while the dataset is going through it to tell them, so
            // that walk must bear a removal.
            dataSet.removeObserver(this);
        }
    } leaving;
    alone->addObserver(&leaving);
    alone.reset();
    EXPECT_TRUE(leaving.told);

    // Nor is an observer that goes first: it leaves the dataset's list.
    ClientDataSet survivor(QStringLiteral("cdsLivro"));
    {
        // Goes out of scope without calling removeObserver. Were it still listed, setData below
        // would notify an object that no longer exists.
        LifeWatcher gone;
        survivor.addObserver(&gone);
    }
    survivor.setData(test::booksPacket({{10, QStringLiteral("IRACEMA"), {}}}).encode());
    EXPECT_EQ(survivor.recordCount(), 1);
}
