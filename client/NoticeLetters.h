#pragma once

#include "schema/ContratoAvisos.h"

#include <QList>
#include <QString>

namespace folio::client {

// The printed letters of the notices of a day: one A4 page per letter,
// addressed to the reader (name and postal address where a window envelope
// shows them), with the library's name, the day, the subject and the text
// that was recorded in the ledger. The text is made smaller, down to a
// limit, to keep each letter on its page. Used on the user-interface thread.
class NoticeLetters {
public:
    NoticeLetters(QList<schema::Aviso> letters, QString library);

    int count() const { return int(letters_.size()); }
    // Writes the PDF to path, readable by its owner only, through a partial
    // file moved into place; false with reason when it cannot.
    bool writePdf(const QString& path, QString* reason) const;

private:
    QList<schema::Aviso> letters_;
    QString library_;
};

} // namespace folio::client
