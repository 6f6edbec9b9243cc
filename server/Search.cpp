/*
 * Turns text and keys from a desk into SQL for the register searches. Whatever becomes a literal
 * or a typed key passes checkSearchText first, so an overlong text throws before a statement is
 * touched. Keys are then bound as integer parameters, while name text is quoted into the statement
 * itself. Nothing is kept between calls.
 */
#include "server/Search.h"

#include "platform/variant/Error.h"
#include "schema/Contract.h"

namespace folio::server {

void checkSearchText(const QString& text) {
    if (text.size() > LongestSearchText) {
        throw Error(QStringLiteral("O texto da pesquisa tem %1 caracteres; a pesquisa aceita no "
                                   "máximo %2, o tamanho do nome pesquisado")
                        .arg(text.size())
                        .arg(LongestSearchText));
    }
}

// The limit applies before the quotes are doubled, so the result may be longer than it: D'Ávila
// becomes 'D''Ávila'.
QString quotedLiteral(const QString& text) {
    checkSearchText(text);
    QString inner = text;
    inner.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

qint32 keyFromText(const QString& text) {
    checkSearchText(text);
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start).unicode() <= ' ') {
        ++start;
    }
    while (end > start && text.at(end - 1).unicode() <= ' ') {
        --end;
    }
    // For a space, 42 and a line feed, start stops at 1 and end at 3, so mid(1, 2) gives 42.
    QString trimmed = text.mid(start, end - start);
    bool ok = false;
    qint32 key = trimmed.toInt(&ok);
    // Blank text fails here too, as does a number beyond 32 bits such as 2147483648.
    if (!ok) {
        throw Error(
            QStringLiteral("\"%1\" não é um código válido: a pesquisa por código aceita um número "
                           "inteiro")
                .arg(trimmed));
    }
    return key;
}

void setKeySearch(db::SqlDataset& dataset, const QString& sql, const QString& paramName,
                  const QString& text) {
    qint32 key = keyFromText(text);
    dataset.setCommandText(sql);
    data::Param& param = dataset.paramByName(paramName);
    param.type = data::FieldType::Integer;
    param.value = Variant(key);
}

void setListing(db::SqlDataset& dataset, const QString& sql, qint32 listedAfter) {
    dataset.setCommandText(sql);
    data::Param& param = dataset.paramByName(QStringLiteral("DEPOIS"));
    param.type = data::FieldType::Integer;
    param.value = Variant(listedAfter);
}

QString listingSelect(const QString& columns) {
    // columns is joined after arg has run, so a percent sign in it stays as written.
    return QStringLiteral("SELECT FIRST %1 ").arg(schema::ListingPage) + columns;
}

} // namespace folio::server
