// Writes the seed corpus of the fuzz target into the folder its argument
// names: the frames of docs/protocol.md, one message of every kind, and
// packets, change logs, apply results and parameter lists of the desk's own
// layouts, each behind the byte that chooses its reader.
#include "fuzz/FuzzInput.h"
#include "platform/com/Frame.h"
#include "platform/com/Message.h"
#include "platform/data/DataPacket.h"
#include "platform/data/Delta.h"
#include "platform/data/Params.h"
#include "schema/Contract.h"

#include <QDate>
#include <QDir>
#include <QFile>

#include <cstdio>

using namespace folio;
using folio::fuzz::Reader;

namespace {

// main sets the folder before the first seed call; written numbers the files and is the total
// printed at the end.
QString folder;
int written = 0;

// The number comes from the order of the calls: the first file is seed-001, and a second run
// writes over the same names. A file that cannot be opened ends the program with status 1.
void seed(Reader reader, const QByteArray& bytes) {
    QFile file(QDir(folder).filePath(QStringLiteral("seed-%1").arg(++written, 3, 10, QChar('0'))));
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
    // The enum value itself is the first byte; it is below ReaderCount, so the target's modulo
    // leaves it as it is.
    file.write(QByteArray(1, char(reader)) + bytes);
}

// The frames as the frame reader's input: each piece behind its size byte.
QByteArray inPieces(const QByteArray& stream, int pieceSize) {
    QByteArray pieces;
    for (qsizetype at = 0; at < stream.size(); at += pieceSize) {
        const QByteArray piece = stream.mid(at, pieceSize);
        // The target reads a piece's length as 1 + byte % 64, so a piece of 7 bytes is written
        // behind a 6. pieceSize must lie between 1 and 64: a piece of 65 would be read back as 1
        // byte.
        pieces += char(piece.size() - 1) + piece;
    }
    return pieces;
}

QList<com::Message> messages() {
    QList<QPair<qint32, Variant>> refs{{1, Variant()}, {6, Variant(QStringLiteral("owner"))}};
    VariantList getParams{Variant(QStringLiteral("dspEmprestimo")), Variant()};
    // The longest invoke mixes argument types on purpose: a negative number, an empty and a null
    // value, a leap day, an object reference and a nested list with an integer beyond 32 bits. The
    // byte array gives its length because its first byte is zero, which would otherwise end the
    // literal.
    return {
        com::Message::create(QStringLiteral("ServerFolio.RDMPrincipal")),
        com::Message::create(QStringLiteral("{A8C0BD99-D424-44CB-B81C-6DBFCFA701D0}")),
        com::Message::getIds(1, {QStringLiteral("RDMEmprestimo")}),
        com::Message::idsAnswer({301}),
        com::Message::invoke(1, 301, com::DispatchPropertyGet, {}),
        com::Message::resultAnswer(Variant(ObjectRef{2}), {}),
        com::Message::invoke(2, 20000004, com::DispatchMethod, getParams),
        com::Message::invoke(3, 20000001, 3,
                             {Variant(QStringLiteral("dspLivro")), Variant(-1), Variant(),
                              Variant::null(), Variant(QDate(2024, 2, 29)),
                              Variant(QByteArray("\0\1\2", 3)), Variant(ObjectRef{9}),
                              Variant(VariantList{Variant(1), Variant(qint64(1) << 40)})}),
        com::Message::resultAnswer(Variant(true), refs),
        com::Message::release(2),
        com::Message::objectAnswer(1),
        com::Message::releasedAnswer(),
        com::Message::errorAnswer(QStringLiteral("Provider not exported: dspNada")),
    };
}

data::DataPacket bookPacket() {
    data::DataPacket packet;
    packet.fields = schema::livroLayout();
    // Relies on the nested field being the last one of the layout; the loop below fills just the
    // fields before it.
    const int nested = packet.fields.size() - 1;
    data::Row book;
    for (int i = 0; i < nested; ++i) {
        book.values.append(i == 0 ? Variant(7) : Variant(QStringLiteral("DOM CASMURRO")));
    }
    // The nested field keeps a blank place among the values, so that positions match the fields;
    // its rows travel in details.
    book.values.append(Variant());
    data::Rows copies;
    for (int copy = 1; copy <= 3; ++copy) {
        // The second value, 7, repeats the book's first one, tying each copy to its book. Copy 2
        // becomes 2, 7, 2, "D", 2 January 2026.
        copies.append(data::Row{{copy, 7, copy, QStringLiteral("D"), QDate(2026, 1, copy)}, {}});
    }
    book.details = {copies};
    packet.rows = {book};
    return packet;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2 || !QDir().mkpath(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "usage: folio-fuzz-seeds FOLDER\n");
        return 2;
    }
    folder = QString::fromLocal8Bit(argv[1]);

    QByteArray session;
    for (const com::Message& message : messages()) {
        seed(Reader::Message, message.encode());
        session += com::frameOf(message.encode());
    }
    seed(Reader::Frames, inPieces(session, 64));
    // Pieces of 7 bytes cut across frame borders, so the reader has to join frames from several
    // pieces.
    seed(Reader::Frames, inPieces(session, 7));
    // Three bytes short, so the stream stops inside its last frame.
    seed(Reader::Frames, inPieces(session.left(session.size() - 3), 13));

    const data::DataPacket packet = bookPacket();
    seed(Reader::DataPacket, packet.encode());
    seed(Reader::ClientDataSet, packet.encode());
    // A packet with fields and no rows, the shape of an empty result.
    data::DataPacket fieldsOnly;
    fieldsOnly.fields = schema::emprestimoLayout();
    seed(Reader::DataPacket, fieldsOnly.encode());

    data::Delta delta;
    delta.fields = packet.fields;
    data::Change insert;
    insert.kind = data::UpdateKind::Insert;
    insert.newValues = packet.rows[0].values;
    data::Change copy;
    copy.kind = data::UpdateKind::Modify;
    copy.oldValues = packet.rows[0].details[0][0].values;
    // Blank values stand for unchanged fields, as ChangeLog writes them: only the fourth goes from
    // "D" to "E".
    copy.newValues = {Variant(), Variant(), Variant(), Variant(QStringLiteral("E")), Variant()};
    insert.details = {{copy}};
    data::Change gone;
    gone.kind = data::UpdateKind::Delete;
    gone.oldValues = packet.rows[0].values;
    delta.changes = {insert, gone};
    seed(Reader::Delta, delta.encode());

    data::ApplyResult result;
    result.errorCount = 1;
    // The paths point into the delta above: {1} is the delete, {0} the insert, and {0, 0, 0} the
    // first change in the first nested slot of that insert.
    result.errors = {{{1}, QStringLiteral("violation of FOREIGN KEY constraint"), -530}};
    result.applied = {{{0}, {{QStringLiteral("IDLIVRO"), Variant(101)}}},
                      {{0, 0, 0}, {{QStringLiteral("IDLIVRO_ITEM"), Variant(201)}}}};
    seed(Reader::ApplyResult, result.encode());

    data::Params params{
        {QStringLiteral("IDLIVRO"), data::FieldType::Integer, data::ParamType::Input, Variant(7)}};
    seed(Reader::Params, data::packParams(params).toCbor());
    // Built by hand, not by packParams, as a parameter of just a name and a null.
    seed(Reader::Params,
         Variant(VariantList{Variant(VariantList{Variant(QStringLiteral("X")), Variant::null()})})
             .toCbor());
    std::printf("%d seeds in %s\n", written, argv[1]);
    return 0;
}
