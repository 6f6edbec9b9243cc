// Frames and messages as they travel: every message survives encoding,
// frames are cut out of bytes however they arrive, and what breaks the
// protocol is refused.
#include "platform/com/Frame.h"
#include "platform/com/Message.h"
#include "platform/variant/Error.h"
#include "tests/support/Printers.h"

#include <QCborStreamWriter>

#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using folio::Error;
using folio::ObjectRef;
using folio::Variant;
using folio::VariantList;
using namespace folio::com;

// Round trip through encode and decode for messages built by the factories. The invoke arguments
// mix Empty with Null, a leap day, an object reference and bytes that begin with zero, which need
// their explicit length of 3 because a C string would end at once.
TEST(Message, EveryKindSurvivesEncoding) {
    QList<QPair<qint32, Variant>> refs;
    refs.append(qMakePair(2, Variant(10)));
    refs.append(qMakePair(6, Variant("owner")));
    const QList<Message> messages = {
        Message::create(QStringLiteral("ServerFolio.RDMPrincipal")),
        // As the socket server creates a desk's object: with its account.
        Message::create(QStringLiteral("{A8C0BD99-D424-44CB-B81C-6DBFCFA701D0}"), 1001),
        Message::create(QStringLiteral("X.Y"), std::nullopt),
        Message::getIds(3, {QStringLiteral("RDMEmprestimo"), QStringLiteral("AS_GetRecords")}),
        Message::invoke(3, 20000001, 3,
                        {Variant("dspLivro"), Variant(-1), Variant(), Variant::null(),
                         Variant(QDate(2024, 2, 29)), Variant(QByteArray("\0\1\2", 3)),
                         Variant(ObjectRef{9})}),
        Message::release(4),
        Message::objectAnswer(1),
        Message::idsAnswer({301, -5}),
        Message::resultAnswer(Variant(ObjectRef{2}), refs),
        Message::releasedAnswer(),
        Message::errorAnswer(QStringLiteral("Falhou: açúcar"), -7),
    };
    // All fields are compared whatever the kind, so one that a kind does not use must also come
    // back as the factory left it. Comparing peerGiven beside peerAccount keeps an account that
    // was left out apart from one given as null.
    for (const Message& message : messages) {
        const Message back = Message::decode(message.encode());
        EXPECT_EQ(back.kind, message.kind);
        EXPECT_EQ(back.name, message.name);
        EXPECT_EQ(back.peerGiven, message.peerGiven);
        EXPECT_EQ(back.peerAccount, message.peerAccount);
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

// Pins the encoding byte for byte, which a round trip cannot do: encoder and decoder could change
// together and still agree. Another program that speaks the protocol depends on these bytes.
TEST(Message, FramesAreTheBytesTheProtocolDocumentShows) {
    // The first four bytes are the message's length, big-endian and without counting themselves.
    // In the first case 00 00 00 22 is 34: one byte for the array, seven for the kind, two for the
    // text's header and 24 for the name.
    auto hex = [](const Message& message) { return frameOf(message.encode()).toHex(' '); };
    EXPECT_EQ(hex(Message::create(QStringLiteral("ServerFolio.RDMPrincipal"))),
              "00 00 00 22 82 66 63 72 65 61 74 65 78 18 53 65 72 76 65 72 46 6f 6c 69 6f 2e "
              "52 44 4d 50 72 69 6e 63 69 70 61 6c");
    EXPECT_EQ(hex(Message::objectAnswer(1)), "00 00 00 09 82 66 6f 62 6a 65 63 74 01");
    EXPECT_EQ(
        hex(Message::getIds(1, {QStringLiteral("RDMEmprestimo")})),
        "00 00 00 18 83 66 67 65 74 69 64 73 01 81 6d 52 44 4d 45 6d 70 72 65 73 74 69 6d 6f");
    // 301 is 0x012d, too large for one byte, so it travels as 19 followed by two bytes.
    EXPECT_EQ(hex(Message::idsAnswer({301})), "00 00 00 09 82 63 69 64 73 81 19 01 2d");
    EXPECT_EQ(hex(Message::invoke(1, 301, 2, {})),
              "00 00 00 0e 85 66 69 6e 76 6f 6b 65 01 19 01 2d 02 80");
    // The object reference is a tagged integer, which keeps it distinct from a plain 2; the
    // closing 80 is the empty list of refs.
    EXPECT_EQ(hex(Message::resultAnswer(Variant(ObjectRef{2}), {})),
              "00 00 00 0f 83 66 72 65 73 75 6c 74 da 46 4f 4c 51 02 80");
    // The second argument is Empty and travels as f7, CBOR's undefined. It still counts, so the
    // argument array opens with 82, two items.
    VariantList getParams;
    getParams.append(Variant("dspEmprestimo"));
    getParams.append(Variant());
    EXPECT_EQ(hex(Message::invoke(2, 20000004, 1, getParams)),
              "00 00 00 1f 85 66 69 6e 76 6f 6b 65 02 1a 01 31 2d 04 01 82 6d 64 73 70 45 6d 70 "
              "72 65 73 74 69 6d 6f f7");
    EXPECT_EQ(hex(Message::release(2)), "00 00 00 0a 82 67 72 65 6c 65 61 73 65 02");
    EXPECT_EQ(hex(Message::releasedAnswer()), "00 00 00 0a 81 68 72 65 6c 65 61 73 65 64");
    // The closing 00 is the error code, which is 0 when the caller gives none.
    EXPECT_EQ(
        hex(Message::errorAnswer(QStringLiteral("Provider not exported: dspNada"))),
        "00 00 00 28 83 65 65 72 72 6f 72 78 1e 50 72 6f 76 69 64 65 72 20 6e 6f 74 20 65 78 70 "
        "6f 72 74 65 64 3a 20 64 73 70 4e 61 64 61 00");
}

// Each entry breaks one rule of the format, and decode must throw for it instead of returning a
// half-filled message.
TEST(Message, WhatIsNoMessageIsRefused) {
    // Writes CBOR by hand, since the Message factories offer no way to build these malformed
    // shapes.
    auto cbor = [](const std::function<void(QCborStreamWriter&)>& write) {
        QByteArray bytes;
        QCborStreamWriter writer(&bytes);
        write(writer);
        return bytes;
    };
    // A valid message to spoil: one byte short it is incomplete, and one byte longer it has data
    // after its end, so decode must account for the whole input.
    const QByteArray good = Message::create(QStringLiteral("X.Y")).encode();
    const QList<QByteArray> bad = {
        QByteArray("garbage"),
        good.left(good.size() - 1),
        good + QByteArray(1, '\0'),
        cbor([](QCborStreamWriter& w) { w.append(QStringLiteral("create")); }),
        cbor([](QCborStreamWriter& w) {
            w.startArray(2);
            // The array has a creation's shape, but its kind is unknown.
            w.append(QStringLiteral("launch"));
            w.append(QStringLiteral("X.Y"));
            w.endArray();
        }),
        cbor([](QCborStreamWriter& w) {
            // A release takes one object; the third item is one too many.
            w.startArray(3);
            w.append(QStringLiteral("release"));
            w.append(1);
            w.append(1);
            w.endArray();
        }),
        // A creation's third item is the desk's account (or null), no more.
        cbor([](QCborStreamWriter& w) {
            w.startArray(3);
            w.append(QStringLiteral("create"));
            w.append(QStringLiteral("X.Y"));
            w.append(QStringLiteral("root"));
            w.endArray();
        }),
        cbor([](QCborStreamWriter& w) {
            w.startArray(3);
            w.append(QStringLiteral("create"));
            w.append(QStringLiteral("X.Y"));
            // 2^33 is a well-formed integer but does not fit the 32 bits of an account.
            w.append(qint64(1) << 33);
            w.endArray();
        }),
        cbor([](QCborStreamWriter& w) {
            w.startArray(4);
            w.append(QStringLiteral("create"));
            w.append(QStringLiteral("X.Y"));
            w.append(1);
            w.append(1);
            w.endArray();
        }),
        cbor([](QCborStreamWriter& w) {
            w.startArray(2);
            w.append(QStringLiteral("release"));
            // Object numbers are not negative.
            w.append(-1);
            w.endArray();
        }),
        cbor([](QCborStreamWriter& w) {
            w.startArray(5);
            w.append(QStringLiteral("invoke"));
            w.append(1);
            // A dispid of 2^40 is beyond 32 bits; the remaining items are in order, so it alone is
            // the reason for refusal.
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
    // Much larger than the 4096-byte chunk, so this message has to be gathered over many appends.
    const QByteArray second = Message::resultAnswer(Variant(QByteArray(70000, 'x')), {}).encode();
    const QByteArray stream = frameOf(first) + frameOf(second) + frameOf(first);
    // Chunks of 1 and 3 split even the four-byte length. With 4096 the first piece holds the whole
    // first frame, 16 bytes, and the start of the second. The last size delivers all three frames
    // at once.
    for (qsizetype chunk : {qsizetype(1), qsizetype(3), qsizetype(4096), stream.size()}) {
        FrameReader reader;
        QList<QByteArray> messages;
        for (qsizetype at = 0; at < stream.size(); at += chunk) {
            reader.append(stream.mid(at, chunk));
            QByteArray message;
            // One append may complete several frames or none, so the reader is drained before more
            // bytes go in.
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
    // Builds a bare length prefix, so that a huge size can be announced without sending that many
    // bytes.
    const auto headerOf = [](quint32 length) {
        QByteArray header(4, Qt::Uninitialized);
        qToBigEndian(length, header.data());
        return header;
    };
    const QList<QByteArray> headers = {
        headerOf(0),
        headerOf(MaxMessageSize + 1),
        headerOf(64 * 1024 * 1024 + 1), // the protocol's first limit
        headerOf(0xffffffff),
    };
    for (const QByteArray& header : headers) {
        FrameReader reader;
        // The bytes after the header must be dropped along with it, as the pending count of 0
        // below checks.
        reader.append(header + QByteArray("more"));
        QByteArray message;
        EXPECT_FALSE(reader.next(message));
        EXPECT_TRUE(reader.failed()) << header.toHex().toStdString();
        EXPECT_EQ(reader.pending(), 0) << "nothing kept";
        // The frame added here is well formed, but after a bad length there is no telling where
        // the next frame starts, so the reader must not resume.
        reader.append(frameOf(QByteArray("x")));
        EXPECT_FALSE(reader.next(message)) << "a broken stream stays broken";
    }
    FrameReader waiting;
    // Exactly the limit is still allowed, while one more was refused above. Pending counts the
    // header too: 4 + 10 = 14.
    waiting.append(headerOf(MaxMessageSize) + QByteArray(10, 'a'));
    QByteArray message;
    EXPECT_FALSE(waiting.next(message));
    EXPECT_FALSE(waiting.failed()) << "within the limit: it waits for the rest";
    EXPECT_EQ(waiting.pending(), 14);
    // The sending side keeps the same rule as the reader: an empty message gets no frame.
    EXPECT_THROW(frameOf(QByteArray()), Error);
}

// Integers outside what their item holds are refused, never wrapped: -2^64
// (which CBOR can carry) is no 0, and a flags word above 32 bits is no 1.
TEST(Message, IntegersThatDoNotFitAreRefused) {
    // Builds an invocation whose dispid, flags and single argument are written by the caller. The
    // other items are fixed and valid, so a refusal can be traced to the one that was varied.
    auto invoke = [](const std::function<void(QCborStreamWriter&)>& dispid,
                     const std::function<void(QCborStreamWriter&)>& flags,
                     const std::function<void(QCborStreamWriter&)>& argument) {
        QByteArray bytes;
        QCborStreamWriter writer(&bytes);
        writer.startArray(5);
        writer.append(QStringLiteral("invoke"));
        writer.append(1);
        dispid(writer);
        flags(writer);
        writer.startArray(1);
        argument(writer);
        writer.endArray();
        writer.endArray();
        return bytes;
    };
    const auto small = [](QCborStreamWriter& w) { w.append(1); };
    // QCborNegativeInteger holds the magnitude, and its 0 stands for 2^64, which does not fit in
    // 64 bits.
    const auto minus2to64 = [](QCborStreamWriter& w) { w.append(QCborNegativeInteger(0)); };
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    // The values lie where a careless cast would yield something plausible: 2^32 + 1 cut to 32
    // bits is 1, 2^64 - 1 becomes 0xffffffff, which is a valid flags word, and 2^63 read as signed
    // becomes the lowest qint64.
    const Case refused[] = {
        {"dispid -2^64", invoke(minus2to64, small, small)},
        {"dispid 2^31",
         invoke([](QCborStreamWriter& w) { w.append(qint64(1) << 31); }, small, small)},
        {"flags 2^32 + 1",
         invoke(
             small, [](QCborStreamWriter& w) { w.append(quint64(4294967297)); }, small)},
        {"flags 2^64 - 1", invoke(
                               small, [](QCborStreamWriter& w) { w.append(~quint64(0)); }, small)},
        {"argument -2^64", invoke(small, small, minus2to64)},
        {"argument 2^63",
         invoke(small, small, [](QCborStreamWriter& w) { w.append(quint64(1) << 63); })},
        {"date -2^64 days", invoke(small, small,
                                   [](QCborStreamWriter& w) {
                                       // Tag 100 marks a date given as a count of days from
                                       // 1970-01-01, so the count needs its own range check.
                                       w.append(QCborTag(100));
                                       w.append(QCborNegativeInteger(0));
                                   })},
    };
    for (const Case& item : refused) {
        EXPECT_THROW(Message::decode(item.bytes), Error) << item.what;
    }

    // The code of an error answer is read from another kind of message, so the helper above does
    // not cover it.
    QByteArray error;
    QCborStreamWriter writer(&error);
    writer.startArray(3);
    writer.append(QStringLiteral("error"));
    writer.append(QStringLiteral("x"));
    writer.append(QCborNegativeInteger(0));
    writer.endArray();
    EXPECT_THROW(Message::decode(error), Error) << "error code -2^64";

    // The largest that fit are kept exactly.
    const Message edge = Message::decode(
        invoke([](QCborStreamWriter& w) { w.append(qint64(std::numeric_limits<qint32>::min())); },
               [](QCborStreamWriter& w) { w.append(quint64(0xffffffff)); },
               [](QCborStreamWriter& w) { w.append(std::numeric_limits<qint64>::min()); }));
    // The dispid is signed and the flags are unsigned: -2147483648 and 4294967295 are both kept,
    // though each would be out of range for the other.
    EXPECT_EQ(edge.dispid, std::numeric_limits<qint32>::min());
    EXPECT_EQ(edge.flags, 0xffffffffu);
    EXPECT_EQ(edge.args, (VariantList{Variant(std::numeric_limits<qint64>::min())}));
}
