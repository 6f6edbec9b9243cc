#pragma once

#include <QPageSize>
#include <QString>

class QPagedPaintDevice;

namespace folio::client {

// A borrower's card, the size of a credit card (85.6 x 54 mm, one a page):
// the library's name, the borrower's name and key, and the key as a Code
// 128 barcode, which the loan form's "Pessoa : " takes from a scanner.
// Plain value; painted on the user-interface thread.
struct BorrowerCard {
    static constexpr double Width = 85.6;  // mm
    static constexpr double Height = 54.0; // mm

    QString library;
    qint32 person = 0;
    QString name;

    static QPageSize paper();
    // Draws the card on device, whose page paper() set up; with outline, a
    // hairline around it (to cut it out of plain paper).
    void paint(QPagedPaintDevice& device, bool outline = true) const;
};

} // namespace folio::client
