#include "bench/ClientDatasetBench.h"

#include "client/untDMPrincipal.h"
#include "platform/clientdataset/ClientDataSet.h"
#include "platform/data/DataPacket.h"
#include "schema/Contract.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <iomanip>

namespace folio::bench {

namespace {

using Clock = std::chrono::steady_clock;

// The best of several runs: the least disturbed by the rest of the machine.
double bestSeconds(int runs, const std::function<void()>& setUp,
                   const std::function<void()>& work) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        setUp();
        auto start = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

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

// One book with no copies, in the registration module's layout.
QByteArray emptyBookPacket() {
    data::DataPacket packet;
    packet.fields = schema::livroLayout();
    data::FieldDef nested(QString::fromLatin1(schema::sqlLivro_Item), data::FieldType::Nested);
    nested.fields = schema::livroItemLayout();
    nested.masterLink = nested.detailLink = QStringLiteral("IDLIVRO");
    packet.fields.append(nested);
    packet.rows.append(
        data::Row{{1, 1, QStringLiteral("DOM CASMURRO"), 0, QStringLiteral("ATICA"), Variant()},
                  {data::Rows()}});
    return packet.encode();
}

} // namespace

double cdsLoad100k() {
    const QByteArray bytes = copiesPacket(100000);
    double decode = bestSeconds(
        5, [] {},
        [&] {
            data::DataPacket packet = data::DataPacket::decode(bytes);
            if (packet.rows.size() != 100000) {
                std::abort();
            }
        });
    clientdataset::ClientDataSet cds(QStringLiteral("cdsBuscaLivros"));
    double load = bestSeconds(
        5, [&] { cds.close(); }, [&] { cds.setData(bytes); });
    return load / decode;
}

double cdsAppendGrowth() {
    const QByteArray book = emptyBookPacket();
    const int batch = 200;
    // Seconds per row of appending a batch of copies to a book that has
    // `existing` copies already, as the book form's "Gerar" appends them.
    auto perRow = [&](int existing) {
        client::TDMPrincipal dm(nullptr);
        return bestSeconds(
                   15,
                   [&] {
                       dm.cdsLivro.close();
                       dm.cdsLivro.setData(book);
                       dm.cdsLivro.edit();
                       for (int i = 0; i < existing; ++i) {
                           dm.cdsLivroItem.append();
                           dm.cdsLivroItem.post();
                       }
                   },
                   [&] {
                       for (int i = 0; i < batch; ++i) {
                           dm.cdsLivroItem.append();
                           dm.cdsLivroItem.post();
                       }
                   }) /
               batch;
    };
    double small = perRow(100);
    double large = perRow(10000);
    return large / small;
}

void printClientDatasetFigures(std::ostream& out) {
    out << std::fixed << std::setprecision(2);
    out << "cds_load100k: " << cdsLoad100k() << "\n";
    out << "cds_append_growth: " << cdsAppendGrowth() << "\n";
}

} // namespace folio::bench
