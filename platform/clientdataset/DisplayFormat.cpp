/*
 * Turns whole numbers and dates into text and typed dates back into values, keeping no state.
 */
#include "platform/clientdataset/DisplayFormat.h"

#include <QLocale>

namespace folio::clientdataset {

QString formatNumber(qint64 value, const QString& format) {
    if (format.isEmpty()) {
        return QString::number(value);
    }
    qsizetype first = -1;
    qsizetype last = -1;
    int zeros = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        QChar c = format.at(i);
        if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (first < 0) {
                first = i;
            }
            last = i;
            if (c == QLatin1Char('0')) {
                ++zeros;
            }
        }
    }
    // Without a placeholder the format is the whole result and the number does not appear.
    if (first < 0) {
        return format;
    }
    // Digits beyond the placeholders are never dropped.
    QString digits = QString::number(value < 0 ? -quint64(value) : quint64(value));
    if (digits.size() < zeros) {
        digits = QString(zeros - digits.size(), QLatin1Char('0')) + digits;
    }
    // Added after the padding, so the sign takes no digit's place: -42 under "0000" gives "-0042".
    if (value < 0) {
        digits.prepend(QLatin1Char('-'));
    }
    // Separators between the placeholders ("#,##0") are not shown: the desk's
    // formats are runs of zeros.
    return format.left(first) + digits + format.mid(last + 1);
}

QString formatDate(QDate date) {
    if (!date.isValid()) {
        return {};
    }
    return QLocale().toString(date, QLocale::ShortFormat);
}

QDate parseDate(const QString& text) {
    QString trimmed = text.trimmed();
    QLocale locale;
    QDate date = locale.toDate(trimmed, QLocale::ShortFormat);
    // A year read as 1915 becomes 2015, while 1975 stays. Where the short form has four-digit
    // years, the year is kept as typed.
    if (date.isValid() &&
        !locale.dateFormat(QLocale::ShortFormat).contains(QLatin1String("yyyy")) &&
        date.year() < 1950) {
        // A two-digit year means this century, not the last one.
        date = date.addYears(100);
    }
    // Tried second, so text that fits both forms is read in the workstation's.
    if (!date.isValid()) {
        date = QDate::fromString(trimmed, Qt::ISODate);
    }
    return date;
}

} // namespace folio::clientdataset
