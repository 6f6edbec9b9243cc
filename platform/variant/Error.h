#pragma once

#include <QString>

#include <stdexcept>

namespace folio {

// The one error type that crosses the layers of both programs. It carries the
// message that a caller shows or sends on, in UTF-8, and an optional numeric code
// (a Firebird error code, an errno value) for callers that tell errors apart.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message, qint64 code = 0);

    QString message() const { return message_; }
    qint64 code() const { return code_; }

private:
    QString message_;
    qint64 code_;
};

// A fault's message carries first what a librarian reads (one sentence of
// what happened and what to do) and then, after the line DetailsHeading,
// the details for the administrator (Firebird's own text, the statement's
// context). The desk's boxes show the sentence alone on their face and the
// details under their button "Detalhes"; a message without that line is
// all face.
inline constexpr const char* DetailsHeading = "Detalhes para o administrador:";

// face, then the line DetailsHeading and details; face alone when details
// is empty. A face that already holds details keeps them after the new ones.
QString withDetails(const QString& face, const QString& details);
// What a librarian reads of message: what comes before the details.
QString faceOf(const QString& message);
// The details of message for the administrator; empty when it has none.
QString detailsOf(const QString& message);

} // namespace folio
