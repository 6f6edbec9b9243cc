#pragma once

#include "client/LabelFormat.h"

#include <QList>
#include <QString>

class QPagedPaintDevice;

namespace folio::client {

// One copy's label: its key, its book's title, author(s) and call number
// (either may be empty).
struct CopyLabel {
    qint32 key = 0;
    QString title;
    QString author;
    QString callNumber;
    bool operator==(const CopyLabel&) const = default;
};

// The labels of copies on a sheet format: each with the library's name,
// the title cut to fit, the author (a line of its own on labels of 29 mm
// or more, else at the right of the library's name), the key as text ("000123") and as a
// Code 128 barcode of that text, and the call number in bold at the right
// of the key. The first label goes to position first (from 1),
// so that a partly used sheet is finished first; the others follow on,
// sheet after sheet. Used on the user-interface thread.
class CopyLabels {
public:
    // Throws folio::Error, in Portuguese, when there is no label, more than
    // schema::LabelsMost, or first is not a position of the sheet.
    CopyLabels(LabelFormat format, int first, QList<CopyLabel> labels, QString library);

    int pages() const;
    const LabelFormat& format() const { return format_; }

    // Sets the device's page to the format's. Printers are also set to
    // print on the whole paper by the caller.
    void prepare(QPagedPaintDevice& device) const;
    // Draws every page on device, which prepare set up; with outlines, a
    // hairline around each label's box (to check a sheet's alignment).
    void paint(QPagedPaintDevice& device, bool outlines = false) const;

    // The reason first is no position of format, empty when it is one.
    static QString positionRefused(const LabelFormat& format, int first);

private:
    LabelFormat format_;
    int first_;
    QList<CopyLabel> labels_;
    QString library_;
};

} // namespace folio::client
