/*
 * Lays a slip out in millimetres from top to bottom and paints it through PrintedPage. paper()
 * sizes the page and paint() fills it; for the roll, slipHeight() adds up beforehand the same
 * steps by which paint() moves top. A step changed in one needs the same change in the other, or
 * the roll comes out too long or too short for the date line. Entries and their bylines have to be
 * final before paper() is called.
 */
#include "client/Receipt.h"

#include "client/ExemplarScan.h"
#include "client/PrintedPage.h"
#include "platform/variant/Error.h"

#include <QDateTime>
#include <QPagedPaintDevice>
#include <QPainter>

namespace folio::client {

namespace {

// The slip's measures, in mm: its width on the paper and its lines.
constexpr double RollWidth = 80;
constexpr double RollMargin = 4;
constexpr double A4Margin = 20;
constexpr double Line = 4.5;
constexpr double EntryHeight = 2 * Line + 1.5;

// Two about lines and one entry with a byline give 8 + 7 + 6 + 9 + 3 + 15 + 3 + 4.5 = 55.5 mm.
double slipHeight(const Receipt& receipt) {
    double entries = 0;
    for (const Receipt::Entry& entry : receipt.entries) {
        entries += EntryHeight + (entry.byline.isEmpty() ? 0 : Line);
    }
    return 2 * RollMargin + 7 + 6 + Line * receipt.about.size() + 3 + entries + 3 + Line;
}

} // namespace

QPageSize Receipt::paper(const QString& kind) const {
    if (kind == QLatin1String("a4")) {
        return QPageSize(QPageSize::A4);
    }
    // Any kind other than "a4" gets the roll. ExactMatch keeps Qt from replacing this size with a
    // standard one close to it.
    return QPageSize(QSizeF(RollWidth, slipHeight(*this)), QPageSize::Millimeter,
                     QStringLiteral("Comprovante 80 mm"), QPageSize::ExactMatch);
}

void Receipt::paint(QPagedPaintDevice& device, const QString& kind) const {
    QPainter painter;
    if (!painter.begin(&device)) {
        throw Error(QStringLiteral("Não foi possível começar a impressão do comprovante !"));
    }
    const PrintedPage page(painter, device);
    const bool a4 = kind == QLatin1String("a4");
    const double left = a4 ? A4Margin : RollMargin;
    // 170 mm on A4, 72 mm on the roll.
    const double width = (a4 ? 210 : RollWidth) - 2 * left;
    double top = a4 ? A4Margin : RollMargin;
    const int centred = Qt::AlignHCenter | Qt::AlignVCenter;
    const int leftAligned = Qt::AlignLeft | Qt::AlignVCenter;
    page.text(QRectF(left, top, width, 7), centred, library, PrintedPage::font(a4 ? 14 : 11, true));
    top += 7;
    page.text(QRectF(left, top, width, 6), centred, heading, PrintedPage::font(a4 ? 12 : 9, true));
    top += 6;
    for (const QString& line : about) {
        page.text(QRectF(left, top, width, Line), leftAligned, line, PrintedPage::font(8));
        top += Line;
    }
    top += 1.5;
    // The pen's 0.2 mm is converted as the width of a rectangle, so the rule keeps its thickness
    // at any resolution.
    painter.setPen(QPen(Qt::black, page.device(QRectF(0, 0, 0.2, 0)).width()));
    painter.drawLine(page.device(QRectF(left, top, width, 0)).topLeft(),
                     page.device(QRectF(left, top, width, 0)).topRight());
    top += 1.5;
    for (const Entry& entry : entries) {
        page.text(QRectF(left, top, width, Line), leftAligned,
                  keyShown(entry.copy) + QStringLiteral("  ") + entry.title,
                  PrintedPage::font(8, true));
        top += Line;
        if (!entry.byline.isEmpty()) {
            page.text(QRectF(left + 3, top, width - 3, Line), leftAligned, entry.byline,
                      PrintedPage::font(8));
            top += Line;
        }
        page.text(QRectF(left + 3, top, width - 3, Line), leftAligned, entry.when,
                  PrintedPage::font(8));
        top += Line + 1.5;
    }
    top += 3;
    page.text(QRectF(left, top, width, Line), centred,
              QStringLiteral("Emitido em %1")
                  .arg(QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat)),
              PrintedPage::font(7));
    painter.end();
}

} // namespace folio::client
