#pragma once

// The ISBN of a book, as the desk and the server both read it. Holds no state.

#include <QString>

namespace folio::schema {

// An ISBN as typed, scanned or imported, read as the 13 digits the database
// stores: an ISBN-13, or an ISBN-10 (whose check character may be X) turned
// into its ISBN-13 (978, its first nine digits, a new check digit). Blanks
// and hyphens anywhere are taken and dropped.
struct Isbn {
    // The 13 digits; empty when the text holds no ISBN or a wrong one.
    QString digits;
    // Why the text is not an ISBN, in Portuguese, naming the field; empty
    // when it is one, or when it is blank (a book without an ISBN).
    QString error;

    bool valid() const { return !digits.isEmpty(); }
};
Isbn readIsbn(const QString& typed);

// Whether text is what a barcode reader sends for an ISBN: the 13 digits of
// an EAN-13 of the book-land prefixes 978 or 979, with its check digit right.
bool isScannedIsbn(const QString& text);

} // namespace folio::schema
