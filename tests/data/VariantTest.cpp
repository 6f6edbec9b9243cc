/*
 * Checks that a Variant comes back from CBOR with value and type intact, that conversion to an
 * integer reports failure, and that damaged bytes raise an Error. Another test drives folio's
 * CborWriter and Qt's writer with the same calls and compares the bytes they produce. The values
 * are built in memory, so no test depends on another or on their order.
 */
#include "platform/variant/Variant.h"
#include "platform/variant/CborWriter.h"
#include "platform/variant/Error.h"
#include "tests/support/Printers.h"

#include <QCborStreamWriter>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using folio::Error;
using folio::ObjectRef;
using folio::Variant;
using folio::VariantList;

TEST(Variant, RoundTripsEveryKindThroughCbor) {
    // Edge values of each kind: both sides of the 32-bit limit, the lowest qint64, text outside
    // ASCII, a null QString, bytes that begin with a zero, and a list nested in a list.
    const QList<Variant> cases = {
        Variant(),
        Variant::null(),
        Variant(0),
        Variant(-1),
        Variant(2147483647),
        Variant(qint64(2147483648LL)),
        Variant(qint64(-9000000000LL)),
        Variant(QStringLiteral("Servidor de Aplicação Folio €")),
        Variant(QString()),
        Variant(QDate(2026, 12, 21)),
        Variant(QDate(1858, 11, 17)),
        Variant(true),
        Variant(false),
        Variant(QByteArray("\x00\x01\xff", 3)),
        Variant(ObjectRef{42}),
        Variant(
            VariantList{1, QStringLiteral("x"), Variant::null(), Variant(VariantList{Variant()})}),
        Variant(qint64(-9223372036854775807LL - 1)),
    };
    for (const Variant& value : cases) {
        Variant back = Variant::fromCbor(value.toCbor());
        EXPECT_EQ(back, value) << value.debugString().toStdString();
        // Compared apart from the value, so a result that is equal but has changed its type still
        // fails.
        EXPECT_EQ(back.type(), value.type()) << value.debugString().toStdString();
    }
}

TEST(Variant, EmptyAndNullStayApart) {
    EXPECT_NE(Variant(), Variant::null());
    EXPECT_TRUE(Variant::fromCbor(Variant().toCbor()).isEmpty());
    EXPECT_TRUE(Variant::fromCbor(Variant::null().toCbor()).isNull());
    EXPECT_TRUE(Variant(QDate()).isNull()) << "an invalid date is no date";
}

TEST(Variant, IntegerConversions) {
    struct Case {
        Variant value;
        bool ok;
        qint32 result;
    };
    // Blanks around a number are accepted, but "12a" fails as a whole instead of giving 12.
    // 2147483648 is one past the 32-bit maximum and fails both as text and as qint64, while
    // -2147483648 just fits. Each refused case expects 0 as its result.
    const QList<Case> cases = {
        {Variant(12), true, 12},
        {Variant(QStringLiteral(" 12 ")), true, 12},
        {Variant(QStringLiteral("12a")), false, 0},
        {Variant(QStringLiteral("")), false, 0},
        {Variant(QStringLiteral("2147483648")), false, 0},
        {Variant(qint64(2147483648LL)), false, 0},
        {Variant(qint64(-2147483648LL)), true, -2147483647 - 1},
        {Variant::null(), false, 0},
        {Variant(QDate(2020, 1, 1)), false, 0},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected flag, so a toInt that leaves ok untouched is
        // caught.
        bool ok = !c.ok;
        EXPECT_EQ(c.value.toInt(&ok), c.result) << c.value.debugString().toStdString();
        EXPECT_EQ(ok, c.ok) << c.value.debugString().toStdString();
    }
    // Without the ok pointer a failed conversion has no flag to report through, so it throws.
    EXPECT_THROW(Variant(QStringLiteral("x")).toInt(), Error);
}

TEST(Variant, RefusesDamagedCbor) {
    // Two hundred arrays, each holding just the next one, around a single integer. The opens and
    // closes balance, so depth is the only ground for refusing it.
    QByteArray nested;
    {
        QCborStreamWriter writer(&nested);
        for (int i = 0; i < 200; ++i) {
            writer.startArray(1);
        }
        writer.append(1);
        for (int i = 0; i < 200; ++i) {
            writer.endArray();
        }
    }
    QByteArray list = Variant(VariantList{1, 2, QStringLiteral("three")}).toCbor();
    // No bytes at all is an error too: an empty Variant has an encoding of its own and is not
    // written as nothing. The entry with the absurd length is an array head with no items behind
    // it, so the announced count must end in an Error and not in a huge allocation.
    const QList<QByteArray> damaged = {
        QByteArray(),
        list.left(list.size() - 2),                            // truncated
        list + QByteArray("\x01", 1),                          // trailing byte
        QByteArray("\x9b\xff\xff\xff\xff\xff\xff\xff\xff", 9), // absurd array length
        QByteArray("\xc1\x01", 2),                             // an unsupported tag
        nested,                                                // too deep
    };
    for (const QByteArray& bytes : damaged) {
        EXPECT_THROW(Variant::fromCbor(bytes), Error) << bytes.toHex().toStdString();
    }
}

// Our writer puts down exactly the bytes of Qt's for every kind of item we
// write, at each boundary where a head grows.
TEST(CborWriter, WritesTheBytesOfQtsWriter) {
    // The bytes that write puts down through our writer and through Qt's.
    const auto both = [](const auto& write) {
        QByteArray mine;
        folio::CborWriter writer(&mine);
        write(writer);
        QByteArray theirs;
        QCborStreamWriter reference(&theirs);
        write(reference);
        return std::pair(mine.toHex(' ').toStdString(), theirs.toHex(' ').toStdString());
    };
    // CBOR keeps an argument up to 23 in the head byte and otherwise adds one, two, four or eight
    // bytes, hence pairs such as 23/24 and 255/256. A negative n is stored as -1 - n, so its steps
    // lie one further out: -24 is stored as 23 and fits the head, -25 as 24 and does not.
    const qint64 integers[] = {0,
                               1,
                               23,
                               24,
                               255,
                               256,
                               65535,
                               65536,
                               4294967295,
                               4294967296,
                               -1,
                               -24,
                               -25,
                               -256,
                               -257,
                               -65537,
                               qint64(-4294967296) - 1,
                               std::numeric_limits<qint64>::max(),
                               std::numeric_limits<qint64>::min()};
    for (qint64 value : integers) {
        const auto [mine, theirs] = both([&](auto& w) { w.append(value); });
        EXPECT_EQ(mine, theirs) << value;
    }
    // A text's length is counted in UTF-8 bytes, not in QString units, which the accented,
    // Japanese and emoji texts bring out. The 300 letters need a two-byte length.
    const QString texts[] = {QString(), QStringLiteral("dspLivro"),
                             QStringLiteral("SEM CÓPIAS, açúcar"), QString(300, QLatin1Char('x')),
                             QStringLiteral("日本 🙂")};
    for (const QString& text : texts) {
        const auto [mine, theirs] = both([&](auto& w) { w.append(text); });
        EXPECT_EQ(mine, theirs) << text.toStdString();
    }
    const auto [restMine, restTheirs] = both([](auto& w) {
        // The largest unsigned value, beyond what qint64 can hold, so it needs the unsigned
        // overload.
        w.append(~quint64(0));
        w.append(QLatin1String("fields"));
        // Each \xe9 is one Latin-1 character but two bytes in UTF-8, so these three characters are
        // written as five bytes.
        w.append(QLatin1String("\xe9t\xe9"));
        w.startMap(2);
        // 70000 is above 65535, so the length takes four bytes; the 25 items of the array are
        // above 23, so their count takes a byte of its own.
        w.append(QByteArray(70000, 'b'));
        w.startArray(25);
        for (int i = 0; i < 25; ++i) {
            w.append(i);
        }
        w.endArray();
        w.append(QCborTag(1179602001));
        w.append(true);
        w.endMap();
        w.append(false);
        w.append(nullptr);
        w.append(QCborSimpleType::Undefined);
    });
    EXPECT_EQ(restMine, restTheirs);
}
