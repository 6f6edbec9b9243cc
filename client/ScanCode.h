#pragma once

#include <QString>

namespace folio::client {

// What the desk's barcodes hold. A copy's label and a borrower's card both
// print the key as six digits, but their bars differ by a letter before the
// digits, so that a scanner never gives one for the other: "E" (exemplar)
// on copy labels, "L" (leitor) on borrowers' cards. Labels printed before
// the letters came hold the six digits alone and are read as copies; a key
// typed by hand is digits alone too.
inline constexpr QChar CopyCodeLetter = u'E';
inline constexpr QChar CardCodeLetter = u'L';

// The bars' text of a copy label and of a borrower's card.
QString copyBarcode(qint32 copy);
QString cardBarcode(qint32 person);

// A scan (or a key typed), as a box that takes one reads it.
struct ScanRead {
    enum class Kind {
        Nothing, // blanks only
        Copy,    // "E" and digits, or digits alone
        Card,    // "L" and digits
        Bad,     // anything else, or a key out of range
    };
    Kind kind = Kind::Nothing;
    qint32 key = 0;
    QString text; // as read, without surrounding blanks
    // Digits alone: an old label, or a key typed.
    bool bare = false;
};
ScanRead readScan(const QString& typed);

// The refusals of a scan of the wrong kind.
QString cardInCopyBox();
QString copyInCardBox();

} // namespace folio::client
