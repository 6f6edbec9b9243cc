/*
 * Checks the conversion between Windows-1252 bytes and QString in both directions: against itself,
 * against Qt's own codec, and with fixed characters. The comparisons with Qt are skipped where it
 * lacks that codec, while the other tests run everywhere. Throughout, fitsWin1252 and toWin1252
 * must agree: text that the first rejects makes the second throw Error.
 */
#include "platform/db/Win1252.h"
#include "platform/variant/Error.h"
#include "tests/support/Printers.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <gtest/gtest.h>

using folio::Error;
using namespace folio::db;

TEST(Win1252, EveryByteRoundTrips) {
    // The counter is an int because a byte-sized one could never reach 256 and the loop would not
    // end.
    for (int byte = 0; byte < 256; ++byte) {
        QByteArray one(1, char(byte));
        QString text = fromWin1252(one);
        ASSERT_EQ(text.size(), 1);
        EXPECT_EQ(toWin1252(text), one) << "byte " << byte;
    }
}

TEST(Win1252, AgreesWithTheSystemCodec) {
    QStringDecoder system("windows-1252");
    if (!system.isValid()) {
        GTEST_SKIP() << "no windows-1252 codec in this Qt";
    }
    for (int byte = 0; byte < 256; ++byte) {
        // The five undefined bytes differ between codecs; the rest must not.
        if (byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D) {
            continue;
        }
        QByteArray one(1, char(byte));
        QStringDecoder decoder("windows-1252");
        EXPECT_EQ(fromWin1252(one), QString(decoder(one))) << "byte " << byte;
    }
}

TEST(Win1252, EncodesAsTheSystemCodecAndRefusesWhatItCannotWrite) {
    if (!QStringEncoder("windows-1252").isValid()) {
        GTEST_SKIP() << "no windows-1252 codec in this Qt";
    }
    // Lone surrogates are skipped because they are not characters. Characters above U+FFFF are
    // left to the emoji in the last test.
    for (char32_t code = 1; code < 0x10000; ++code) {
        if (QChar::isSurrogate(code)) {
            continue;
        }
        const QString one = QString::fromUcs4(&code, 1);
        QStringEncoder encoder("windows-1252");
        const QByteArray expected = encoder(one);
        // Qt's encoder decides which branch applies, so both acceptance and refusal are checked
        // for every code tried.
        if (encoder.hasError()) {
            ASSERT_FALSE(fitsWin1252(one)) << "U+" << std::hex << quint32(code);
            ASSERT_THROW(toWin1252(one), Error) << "U+" << std::hex << quint32(code);
        } else {
            ASSERT_TRUE(fitsWin1252(one)) << "U+" << std::hex << quint32(code);
            ASSERT_EQ(toWin1252(one), expected) << "U+" << std::hex << quint32(code);
        }
    }
}

TEST(Win1252, KnownCharacters) {
    EXPECT_EQ(toWin1252(QStringLiteral("€")), QByteArray("\x80"));
    // A hex escape takes every hex digit that follows it. It ends correctly here because s is not
    // one.
    EXPECT_EQ(toWin1252(QStringLiteral("Empréstimo")), QByteArray("Empr\xe9stimo"));
    EXPECT_EQ(fromWin1252(QByteArray("\x93ok\x94")), QStringLiteral("“ok”"));
}

TEST(Win1252, RefusesCharactersWithoutAForm) {
    for (const QString& text :
         {QStringLiteral("Ĉapelo"), QStringLiteral("书"), QStringLiteral("ok 🙂")}) {
        EXPECT_FALSE(fitsWin1252(text));
        try {
            toWin1252(text);
            ADD_FAILURE() << "accepted " << text.toStdString();
        } catch (const Error& error) {
            EXPECT_TRUE(error.message().contains(QStringLiteral("WIN1252")))
                << error.message().toStdString();
            EXPECT_TRUE(error.message().contains(QStringLiteral("U+")))
                << error.message().toStdString();
        }
    }
}
