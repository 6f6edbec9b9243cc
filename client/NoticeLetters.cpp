/*
 * Draws a list of notices as a PDF with one page a letter. writePdf builds everything in a file
 * beside the target, named with ".part" at the end, and moves it to the target's name only after
 * the painter and the writer are finished.
 */
#include "client/NoticeLetters.h"

#include "client/PrintedPage.h"

#include <QFile>
#include <QPainter>
#include <QPdfWriter>

namespace folio::client {

NoticeLetters::NoticeLetters(QList<schema::Aviso> letters, QString library)
    : letters_(std::move(letters)), library_(std::move(library)) {}

// The reason may be null; each failure then only answers false. With an empty list a file is still
// produced, holding no letter.
bool NoticeLetters::writePdf(const QString& path, QString* reason) const {
    const QString partial = path + QStringLiteral(".part");
    QFile::remove(partial);
    {
        // Creates the partial file with narrow permissions before any reader's name or address is
        // in it. The writer then opens this existing file, which keeps them.
        QFile placeholder(partial);
        if (!placeholder.open(QIODevice::WriteOnly) ||
            !placeholder.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            if (reason) {
                *reason = placeholder.errorString();
            }
            return false;
        }
    }
    {
        QPdfWriter writer(partial);
        writer.setTitle(QStringLiteral("Avisos por carta"));
        writer.setCreator(QStringLiteral("Folio"));
        writer.setResolution(300);
        PrintedPage::prepare(writer, QPageSize(QPageSize::A4));
        QPainter painter;
        if (!painter.begin(&writer)) {
            if (reason) {
                *reason = QStringLiteral("não foi possível gravar %1").arg(partial);
            }
            QFile::remove(partial);
            return false;
        }
        PrintedPage page(painter, writer);
        bool first = true;
        for (const schema::Aviso& letter : letters_) {
            // The writer starts with a page ready, so a new one is asked for only between letters;
            // asking before the first would leave a blank sheet.
            if (!first) {
                writer.newPage();
            }
            first = false;
            painter.setFont(PrintedPage::font(14, true));
            painter.drawText(page.device(QRectF(20, 15, 170, 10)), Qt::AlignLeft | Qt::AlignVCenter,
                             library_);
            painter.setFont(PrintedPage::font(10));
            painter.drawText(page.device(QRectF(20, 26, 170, 6)), Qt::AlignRight,
                             letter.dia.toString(QStringLiteral("dd/MM/yyyy")));
            // Where a window envelope shows the address.
            painter.setFont(PrintedPage::font(11));
            painter.drawText(page.device(QRectF(25, 45, 95, 35)), Qt::AlignLeft | Qt::TextWordWrap,
                             letter.nome + QLatin1Char('\n') + letter.destino);
            painter.setFont(PrintedPage::font(11, true));
            painter.drawText(page.device(QRectF(20, 95, 170, 12)), Qt::AlignLeft | Qt::TextWordWrap,
                             letter.assunto);
            const QRectF body = page.device(QRectF(20, 110, 170, 170));
            double points = 11;
            QFont font = PrintedPage::font(points);
            painter.setFont(font);
            // Measures the wrapped text and shrinks it by half a point until it fits: 11, 10.5, 10
            // and so on. At 6 it stops, and the text is drawn at that size whether or not it fits.
            while (points > 6 &&
                   painter.boundingRect(body, Qt::AlignLeft | Qt::TextWordWrap, letter.texto)
                           .height() > body.height()) {
                points -= 0.5;
                font = PrintedPage::font(points);
                painter.setFont(font);
            }
            painter.drawText(body, Qt::AlignLeft | Qt::TextWordWrap, letter.texto);
        }
        painter.end();
    }
    // QFile::rename does not replace an existing file, so the old PDF has to go first.
    QFile::remove(path);
    if (!QFile::rename(partial, path)) {
        if (reason) {
            *reason = QStringLiteral("não foi possível mover %1 para %2").arg(partial, path);
        }
        QFile::remove(partial);
        return false;
    }
    return true;
}

} // namespace folio::client
