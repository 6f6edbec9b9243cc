/*
 * Joins and splits messages made of a face and details, with the line DetailsHeading as the mark
 * between them: one function writes the mark, the others cut at its first occurrence.
 */
#include "platform/variant/Error.h"

namespace folio {

Error::Error(const QString& message, qint64 code)
    : std::runtime_error(message.toStdString()), message_(message), code_(code) {}

namespace {

// Where the details of message begin (the line feed before DetailsHeading), or -1.
qsizetype detailsAt(const QString& message) {
    const QString heading =
        QLatin1Char('\n') + QString::fromUtf8(DetailsHeading) + QLatin1Char('\n');
    return message.indexOf(heading);
}

} // namespace

QString withDetails(const QString& face, const QString& details) {
    if (details.trimmed().isEmpty()) {
        return face;
    }
    const QString trimmed = details.trimmed();
    const qsizetype at = detailsAt(face);
    if (at < 0) {
        return face + QLatin1Char('\n') + QString::fromUtf8(DetailsHeading) + QLatin1Char('\n') +
               trimmed;
    }
    // The older details move below the new ones under a single heading, so the face still ends
    // where it did.
    return face.left(at) + QLatin1Char('\n') + QString::fromUtf8(DetailsHeading) +
           QLatin1Char('\n') + trimmed + QLatin1Char('\n') + detailsOf(face);
}

QString faceOf(const QString& message) {
    const qsizetype at = detailsAt(message);
    return at < 0 ? message : message.left(at);
}

QString detailsOf(const QString& message) {
    const qsizetype at = detailsAt(message);
    if (at < 0) {
        return {};
    }
    // The 2 counts the line feeds around the heading: with at = 10 and a heading of 30 characters,
    // the details start at 42.
    return message.mid(at + 2 + QString::fromUtf8(DetailsHeading).size());
}

} // namespace folio
