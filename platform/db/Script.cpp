#include "platform/db/Script.h"

#include "platform/db/Statement.h"
#include "platform/variant/Error.h"

namespace folio::db {

QStringList splitScript(const QString& script) {
    QStringList statements;
    QString current;
    const qsizetype n = script.size();
    qsizetype i = 0;
    auto flush = [&] {
        QString text = current.trimmed();
        if (!text.isEmpty()) {
            statements.append(text);
        }
        current.clear();
    };
    while (i < n) {
        QChar c = script.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            qsizetype end = i + 1;
            while (end < n) {
                if (script.at(end) == c) {
                    if (end + 1 < n && script.at(end + 1) == c) {
                        end += 2;
                        continue;
                    }
                    break;
                }
                ++end;
            }
            current += script.mid(i, end - i + 1);
            i = end + 1;
        } else if (c == QLatin1Char('-') && i + 1 < n && script.at(i + 1) == QLatin1Char('-')) {
            qsizetype end = script.indexOf(QLatin1Char('\n'), i);
            i = end < 0 ? n : end;
        } else if (c == QLatin1Char('/') && i + 1 < n && script.at(i + 1) == QLatin1Char('*')) {
            qsizetype end = script.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            current += QLatin1Char(' ');
        } else if (c == QLatin1Char(';')) {
            flush();
            ++i;
        } else {
            current += c;
            ++i;
        }
    }
    flush();
    return statements;
}

void runScript(Connection& connection, const QString& script) {
    for (const QString& sql : splitScript(script)) {
        try {
            Statement statement(connection, sql);
            statement.execute({});
        } catch (const Error& error) {
            throw Error(QStringLiteral("%1\nin: %2").arg(error.message(), sql), error.code());
        }
    }
}

} // namespace folio::db
