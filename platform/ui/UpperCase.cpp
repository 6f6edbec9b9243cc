#include "platform/ui/UpperCase.h"

#include <QLineEdit>

namespace folio::ui {

void toUpperCase(QLineEdit& edit) {
    const QString text = edit.text();
    const QString upper = text.toUpper();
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
