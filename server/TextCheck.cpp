/*
 * Checks the texts of one delta record before it is written, field by field in the delta's own
 * order. Each String value is first scanned for a character that may not be stored; only a text
 * that passes is measured against its column's declared size. The first field that fails ends the
 * check with an Error that names it by its caption, so later fields go unreported. The delta
 * itself is only read.
 */
#include "server/TextCheck.h"

#include "platform/db/Win1252.h"
#include "platform/variant/Error.h"

#include <QHash>

namespace folio::server {

namespace {

// The caption a desk shows beside the column's box.
QString captionOf(const QString& column) {
    static const QHash<QString, QString> captions = {
        {QStringLiteral("EDITORA"), QStringLiteral("Editora")},
        {QStringLiteral("PESSOA"), QStringLiteral("Pessoa")},
        {QStringLiteral("ENDERECO"), QStringLiteral("Endereço")},
        {QStringLiteral("BAIRRO"), QStringLiteral("Bairro")},
        {QStringLiteral("CIDADE"), QStringLiteral("Cidade")},
        {QStringLiteral("ESTADO"), QStringLiteral("Estado")},
        {QStringLiteral("TELEFONE"), QStringLiteral("Telefone")},
        {QStringLiteral("LIVRO"), QStringLiteral("Livro")},
        {QStringLiteral("STATUS"), QStringLiteral("Status")},
    };
    // A column missing from the table is named by its own column name. This lookup minds letter
    // case, while declaredSize does not.
    return captions.value(column, column);
}

// The size of the source's declared text column, 0 when it has none.
int declaredSize(const db::SqlDataset& source, const QString& column) {
    for (const data::FieldDef& def : source.declaredFields()) {
        if (def.name.compare(column, Qt::CaseInsensitive) == 0 &&
            (def.type == data::FieldType::String || def.type == data::FieldType::FixedString)) {
            return def.size;
        }
    }
    // The caller takes 0 as no limit, so a column declared with a type other than text is not
    // measured.
    return 0;
}

bool isControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

} // namespace

QString firstUnstorableCharacter(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is taken as one character of two units, so that toUcs4 gives its real
        // code point: U+1F600 is tested and returned whole.
        const qsizetype length =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()
                ? 2
                : 1;
        const QString character = text.mid(i, length);
        if (isControl(character.toUcs4().value(0)) || !db::fitsWin1252(character)) {
            return character;
        }
        // The loop adds the other 1, so a pair moves i by 2 in all.
        i += length - 1;
    }
    return {};
}

void refuseUnstorableTexts(provider::DeltaDataSet& delta, const db::SqlDataset* source) {
    if (delta.updateKind() != data::UpdateKind::Insert &&
        delta.updateKind() != data::UpdateKind::Modify) {
        return;
    }
    for (int index = 0; index < delta.fields().size(); ++index) {
        // An insert writes the record's values, a modification only the new ones; Null, numbers
        // and other types hold no text to check.
        const Variant value = delta.updateKind() == data::UpdateKind::Insert
                                  ? delta.value(index)
                                  : delta.newValue(index);
        if (value.type() != Variant::Type::String) {
            continue;
        }
        const QString field = captionOf(delta.fields()[index].name);
        const QString found = firstUnstorableCharacter(value.toString());
        if (found.isEmpty()) {
            const int size = source ? declaredSize(*source, delta.fields()[index].name) : 0;
            const qsizetype length = value.toString().size();
            // The scan has passed, so each character is one UTF-16 unit and one byte: with a size
            // of 30, a length of 30 is accepted and 31 refused.
            if (size > 0 && length > size) {
                throw Error(QStringLiteral("O campo %1 aceita no máximo %2 caracteres; o texto "
                                           "enviado tem %3")
                                .arg(field)
                                .arg(size)
                                .arg(length));
            }
            continue;
        }
        const char32_t code = found.toUcs4().value(0);
        if (isControl(code)) {
            // A control character would not show in a message, so its code is given in at least
            // four digits: a tab becomes U+0009.
            const QString hex = QStringLiteral("%1").arg(uint(code), 4, 16, QLatin1Char('0'));
            throw Error(QStringLiteral("O campo %1 não aceita tabulações, quebras de linha nem "
                                       "outros caracteres de controle (U+%2)")
                            .arg(field, hex.toUpper()));
        }
        throw Error(QStringLiteral("O campo %1 não aceita o caractere %2").arg(field, found));
    }
}

} // namespace folio::server
