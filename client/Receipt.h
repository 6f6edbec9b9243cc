#pragma once

#include <QList>
#include <QPageSize>
#include <QString>
#include <QStringList>

class QPagedPaintDevice;

namespace folio::client {

// A slip for the borrower: the library's name, a heading, a few lines
// about the visit (the borrower, the loan), then one entry per copy, its
// key and title, its author and call number, and a date line. On an 80 mm receipt printer's roll (a
// page as long as the slip) or on A4, chosen in the desk's settings.
// Plain value; painted on the user-interface thread.
struct Receipt {
    struct Entry {
        qint32 copy = 0;
        QString title;
        QString when; // "Devolver até 28/12/2026"
        // The author and the call number, as the copy's label prints them
        // ("MACHADO DE ASSIS · 869.3 A848M"); empty, the slip has no such line.
        QString byline;
    };

    QString library;
    QString heading;
    QStringList about;
    QList<Entry> entries;

    // "80mm" or "a4" (deskSettings::receiptPaper()).
    QPageSize paper(const QString& kind) const;
    // Draws the slip on device, whose page paper(kind) set up.
    void paint(QPagedPaintDevice& device, const QString& kind) const;
};

} // namespace folio::client
