/*
 * Reads a filter such as CODE = 'A1' and tests rows against it in three steps that must run in
 * this order. parse splits the text into a field name and a literal, bind ties the name to a
 * position and type and converts the literal to that type, and matches compares one row's value
 * with the result. Converting the literal in bind means that matches has only the row's side left
 * to convert. Text or values that do not fit are refused with an Error that quotes the whole
 * filter.
 */
#include "platform/clientdataset/FilterExpression.h"

#include "platform/variant/Error.h"

namespace folio::clientdataset {

namespace {

[[noreturn]] void refuse(const QString& text, const QString& why) {
    throw Error(QStringLiteral("Invalid filter expression \"%1\": %2").arg(text, why));
}

bool isNameStart(QChar c) {
    return c.isLetter() || c == QLatin1Char('_');
}

bool isNameChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// Strips only spaces at the end; leading spaces and other blanks such as tabs stay and count in a
// comparison. Text made of spaces alone becomes empty.
QString withoutPadding(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char(' ')) {
        --end;
    }
    return text.left(end);
}

} // namespace

FilterExpression FilterExpression::parse(const QString& text) {
    FilterExpression filter;
    filter.text_ = text;
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto skipBlanks = [&] {
        while (i < n && text.at(i).isSpace()) {
            ++i;
        }
    };

    skipBlanks();
    if (i >= n || !isNameStart(text.at(i))) {
        refuse(text, QStringLiteral("it must begin with a field name"));
    }
    qsizetype start = i;
    while (i < n && isNameChar(text.at(i))) {
        ++i;
    }
    filter.fieldName_ = text.mid(start, i - start);

    skipBlanks();
    if (i >= n || text.at(i) != QLatin1Char('=')) {
        refuse(text, QStringLiteral("'=' must follow the field name"));
    }
    ++i;
    skipBlanks();
    if (i >= n) {
        refuse(text, QStringLiteral("a value must follow '='"));
    }

    if (text.at(i) == QLatin1Char('\'')) {
        QString value;
        ++i;
        bool closed = false;
        while (i < n) {
            QChar c = text.at(i++);
            if (c == QLatin1Char('\'')) {
                // Two quotes in a row stand for one quote in the value, so 'O''Neil' gives O'Neil.
                // A quote followed by anything else, or by the end of the text, closes the value,
                // so '' alone is an empty text.
                if (i < n && text.at(i) == QLatin1Char('\'')) {
                    value += c;
                    ++i;
                    continue;
                }
                closed = true;
                break;
            }
            value += c;
        }
        if (!closed) {
            refuse(text, QStringLiteral("the quoted value has no closing quote"));
        }
        filter.literal_ = Variant(value);
    } else {
        start = i;
        if (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')) {
            ++i;
        }
        while (i < n && text.at(i).isDigit()) {
            ++i;
        }
        bool ok = false;
        qint64 number = text.mid(start, i - start).toLongLong(&ok);
        // A sign without digits and a number beyond 64 bits both fail the conversion. The second
        // test refuses 12abc, where the digits stop at a letter; 12 abc gets past it and is
        // refused by the check for trailing text below.
        if (!ok || (i < n && !text.at(i).isSpace())) {
            refuse(text,
                   QStringLiteral("the value must be a whole number or a text in single quotes"));
        }
        filter.literal_ = Variant(number);
    }
    skipBlanks();
    if (i < n) {
        refuse(text, QStringLiteral("unexpected text after the value"));
    }
    return filter;
}

void FilterExpression::bind(int fieldIndex, data::FieldType type) {
    fieldIndex_ = fieldIndex;
    type_ = type;
    switch (type) {
    case data::FieldType::Integer:
    case data::FieldType::LargeInt: {
        bool ok = false;
        qint64 number = literal_.toInt64(&ok);
        if (!ok) {
            refuse(text_, QStringLiteral("%1 holds whole numbers").arg(fieldName_));
        }
        literal_ = Variant(number);
        break;
    }
    case data::FieldType::String:
    case data::FieldType::FixedString:
        // Trimmed here once, and matches trims the row's side, so 'AB ' finds a stored AB and 'AB'
        // finds a stored AB followed by padding.
        literal_ = Variant(withoutPadding(literal_.toString()));
        break;
    case data::FieldType::Date: {
        QDate date = QDate::fromString(literal_.toString(), Qt::ISODate);
        // A day that does not exist, such as '2023-02-30', is invalid too and is refused here.
        if (!date.isValid()) {
            refuse(text_, QStringLiteral("%1 holds dates ('yyyy-mm-dd')").arg(fieldName_));
        }
        literal_ = Variant(date);
        break;
    }
    case data::FieldType::Boolean:
    case data::FieldType::Nested:
        refuse(text_, QStringLiteral("%1 cannot be filtered on").arg(fieldName_));
    }
}

bool FilterExpression::matches(std::span<const Variant> values) const {
    // bind must have succeeded first: until then fieldIndex_ is -1, which is no position in
    // values.
    const Variant& value = values[size_t(fieldIndex_)];
    if (value.isBlank()) {
        return false;
    }
    switch (type_) {
    case data::FieldType::Integer:
    case data::FieldType::LargeInt: {
        bool ok = false;
        qint64 number = value.toInt64(&ok);
        // A row value that does not convert to a whole number is simply no match; unlike the
        // literal in bind, it raises no error.
        return ok && number == literal_.toInt64();
    }
    case data::FieldType::String:
    case data::FieldType::FixedString:
        return withoutPadding(value.toString()) == literal_.toString();
    case data::FieldType::Date:
        return value.toDate() == literal_.toDate();
    default:
        return false;
    }
}

} // namespace folio::clientdataset
