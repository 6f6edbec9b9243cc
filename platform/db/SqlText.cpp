/*
 * Finds where quoted text and comments end, so that scanners can step over them as one piece.
 */
#include "platform/db/SqlText.h"

namespace folio::db {

qsizetype skipLiteralOrComment(const QString& sql, qsizetype at) {
    const qsizetype n = sql.size();
    if (at >= n) {
        return at;
    }
    const QChar c = sql.at(at);
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
        qsizetype end = at + 1;
        while (end < n) {
            if (sql.at(end) == c) {
                // A doubled quote belongs to the text: in 'it''s' the scan jumps from 3 to 5 and
                // the literal ends at 7.
                if (end + 1 < n && sql.at(end + 1) == c) {
                    end += 2;
                    continue;
                }
                return end + 1;
            }
            ++end;
        }
        return n;
    }
    if (isComment(sql, at)) {
        if (c == QLatin1Char('-')) {
            qsizetype end = sql.indexOf(QLatin1Char('\n'), at);
            return end < 0 ? n : end;
        }
        qsizetype end = sql.indexOf(QLatin1String("*/"), at + 2);
        return end < 0 ? n : end + 2;
    }
    return at;
}

bool isComment(const QString& sql, qsizetype at) {
    // A comment mark takes two characters, so a '-' or '/' at the very end is none.
    if (at + 1 >= sql.size()) {
        return false;
    }
    const QChar c = sql.at(at);
    const QChar next = sql.at(at + 1);
    return (c == QLatin1Char('-') && next == QLatin1Char('-')) ||
           (c == QLatin1Char('/') && next == QLatin1Char('*'));
}

} // namespace folio::db
