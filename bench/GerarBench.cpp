// "Gerar" on the book form: the copies it adds, with the form's grid and
// navigator following, against appending the same rows to the client
// dataset with no form at all.

#include "bench/Bench.h"
#include "bench/BookPacket.h"

#include "client/untCadLivro.h"
#include "client/untDMPrincipal.h"
#include "platform/clientdataset/ClientDataSet.h"
#include "platform/data/DataPacket.h"
#include "platform/variant/Error.h"
#include "schema/Contract.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

using namespace folio;
using namespace folio::bench;

namespace {

// The module's book opened afresh and in edit, asking for copies.
void startBook(client::TDMPrincipal& dm, const QByteArray& book, int copies) {
    dm.cdsLivro.close();
    dm.cdsLivro.setData(book);
    dm.cdsLivro.edit();
    dm.cdsLivroQUANTIDADE->setAsInteger(copies);
}

void expectCopies(client::TDMPrincipal& dm, int copies) {
    if (dm.cdsLivroItem.recordCount() != copies) {
        throw Error(QStringLiteral("the book holds %1 copies, not %2")
                        .arg(dm.cdsLivroItem.recordCount())
                        .arg(copies));
    }
}

} // namespace

// 10,000 copies through "Gerar" on the shown book form (the loop, the grid's
// and the navigator's notifications, the repaint that follows) against the
// same 10,000 appends and posts on a data module that no form shows. Each
// sample opens both books afresh outside the timing.
FOLIO_BENCHMARK(gerar10k, 1.5) {
    constexpr int Copies = 10000;
    constexpr int Samples = 11;
    const QByteArray book = emptyBookPacket();
    client::TDMPrincipal bare(nullptr);
    client::TDMPrincipal desk(nullptr); // the data module the form works on
    client::TfrmCadLivro form(client::DeskModules{&desk, nullptr}, nullptr);
    form.pclPrincipal->setCurrentWidget(form.tbsCadastro);
    form.show();
    QCoreApplication::processEvents();

    auto onForm = [&] {
        startBook(desk, book, Copies);
        QCoreApplication::processEvents();
        const Clock::time_point start = Clock::now();
        form.spbGerarClick();
        QCoreApplication::processEvents();
        const double elapsed = secondsSince(start);
        expectCopies(desk, Copies);
        return elapsed;
    };
    auto withoutForm = [&] {
        startBook(bare, book, Copies);
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < Copies; ++i) {
            bare.cdsLivroItem.append();
            bare.cdsLivroItem.post();
        }
        const double elapsed = secondsSince(start);
        expectCopies(bare, Copies);
        return elapsed;
    };

    std::vector<double> ours;
    std::vector<double> plain;
    std::vector<double> ratios;
    for (int sample = 0; sample <= Samples; ++sample) {
        double m = 0;
        double b = 0;
        if (sample % 2 == 0) {
            m = onForm();
            b = withoutForm();
        } else {
            b = withoutForm();
            m = onForm();
        }
        if (sample == 0) {
            continue; // warm-up
        }
        ours.push_back(m);
        plain.push_back(b);
        ratios.push_back(m / b);
    }
    desk.cdsLivro.close();
    bare.cdsLivro.close();

    Figure figure;
    figure.ratio = median(ratios);
    figure.detail =
        QStringLiteral("Gerar %1, plain appends %2 per copy (median of %3 runs of "
                       "10,000 copies)")
            .arg(formatSeconds(median(ours) / Copies), formatSeconds(median(plain) / Copies))
            .arg(Samples);
    return figure;
}
