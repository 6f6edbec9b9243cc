#include "platform/ui/UpperCase.h"

#include <QLineEdit>

#include <algorithm>

namespace folio::ui {

namespace {

// Whether c has a form in Windows-1252, the database's character set: the
// Latin-1 range and the letters and signs of its bytes 0x80 to 0x9F.
bool inWin1252(char16_t c) {
    static constexpr char16_t Signs[] = {u'€', u'‚', u'ƒ', u'„', u'…', u'†', u'‡', u'ˆ', u'‰',
                                         u'Š', u'‹', u'Œ', u'Ž', u'‘', u'’', u'“', u'”', u'•',
                                         u'–', u'—', u'˜', u'™', u'š', u'›', u'œ', u'ž', u'Ÿ'};
    if (c <= 0xff) {
        return true;
    }
    return std::find(std::begin(Signs), std::end(Signs), c) != std::end(Signs);
}

} // namespace

QString upperCased(const QString& text) {
    QString result = text;
    for (qsizetype i = 0; i < result.size(); ++i) {
        const QString upper = QString(result.at(i)).toUpper();
        if (upper.size() == 1 && inWin1252(upper.at(0).unicode())) {
            result[i] = upper.at(0);
        }
    }
    return result;
}

void toUpperCase(QLineEdit& edit) {
    const QString text = edit.text();
    const QString upper = upperCased(text);
    if (upper == text) {
        return;
    }
    const int cursor = edit.cursorPosition();
    edit.setText(upper);
    edit.setCursorPosition(cursor);
}

void upperCaseTyping(QLineEdit* edit) {
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit] { toUpperCase(*edit); });
}

} // namespace folio::ui
