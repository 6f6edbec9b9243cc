// How the client dataset engine keeps a packet's rows: each level takes room
// for the rows it holds, so that many books with a few copies each cost
// little more than their rows.
#include "platform/clientdataset/FieldBinding.h"
#include "platform/clientdataset/PacketLoader.h"
#include "tests/clientdataset/Packets.h"
#include "tests/support/Printers.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborStreamWriter>
#include <QCborValue>

#include <gtest/gtest.h>

#include <limits>

using namespace folio;
using namespace folio::clientdataset;
using namespace folio::clientdataset::detail;

namespace {

std::unique_ptr<RowSet> load(const QByteArray& bytes) {
    quint64 nextRowId = 1;
    PacketLoader loader(
        [](const data::FieldDefs& fields) { return FieldBinding::identityMap(fields); }, nextRowId);
    return loader.load(bytes);
}

// The bytes a level's rows take: its blocks' room.
size_t roomOf(const RowSet& set) {
    size_t room = 0;
    for (const auto& block : set.blocks) {
        room += block->bytes();
    }
    return room;
}

// The bytes one row of a book, and one of a copy, take.
const size_t BookRow = RowData::footprint(test::bookFields().size());
const size_t CopyRow = RowData::footprint(schema::livroItemLayout().size());

// books books of copies copies each.
data::DataPacket books(int count, int copies) {
    QList<test::Book> shelf;
    for (int b = 0; b < count; ++b) {
        test::Book book{b + 1, QStringLiteral("LIVRO %1").arg(b + 1), {}};
        for (int c = 0; c < copies; ++c) {
            book.copies.append({b * copies + c + 1, c + 1});
        }
        shelf.append(book);
    }
    return test::booksPacket(shelf);
}

// The same packet with its records in an array of unknown length, as
// another writer of the format may send it.
QByteArray withRowsOfUnknownLength(const QByteArray& bytes) {
    const QCborMap packet = QCborValue::fromCbor(bytes).toMap();
    QByteArray out;
    QCborStreamWriter writer(&out);
    writer.startMap(2);
    writer.append(QLatin1String("fields"));
    packet.value(QLatin1String("fields")).toCbor(writer);
    writer.append(QLatin1String("rows"));
    writer.startArray();
    for (const QCborValue& row : packet.value(QLatin1String("rows")).toArray()) {
        row.toCbor(writer);
    }
    writer.endArray();
    writer.endMap();
    return out;
}

} // namespace

TEST(RowStorage, EachLevelTakesRoomForTheRowsItHolds) {
    struct Case {
        int books;
        int copies;
    };
    for (const Case c : {Case{1, 0}, Case{3, 2}, Case{2000, 1}, Case{1500, 3}}) {
        SCOPED_TRACE(testing::Message() << c.books << " books of " << c.copies << " copies");
        const std::unique_ptr<RowSet> top = load(books(c.books, c.copies).encode());
        ASSERT_EQ(top->rows.size(), size_t(c.books));
        // Whole pieces, the last one as full as the rows make it.
        EXPECT_LE(roomOf(*top), c.books * BookRow + RowBlock::PieceBytes);
        for (const RowPtr& book : top->rows) {
            ASSERT_EQ(book->details.size(), 1u);
            EXPECT_EQ(book->details[0].rows.size(), size_t(c.copies));
            EXPECT_EQ(roomOf(book->details[0]), c.copies * CopyRow);
        }
    }
}

TEST(RowStorage, RowsOfUnknownNumberTakeRoomAsTheyCome) {
    for (const int count : {1, 5, 300, 3000}) {
        SCOPED_TRACE(testing::Message() << count << " books");
        const std::unique_ptr<RowSet> top = load(withRowsOfUnknownLength(books(count, 2).encode()));
        ASSERT_EQ(top->rows.size(), size_t(count));
        EXPECT_LE(roomOf(*top), 2 * count * BookRow + RowBlock::PieceBytes);
        EXPECT_EQ(top->rows.back()->values[2], Variant(QStringLiteral("LIVRO %1").arg(count)));
        EXPECT_EQ(top->rows.back()->details[0].rows.size(), 2u);
    }
}

// Every kind of value a packet carries reaches its row as written, in place
// or handed over (DataPacket::decode): Null and Empty in every column, the
// limits of the integers, dates before 1970, texts with accents, empty and
// longer than any buffer of the reader, a column that repeats and one that
// changes back and forth.
TEST(RowStorage, EveryKindOfValueLoadsAsWritten) {
    data::DataPacket packet;
    packet.fields = {{QStringLiteral("I"), data::FieldType::Integer},
                     {QStringLiteral("L"), data::FieldType::LargeInt},
                     {QStringLiteral("S"), data::FieldType::String, 8000},
                     {QStringLiteral("F"), data::FieldType::FixedString, 3},
                     {QStringLiteral("D"), data::FieldType::Date},
                     {QStringLiteral("B"), data::FieldType::Boolean}};
    const QString accents = QStringLiteral("EDITORA ÁTICA SÃO PAULO ß ção");
    const QString longText = QString(accents).repeated(300); // about 9,000 bytes of UTF-8
    const QList<VariantList> rows = {
        {0, qint64(0), QStringLiteral(""), QStringLiteral("D  "), QDate(1970, 1, 1), false},
        {Variant::null(), Variant::null(), Variant::null(), Variant::null(), Variant::null(),
         Variant::null()},
        {Variant(), Variant(), Variant(), Variant(), Variant(), Variant()},
        {std::numeric_limits<qint32>::max(), std::numeric_limits<qint64>::max(), accents,
         QStringLiteral("E  "), QDate(1899, 12, 30), true},
        {std::numeric_limits<qint32>::min(), std::numeric_limits<qint64>::min(), accents,
         QStringLiteral("E  "), QDate(2026, 12, 21), true},
        {-1, qint64(1) << 40, longText, QStringLiteral("D  "), QDate(1, 1, 1), false},
        {1, qint64(-5), accents, QStringLiteral("Ç  "), QDate(9999, 12, 31), Variant::null()},
        {2, qint64(6), longText, QStringLiteral("Ç  "), Variant(), true},
        {3, qint64(7), QStringLiteral(""), Variant::null(), QDate(1969, 12, 31), false},
    };
    for (const VariantList& values : rows) {
        packet.rows.append(data::Row{values, {}});
    }
    const QByteArray bytes = packet.encode();

    EXPECT_EQ(data::DataPacket::decode(bytes), packet);
    const std::unique_ptr<RowSet> top = load(bytes);
    ASSERT_EQ(top->rows.size(), size_t(rows.size()));
    for (qsizetype r = 0; r < rows.size(); ++r) {
        for (qsizetype f = 0; f < rows[r].size(); ++f) {
            const Variant& written = rows[r][f];
            const Variant& loaded = top->rows[size_t(r)]->values[f];
            EXPECT_EQ(loaded, written) << "row " << r << ", field " << f;
            // A large integer that fits 32 bits travels as an integer.
            const bool narrowed = written.type() == Variant::Type::Int64 &&
                                  written.toInt64() >= std::numeric_limits<qint32>::min() &&
                                  written.toInt64() <= std::numeric_limits<qint32>::max();
            EXPECT_EQ(loaded.type(), narrowed ? Variant::Type::Int : written.type())
                << "row " << r << ", field " << f;
        }
    }
}
