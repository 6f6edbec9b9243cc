/*
 * Checks that the data structures exchanged as CBOR come back from decoding as they were encoded,
 * and that malformed input raises Error. Row packets and deltas share one set of book fields with
 * a nested list of copies, so both also exercise records inside records. Some damaged input is
 * made by editing encoded bytes or writing CBOR by hand, because the regular encoders would not
 * produce it. Those tests depend on the exact encoding and have to change with it. Apply results
 * and parameter lists follow at the end.
 */
#include "platform/data/DataPacket.h"
#include "platform/data/Delta.h"
#include "platform/data/Params.h"
#include "platform/variant/CborWriter.h"
#include "platform/variant/Error.h"
#include "tests/support/Printers.h"

#include <QCborStreamWriter>

#include <gtest/gtest.h>

using namespace folio;
using namespace folio::data;

namespace {

// Returns four fields, the last of them nested with three fields of its own. The tests below rely
// on these positions: values are given by index, and the nested field is number 3.
FieldDefs bookFields() {
    FieldDef copies{QStringLiteral("sqlLivro_Item"), FieldType::Nested};
    copies.fields = {
        {QStringLiteral("IDLIVRO_ITEM"), FieldType::Integer, 0, true,
         pfInUpdate | pfInWhere | pfInKey, QStringLiteral("000000")},
        {QStringLiteral("STATUS"), FieldType::FixedString, 1, true, pfInUpdate},
        {QStringLiteral("DATA_ENTRADA"), FieldType::Date, 0, false, pfInUpdate},
    };
    // Master and detail are linked by the same column name, IDLIVRO.
    copies.masterLink = QStringLiteral("IDLIVRO");
    copies.detailLink = QStringLiteral("IDLIVRO");
    return {
        {QStringLiteral("IDLIVRO"), FieldType::Integer, 0, true, pfInUpdate | pfInWhere | pfInKey,
         QStringLiteral("000000")},
        {QStringLiteral("LIVRO"), FieldType::String, 100, true, pfInUpdate},
        {QStringLiteral("EDITORA"), FieldType::String, 100, false, 0},
        copies,
    };
}

} // namespace

TEST(DataPacket, RoundTripsFieldsAndNestedRows) {
    DataPacket packet;
    packet.fields = bookFields();
    // A row holds one value per field and then one list of rows per nested field. The nested field
    // keeps its place among the values with an empty Variant, while its rows stand in the second
    // part. EDITORA is null here, which is not the same as empty.
    Row book{{7, QStringLiteral("DOM CASMURRO"), Variant::null(), Variant()},
             {{Row{{1, QStringLiteral("D"), QDate(2026, 1, 2)}, {}},
               Row{{2, QStringLiteral("E"), Variant::null()}, {}}}}};
    // A book without copies still has its one detail list, with no rows in it. The accented
    // letters check the text encoding.
    Row empty{{8, QStringLiteral("SEM CÓPIAS"), QStringLiteral("ÁTICA"), Variant()}, {Rows()}};
    packet.rows = {book, empty};

    DataPacket back = DataPacket::decode(packet.encode());
    EXPECT_EQ(back, packet);
    EXPECT_EQ(back.fields[3].fields[0].displayFormat, QStringLiteral("000000"));
    EXPECT_EQ(back.rows[0].details[0].size(), 2);
    // Translates a field index into an index for details. Field 3 is the first nested field, so it
    // has slot 0; field 1 is a plain text and gives -1.
    EXPECT_EQ(DataPacket::detailSlot(back.fields, 3), 0);
    EXPECT_EQ(DataPacket::detailSlot(back.fields, 1), -1);
}

// A result without rows still has to tell the reader its columns.
TEST(DataPacket, FieldsWithoutRowsStayAPacket) {
    DataPacket packet;
    packet.fields = bookFields();
    DataPacket back = DataPacket::decode(packet.encode());
    EXPECT_EQ(back.fields.size(), 4);
    EXPECT_TRUE(back.rows.isEmpty());
}

TEST(DataPacket, RefusesDamagedPackets) {
    DataPacket packet;
    packet.fields = bookFields();
    packet.rows = {Row{{7, QStringLiteral("X"), Variant::null(), Variant()}, {Rows()}}};
    QByteArray good = packet.encode();

    // A record with more values than the packet has fields.
    QByteArray extraValue;
    {
        CborWriter writer(&extraValue);
        // The map has two entries, fields and rows, and its head must state that number. Below it,
        // one record with the values 1 and 2 stands against the single field A.
        writer.startMap(2);
        writer.append(QLatin1String("fields"));
        writeFieldDefs(writer, {FieldDef{QStringLiteral("A"), FieldType::Integer}});
        writer.append(QLatin1String("rows"));
        writer.startArray(1);
        writer.startArray(2);
        writer.append(1);
        writer.append(2);
        writer.endArray();
        writer.endArray();
        writer.endMap();
    }
    // Half a packet, a packet with a byte after its end, one without field definitions, and the
    // record that is too long.
    const QList<QByteArray> damaged = {
        good.left(good.size() / 2),
        good + QByteArray("\x00", 1),
        QByteArray("\xa0", 1), // an empty map: no field definitions
        extraValue,
    };
    for (const QByteArray& bytes : damaged) {
        EXPECT_THROW(DataPacket::decode(bytes), Error) << bytes.toHex().toStdString();
    }
}

// Texts are read once per distinct value of a column and shared while the
// column repeats; whatever repeats, every row reads back as written, and a
// text that is not UTF-8 is refused wherever it stands.
TEST(DataPacket, TextsReadBackWhateverRepeatsAndBadTextIsRefused) {
    DataPacket packet;
    packet.fields = {FieldDef{QStringLiteral("K"), FieldType::Integer},
                     FieldDef{QStringLiteral("T"), FieldType::String, 20}};
    // D repeats directly and comes back after other values, so both a shared text and an earlier
    // one are covered. The empty text stands next to a null, which must stay distinct. The last
    // text starts with an unusual byte so that its encoding can be found below.
    const VariantList texts = {
        QStringLiteral("D"),     QStringLiteral("D"),     QStringLiteral("E"),
        QStringLiteral(""),      Variant::null(),         QStringLiteral("D"),
        QStringLiteral("ÁTICA"), QStringLiteral("ÁTICA"), QStringLiteral("\x01MARK")};
    // The row number goes into K, so a text that ends up in the wrong row makes the comparison
    // fail.
    for (int i = 0; i < texts.size(); ++i) {
        packet.rows.append(Row{{i, texts[i]}, {}});
    }
    const QByteArray bytes = packet.encode();
    EXPECT_EQ(DataPacket::decode(bytes), packet);

    // The last text again, as a string of two chunks, and as bytes that are no UTF-8.
    const QByteArray mark = QByteArray("\x65\x01MARK", 6);
    // 0x65 is the CBOR head of a text of 5 bytes, followed by those bytes. It has to occur exactly
    // once, because replace would change each place it finds.
    ASSERT_EQ(bytes.count(mark), 1);
    QByteArray chunked = bytes;
    // 7f opens a text in chunks, 63 and 62 announce 3 and 2 bytes, and ff closes it. The 5 bytes
    // are the same as before, so the packet must compare equal.
    chunked.replace(mark, QByteArray("\x7f\x63\x01MA\x62RK\xff", 9));
    EXPECT_EQ(DataPacket::decode(chunked), packet);
    // The lengths are correct in all three, so the encoding is the one thing wrong. ff cannot
    // occur in UTF-8, and c3 needs a continuation byte, which 28 is not. The last case hides the
    // bad pair in the second chunk of a text.
    for (const QByteArray& bad : {QByteArray("\x65\xff\xfeMAR", 6), QByteArray("\x62\xc3\x28", 3),
                                  QByteArray("\x7f\x61\x01\x62\xc3\x28\xff", 7)}) {
        QByteArray damaged = bytes;
        damaged.replace(mark, bad);
        EXPECT_THROW(DataPacket::decode(damaged), Error) << bad.toHex().toStdString();
    }
}

TEST(Delta, RoundTripsChangesWithNestedChanges) {
    Delta delta;
    delta.fields = bookFields();
    // A change holds its kind, the old values, the new values and the nested changes. An insertion
    // has no old values, so that list is empty, in the book as well as in its copy.
    Change insertBook{
        UpdateKind::Insert,
        {},
        {0, QStringLiteral("NOVO"), Variant::null(), Variant()},
        {{Change{UpdateKind::Insert, {}, {1, QStringLiteral("D"), QDate(2026, 12, 21)}, {}}}}};
    // A modification: LIVRO touched, the others untouched (Empty), a cleared value is Null.
    Change modifyBook{UpdateKind::Modify,
                      {7, QStringLiteral("VELHO"), QStringLiteral("ÁTICA"), Variant()},
                      {Variant(), QStringLiteral("NOVO TÍTULO"), Variant(), Variant()},
                      {{Change{UpdateKind::Modify,
                               {3, QStringLiteral("D"), QDate(2026, 1, 1)},
                               {Variant(), Variant(), Variant::null()},
                               {}}}}};
    // The book itself did not change, but it has to be in the delta to carry the deletion of its
    // copy. A deletion has old values and no new ones.
    Change unchangedWithDeletion{
        UpdateKind::Unmodified,
        {9, QStringLiteral("X"), Variant::null(), Variant()},
        {},
        {{Change{UpdateKind::Delete, {4, QStringLiteral("D"), Variant::null()}, {}, {}}}}};
    delta.changes = {insertBook, modifyBook, unchangedWithDeletion};

    Delta back = Delta::decode(delta.encode());
    EXPECT_EQ(back, delta);
    // The second change, its first nested field, and the first change in there: the copy whose
    // date was cleared.
    const Change& nested = back.changes[1].details[0][0];
    EXPECT_TRUE(nested.newValues[0].isEmpty()) << "untouched: no new value";
    EXPECT_TRUE(nested.newValues[2].isNull()) << "cleared: a null new value";
}

TEST(Delta, RefusesChangesThatDoNotMatchTheirFields) {
    Delta delta;
    delta.fields = bookFields();
    // One old and one new value against four fields. Values are matched to fields by position, so
    // a wrong count has to be refused.
    delta.changes = {Change{UpdateKind::Modify, {7}, {Variant()}, {}}};
    EXPECT_THROW(Delta::decode(delta.encode()), Error);
}

TEST(ApplyResult, RoundTrips) {
    // Failed and applied records are both filled, with index lists of one and of three numbers and
    // with one and two key values, so that lists of different length are covered.
    ApplyResult result;
    result.errorCount = 1;
    result.errors = {
        FailedRecord{{1, 0, 2}, QStringLiteral("violation of PRIMARY KEY"), 335544665}};
    result.applied = {
        AppliedRecord{{0}, {{QStringLiteral("IDLIVRO"), 31}}},
        AppliedRecord{{0, 0, 0},
                      {{QStringLiteral("IDLIVRO"), 31}, {QStringLiteral("IDLIVRO_ITEM"), 90}}}};
    EXPECT_EQ(ApplyResult::decode(result.encode()), result);
}

TEST(Params, PackAndUnpack) {
    Params params = {Param{QStringLiteral("IDLIVRO"), FieldType::Integer, ParamType::Input, 42}};
    EXPECT_EQ(unpackParams(packParams(params)), params);
    // An empty Variant stands for no parameters and is not an error.
    EXPECT_TRUE(unpackParams(Variant()).isEmpty());
    // The short form gives each parameter as a pair of name and value, without type or direction.
    Params shortForm =
        unpackParams(Variant(VariantList{Variant(VariantList{QStringLiteral("IDLIVRO"), 5})}));
    ASSERT_EQ(shortForm.size(), 1);
    EXPECT_EQ(shortForm[0].value, Variant(5));
    // Refused are a value that is no list, a pair whose name is a number, and a list whose entry
    // is no list itself.
    EXPECT_THROW(unpackParams(Variant(5)), Error);
    EXPECT_THROW(unpackParams(Variant(VariantList{Variant(VariantList{5, 5})})), Error);
    EXPECT_THROW(unpackParams(Variant(VariantList{5})), Error);
}
