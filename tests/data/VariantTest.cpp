#include "platform/variant/Variant.h"
#include "platform/variant/Error.h"
#include "tests/support/Printers.h"

#include <QCborStreamWriter>

#include <gtest/gtest.h>

using folio::Error;
using folio::ObjectRef;
using folio::Variant;
using folio::VariantList;

TEST(Variant, RoundTripsEveryKindThroughCbor) {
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
        bool ok = !c.ok;
        EXPECT_EQ(c.value.toInt(&ok), c.result) << c.value.debugString().toStdString();
        EXPECT_EQ(ok, c.ok) << c.value.debugString().toStdString();
    }
    EXPECT_THROW(Variant(QStringLiteral("x")).toInt(), Error);
}

TEST(Variant, RefusesDamagedCbor) {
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
