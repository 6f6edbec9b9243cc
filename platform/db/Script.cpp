/*
 * Cuts SQL script text into single statements and runs them one after another. The text is scanned
 * once, with comments removed and literals copied whole, and all of it is split before the first
 * statement runs. Each piece then gets a Statement of its own, which is prepared and executed
 * without values.
 */
#include "platform/db/Script.h"

#include "platform/db/SqlText.h"

#include "platform/db/Statement.h"
#include "platform/variant/Error.h"

#include <QRegularExpression>

namespace folio::db {

QStringList splitScript(const QString& script) {
    static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+(\\S+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList statements;
    QString current;
    QString terminator = QStringLiteral(";");
    const qsizetype n = script.size();
    qsizetype i = 0;
    // Ends the statement gathered so far. "SET TERM ^ ;" arrives here as "SET TERM ^", makes "^"
    // the terminator and is not listed, since it is a command of isql that the server does not
    // know.
    auto flush = [&] {
        QString text = current.trimmed();
        current.clear();
        const QRegularExpressionMatch term = setTerm.match(text);
        if (term.hasMatch()) {
            terminator = term.captured(1);
        } else if (!text.isEmpty()) {
            statements.append(text);
        }
    };
    while (i < n) {
        const qsizetype skipped = skipLiteralOrComment(script, i);
        if (skipped != i) {
            // Literals stay as they are; a comment is dropped (a block
            // comment leaves a blank, as it may separate two words).
            if (!isComment(script, i)) {
                current += script.mid(i, skipped - i);
            } else if (script.at(i) == QLatin1Char('/')) {
                current += QLatin1Char(' ');
            }
            i = skipped;
            continue;
        }
        if (QStringView(script).mid(i).startsWith(terminator)) {
            i += terminator.size();
            flush();
        } else {
            current += script.at(i);
            ++i;
        }
    }
    // The last statement may lack a terminator.
    flush();
    return statements;
}

void runScript(Connection& connection, const QString& script) {
    for (const QString& sql : splitScript(script)) {
        try {
            Statement statement(connection, sql);
            statement.execute({});
        } catch (const Error& error) {
            // The failing statement is added to the message and the error code is kept for the
            // caller.
            throw Error(QStringLiteral("%1\nin: %2").arg(error.message(), sql), error.code());
        }
    }
}

} // namespace folio::db
