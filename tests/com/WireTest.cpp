// Frames and messages as they travel: every message survives encoding,
// frames are cut out of bytes however they arrive, and what breaks the
// protocol is refused.
#include "platform/com/Frame.h"
#include "platform/com/Message.h"
#include "platform/variant/Error.h"
#include "tests/support/Printers.h"

#include <QCborStreamWriter>

#include <gtest/gtest.h>

using folio::Error;
using folio::ObjectRef;
using folio::Variant;
using folio::VariantList;
using namespace folio::com;

TEST(Message, EveryKindSurvivesEncoding) {
    const QList<Message> messages = {
        Message::create(QStringLiteral("ServerFolio.RDMPrincipal")),
        Message::getIds(3, {QStringLiteral("RDMEmprestimo"), QStringLiteral("AS_GetRecords")}),
        Message::invoke(3, 20000001, 3,
                        {Variant("dspLivro"), Variant(-1), Variant(), Variant::null(), Variant(QDate(2024, 2, 29)),
                         Variant(QByteArray("\0\1\2", 3)), Variant(ObjectRef{9})}),
        Message::release(4),
        Message::objectAnswer(1),
        Message::idsAnswer({301, -5}),
        Message::resultAnswer(Variant(ObjectRef{2}), {{2, Variant(10)}, {6, Variant("owner")}}),
        Message::releasedAnswer(),
        Message::errorAnswer(QStringLiteral("Falhou: açúcar"), -7),
    };
    for (const Message& message : messages) {
        const Message back = Message::decode(message.encode());
        EXPECT_EQ(back.kind, message.kind);
        EXPECT_EQ(back.name, message.name);
        EXPECT_EQ(back.object, message.object);
        EXPECT_EQ(back.names, message.names);
        EXPECT_EQ(back.dispid, message.dispid);
        EXPECT_EQ(back.flags, message.flags);
        EXPECT_EQ(back.args, message.args);
        EXPECT_EQ(back.dispids, message.dispids);
        EXPECT_EQ(back.value, message.value);
        EXPECT_EQ(back.refs, message.refs);
        EXPECT_EQ(back.text, message.text);
        EXPECT_EQ(back.code, message.code);
    }
}

TEST(Message, WhatIsNoMessageIsRefused) {
    auto cbor = [](const std::function<void(QCborStreamWriter&)>& write) {
        QByteArray bytes;
        QCborStreamWriter writer(&bytes);
        write(writer);
        return bytes;
    };
    const QByteArray good = Message::create(QStringLiteral("X.Y")).encode();
    const QList<QByteArray> bad = {
        QByteArray("garbage"),
        good.left(good.size() - 1),
        good + QByteArray(1, '\0'),
        cbor([](QCborStreamWriter& w) { w.append(QStringLiteral("create")); }),
        cbor([](QCborStreamWriter& w) {
            w.startArray(2);
            w.append(QStringLiteral("launch"));
            w.append(QStringLiteral("X.Y"));
            w.endArray();
        }),
        cbor([](QCborStreamWriter& w) {
            w.startArray(3);
            w.append(QStringLiteral("create"));
            w.append(QStringLiteral("X.Y"));
            w.append(1);
            w.endArray();
        }),
        cbor([](QCborStreamWriter& w) {
            w.startArray(2);
            w.append(QStringLiteral("release"));
            w.append(-1);
            w.endArray();
        }),
        cbor([](QCborStreamWriter& w) {
            w.startArray(5);
            w.append(QStringLiteral("invoke"));
            w.append(1);
            w.append(qint64(1) << 40);
            w.append(1);
            w.startArray(0);
            w.endArray();
            w.endArray();
        }),
    };
    for (const QByteArray& bytes : bad) {
        EXPECT_THROW(Message::decode(bytes), Error) << bytes.toHex().toStdString();
    }
}

TEST(FrameReader, CutsMessagesOutOfBytesHoweverTheyArrive) {
    const QByteArray first = Message::create(QStringLiteral("A.B")).encode();
    const QByteArray second = Message::resultAnswer(Variant(QByteArray(70000, 'x')), {}).encode();
    const QByteArray stream = frameOf(first) + frameOf(second) + frameOf(first);
    for (qsizetype chunk : {qsizetype(1), qsizetype(3), qsizetype(4096), stream.size()}) {
        FrameReader reader;
        QList<QByteArray> messages;
        for (qsizetype at = 0; at < stream.size(); at += chunk) {
            reader.append(stream.mid(at, chunk));
            QByteArray message;
            while (reader.next(message)) {
                messages.append(message);
            }
        }
        EXPECT_EQ(messages, (QList<QByteArray>{first, second, first})) << "chunks of " << chunk;
        EXPECT_EQ(reader.pending(), 0);
        EXPECT_FALSE(reader.failed());
    }
}

TEST(FrameReader, RefusesEmptyAndOversizedFramesWithoutTakingTheirMemory) {
    const QList<QByteArray> headers = {
        QByteArray("\0\0\0\0", 4),
        QByteArray("\x04\0\0\x01", 4), // one byte above 64 MiB
        QByteArray("\xff\xff\xff\xff", 4),
    };
    for (const QByteArray& header : headers) {
        FrameReader reader;
        reader.append(header + QByteArray("more"));
        QByteArray message;
        EXPECT_FALSE(reader.next(message));
        EXPECT_TRUE(reader.failed()) << header.toHex().toStdString();
        EXPECT_EQ(reader.pending(), 0) << "nothing kept";
        reader.append(frameOf(QByteArray("x")));
        EXPECT_FALSE(reader.next(message)) << "a broken stream stays broken";
    }
    FrameReader waiting;
    waiting.append(QByteArray("\x03\xff\xff\xff", 4) + QByteArray(10, 'a'));
    QByteArray message;
    EXPECT_FALSE(waiting.next(message));
    EXPECT_FALSE(waiting.failed()) << "within the limit: it waits for the rest";
    EXPECT_EQ(waiting.pending(), 14);
    EXPECT_THROW(frameOf(QByteArray()), Error);
}
