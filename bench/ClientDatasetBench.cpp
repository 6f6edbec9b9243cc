// The client dataset engine: loading a packet against a bare walk of its
// bytes, and the cost of a new detail row at 10,000 rows against the cost at
// 100.

#include "bench/Bench.h"
#include "bench/BookPacket.h"

#include "client/untDMPrincipal.h"
#include "platform/clientdataset/ClientDataSet.h"
#include "platform/data/DataPacket.h"
#include "platform/variant/Error.h"
#include "schema/Contract.h"

#include <QCborStreamReader>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

using namespace folio;
using namespace folio::bench;

namespace {

// The copy lookup's layout: keys, a number, a status and a title.
QByteArray copiesPacket(int rows) {
    data::DataPacket packet;
    packet.fields = schema::livroItemLayout();
    packet.fields.removeLast(); // DATA_ENTRADA
    packet.fields.append(data::FieldDef(QStringLiteral("LIVRO"), data::FieldType::String, 100));
    packet.rows.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        packet.rows.append(data::Row{{i + 1, i / 4 + 1, i % 4 + 1, QStringLiteral("D"),
                                      QStringLiteral("TITULO DO LIVRO %1").arg(i / 4)},
                                     {}});
    }
    return packet.encode();
}

// A new copy row as the book form's "Gerar" adds it: the insert defaults,
// the after-insert handler (two Incrementar over the aggregates), the post.
void appendCopy(client::TDMPrincipal& dm) {
    dm.cdsLivroItem.append();
    dm.cdsLivroItem.post();
}

// The main data module holding one book with `copies` copies, in edit.
std::unique_ptr<client::TDMPrincipal> bookWithCopies(const QByteArray& book, int copies) {
    auto dm = std::make_unique<client::TDMPrincipal>(nullptr);
    dm->cdsLivro.setData(book);
    dm->cdsLivro.edit();
    for (int i = 0; i < copies; ++i) {
        appendCopy(*dm);
    }
    if (dm->cdsLivroItemQuantidade->asInteger() != copies) {
        throw Error(QStringLiteral("the book holds %1 copies, not %2")
                        .arg(dm->cdsLivroItemQuantidade->asInteger())
                        .arg(copies));
    }
    return dm;
}

// Reads the item at the reader and everything inside it, building nothing:
// strings and byte strings are read in chunks into one small buffer.
// Answers the number of items read.
qint64 walkItem(QCborStreamReader& reader) {
    qint64 items = 1;
    switch (reader.type()) {
    case QCborStreamReader::Array:
    case QCborStreamReader::Map:
        reader.enterContainer();
        while (reader.lastError() == QCborError::NoError && reader.hasNext()) {
            items += walkItem(reader);
        }
        reader.leaveContainer();
        break;
    case QCborStreamReader::String:
    case QCborStreamReader::ByteArray: {
        char chunk[4096];
        QCborStreamReader::StringResult<qsizetype> read;
        do {
            read = reader.readStringChunk(chunk, sizeof chunk);
        } while (read.status == QCborStreamReader::Ok);
        break;
    }
    case QCborStreamReader::Tag:
        reader.toTag();
        reader.next();
        items += walkItem(reader);
        break;
    default:
        reader.next();
        break;
    }
    return items;
}

// The bare walk of a packet's CBOR bytes: every item read, nothing built.
qint64 walkCbor(const QByteArray& bytes) {
    QCborStreamReader reader(bytes);
    qint64 items = 0;
    while (reader.lastError() == QCborError::NoError && reader.hasNext()) {
        items += walkItem(reader);
    }
    if (reader.lastError() != QCborError::NoError) {
        throw Error(QStringLiteral("the packet is not well-formed CBOR: %1")
                        .arg(reader.lastError().toString()));
    }
    return items;
}

} // namespace

// The packet of a 100,000-row copy lookup: opening a client dataset on it
// (decode, fields, row storage) against the bare walk of the same CBOR bytes,
// every item read and nothing built: the least that reading the packet
// costs. The dataset frees what it built within the timing.
FOLIO_BENCHMARK(cds_load100k, 1.5) {
    constexpr int Rows = 100000;
    const QByteArray bytes = copiesPacket(Rows);
    // Every row holds five values: the walk must pass them all.
    const qint64 items = walkCbor(bytes);
    if (items < qint64(Rows) * 5) {
        throw Error(QStringLiteral("the walk read %1 items of %2 rows").arg(items).arg(Rows));
    }
    Rounds rounds;
    rounds.samples = 31;
    rounds.unit = QStringLiteral("packet");
    Comparison comparison = compare(
        rounds,
        [&] {
            clientdataset::ClientDataSet cds(QStringLiteral("cdsBuscaLivros"));
            cds.setData(bytes);
            if (cds.recordCount() != Rows) {
                throw Error(QStringLiteral("the dataset holds %1 rows").arg(cds.recordCount()));
            }
        },
        [&] {
            if (walkCbor(bytes) != items) {
                throw Error(QStringLiteral("the walk read another number of items"));
            }
        });
    return comparison.figure(QStringLiteral("load into cdsBuscaLivros"),
                             QStringLiteral("bare CBOR walk"));
}

// The cost of one more copy row (with its aggregates kept) on a book with
// 10,000 copies against one with 100. Each sample starts both books afresh,
// outside the timing, and appends a batch to each, in alternating order.
FOLIO_BENCHMARK(cds_append_growth, 1.25) {
    constexpr int Batch = 200;
    constexpr int Samples = 15;
    const QByteArray book = emptyBookPacket();
    using Clock = std::chrono::steady_clock;
    auto perRow = [&](client::TDMPrincipal& dm) {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < Batch; ++i) {
            appendCopy(dm);
        }
        return std::chrono::duration<double>(Clock::now() - start).count() / Batch;
    };

    std::vector<double> small;
    std::vector<double> large;
    std::vector<double> ratios;
    for (int sample = 0; sample <= Samples; ++sample) {
        auto few = bookWithCopies(book, 100);
        auto many = bookWithCopies(book, 10000);
        double s = 0;
        double l = 0;
        if (sample % 2 == 0) {
            s = perRow(*few);
            l = perRow(*many);
        } else {
            l = perRow(*many);
            s = perRow(*few);
        }
        if (sample == 0) {
            continue; // warm-up
        }
        small.push_back(s);
        large.push_back(l);
        ratios.push_back(l / s);
    }
    Figure figure;
    figure.ratio = median(ratios);
    figure.detail =
        QStringLiteral("%1 per row at 10,000 copies, %2 at 100 (median of %3 batches of %4)")
            .arg(formatSeconds(median(large)), formatSeconds(median(small)))
            .arg(Samples)
            .arg(Batch);
    return figure;
}
