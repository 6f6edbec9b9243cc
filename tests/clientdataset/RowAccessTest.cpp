// Reading rows in place and moving to a row by position: what a grid needs
// of a dataset, filtered and nested ones included.
#include "platform/clientdataset/ClientDataSet.h"
#include "tests/clientdataset/Packets.h"
#include "tests/support/Printers.h"

#include <gtest/gtest.h>

using namespace folio;
using namespace folio::clientdataset;
using folio::test::Book;

namespace {

class RowAccessTest : public ::testing::Test {
protected:
    ClientDataSet livro{QStringLiteral("cdsLivro")};
    ClientDataSet item{QStringLiteral("cdsLivroItem")};

    void SetUp() override {
        test::declareLayout(livro, test::bookFields());
        test::declareLayout(item, schema::livroItemLayout());
        item.setDataSetField(&livro.fieldByName(QStringLiteral("sqlLivro_Item")));
        livro.setData(test::booksPacket({Book{7, QStringLiteral("IRACEMA"), {{57, 1}, {58, 2}}},
                                         Book{8, QStringLiteral("O GUARANI"), {{60, 1}}},
                                         Book{9, QStringLiteral("SENHORA"), {}}})
                          .encode());
    }
    Field& title() { return livro.fieldByName(QStringLiteral("LIVRO")); }
    // Goes by row index and never moves the cursor, so it can be called in the middle of an edit
    // without ending it.
    QStringList titles() {
        QStringList shown;
        for (int i = 0; i < livro.recordCount(); ++i) {
            shown << livro.valueInRow(i, title()).toString();
        }
        return shown;
    }
};

TEST_F(RowAccessTest, RowsAreReadInPlaceWithThePendingValuesOfTheEditedOne) {
    EXPECT_EQ(titles(), QStringList({"IRACEMA", "O GUARANI", "SENHORA"}));
    EXPECT_EQ(livro.recNo(), 1) << "reading moved nothing";
    // Rows are counted from 0 here, while recNo counts from 1. Three rows make 0 to 2 valid, and
    // an index on either side gives null rather than an error.
    EXPECT_TRUE(livro.valueInRow(3, title()).isNull());
    EXPECT_TRUE(livro.valueInRow(-1, title()).isNull());
    EXPECT_TRUE(livro.valueInRow(0, item.fieldByName(QStringLiteral("ITEM"))).isNull())
        << "a field of another dataset";

    // Record 2 is index 1, so the pending title must appear in the middle of the list, and cancel
    // must bring the stored one back.
    livro.setRecNo(2);
    livro.edit();
    title().setAsString(QStringLiteral("UBIRAJARA"));
    EXPECT_EQ(titles(), QStringList({"IRACEMA", "UBIRAJARA", "SENHORA"}));
    livro.cancel();
    EXPECT_EQ(titles(), QStringList({"IRACEMA", "O GUARANI", "SENHORA"}));

    // Through a filter, the visible rows only; a detail, its master's rows.
    livro.setFilter(QStringLiteral("IDLIVRO = 9"));
    livro.setFiltered(true);
    // The index counts visible rows: SENHORA, third in the packet, is now at index 0.
    EXPECT_EQ(titles(), QStringList({"SENHORA"}));
    livro.setFiltered(false);
    livro.first();
    Field& key = item.fieldByName(QStringLiteral("IDLIVRO_ITEM"));
    EXPECT_EQ(item.valueInRow(1, key), Variant(58));
    livro.next();
    EXPECT_EQ(item.recordCount(), 1);
    EXPECT_EQ(item.valueInRow(0, key), Variant(60));
}

TEST_F(RowAccessTest, SetRecNoEndsThePendingEditAndLandsOnTheRowChosen) {
    livro.setRecNo(3);
    EXPECT_EQ(title().asString(), QStringLiteral("SENHORA"));
    livro.setRecNo(99);
    EXPECT_EQ(livro.recNo(), 3) << "clamped to the rows";
    livro.setRecNo(0);
    EXPECT_EQ(livro.recNo(), 1);

    // The edit changed a value, so moving away posts it instead of dropping it, and the change log
    // grows by one.
    livro.edit();
    title().setAsString(QStringLiteral("IRACEMA II"));
    livro.setRecNo(2);
    EXPECT_EQ(livro.state(), DataSetState::Browse);
    EXPECT_EQ(livro.changeCount(), 1) << "the changed row was posted";

    // An untouched new row above the one chosen goes away on the way.
    livro.first();
    // The empty row goes in above IRACEMA II, so the third row shown is O GUARANI. Moving drops
    // the empty row and O GUARANI becomes the second of three. Applying the number 3 after the
    // drop would land on SENHORA instead.
    livro.insert();
    livro.setRecNo(3);
    EXPECT_EQ(livro.recordCount(), 3);
    EXPECT_EQ(title().asString(), QStringLiteral("O GUARANI"));
}

} // namespace
