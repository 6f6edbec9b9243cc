/*
 * Ties a one-line text box to one field of a data source. Signals from the source refill the box
 * through showField, which drops whatever was typed and clears modified_. A key passes through
 * keyPressEvent, which brings the record into editing before the line edit changes its text;
 * textTyped then cleans the result and sets modified_, which marks text the field does not hold
 * yet. That text reaches the field through writeField, when the focus leaves, the box is hidden or
 * updateRecord is called.
 */
#include "platform/ui/DBEdit.h"

#include "platform/ui/ErrorBox.h"
#include "platform/ui/FieldText.h"
#include "platform/ui/UpperCase.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QToolTip>

namespace folio::ui {

using clientdataset::Field;

namespace {

// Tabs and line breaks count as controls here too, so withoutControls has to test for them first.
bool isControl(QChar c) {
    return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F);
}

// The text without control characters: a tab or a line break (a run of them)
// becomes the one blank the box showed for it, any other control is dropped.
QString withoutControls(const QString& text) {
    // "a", tab, CR, LF, "b" gives "a b". A dropped control ends the run: tab, U+0001, tab gives
    // two blanks.
    QString clean;
    clean.reserve(text.size());
    bool inBreak = false;
    for (QChar c : text) {
        const bool breaking = c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
                              c == QLatin1Char('\r') || c == QLatin1Char('\v') ||
                              c == QLatin1Char('\f');
        if (breaking) {
            if (!inBreak) {
                clean.append(QLatin1Char(' '));
            }
            inBreak = true;
            continue;
        }
        inBreak = false;
        if (!isControl(c)) {
            clean.append(c);
        }
    }
    return clean;
}

} // namespace

// textEdited comes only from the user's edits, not from setText, so neither showField nor the
// corrections in textTyped call textTyped again.
DBEdit::DBEdit(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textEdited, this, &DBEdit::textTyped);
}

DBEdit::~DBEdit() {
    if (source_) {
        source_->removeLink(this);
    }
}

// The old source is disconnected first, or the box would go on following it. Null is allowed and
// leaves the box empty; text not yet written is dropped either way.
void DBEdit::setDataSource(DataSource* source) {
    if (source_) {
        source_->removeLink(this);
        disconnect(source_, nullptr, this, nullptr);
    }
    source_ = source;
    if (source_) {
        source_->addLink(this);
        connect(source_, &DataSource::stateChanged, this, &DBEdit::showField);
        connect(source_, &DataSource::dataSetChanged, this, &DBEdit::showField);
        connect(source_, &DataSource::scrolled, this, &DBEdit::showField);
        connect(source_, &DataSource::recordChanged, this, &DBEdit::fieldChanged);
    }
    showField();
}

void DBEdit::setDataField(const QString& fieldName) {
    fieldName_ = fieldName;
    showField();
}

Field* DBEdit::field() const {
    return source_ ? source_->field(fieldName_) : nullptr;
}

void DBEdit::showField() {
    const Field* shown = field();
    int maxLength = 32767;
    QString text;
    if (shown) {
        if (shown->dataType() == data::FieldType::String ||
            shown->dataType() == data::FieldType::FixedString) {
            // A string field without a positive size keeps the general limit.
            if (shown->size() > 0) {
                maxLength = shown->size();
            }
        }
        // With the focus the box holds the form for editing, otherwise the form for display; the
        // focus handlers call showField to switch between them.
        text = hasFocus() ? ui::editText(*shown, shown->value())
                          : ui::displayText(*shown, shown->value());
    }
    // The limit goes before the text, because setText cuts at the limit in force: a field of 40
    // shown after one of 5 would lose all but five characters.
    if (maxLength != this->maxLength()) {
        setMaxLength(maxLength);
    }
    // The same text again keeps the selection: the first key typed into a
    // browsing record replaces what was selected.
    if (text != this->text()) {
        setText(text);
    }
    modified_ = false;
}

// Null stands for a change not tied to one field, so the box refreshes then too.
void DBEdit::fieldChanged(const Field* changed) {
    if (!changed || changed->fieldName().compare(fieldName_, Qt::CaseInsensitive) == 0) {
        showField();
    }
}

bool DBEdit::beginEdit() {
    if (!field() || isReadOnly()) {
        return false;
    }
    if (source_->isEditing()) {
        return true;
    }
    // Stays false when edit() throws, since the assignment is then skipped.
    bool editing = false;
    handled([&] { editing = source_->edit(); });
    return editing;
}

// May say yes to a key that changes nothing, such as Backspace in an empty box. The shortcuts are
// matched apart because their event text is not printable.
bool DBEdit::modifiesText(const QKeyEvent& event) const {
    if (event.key() == Qt::Key_Backspace || event.key() == Qt::Key_Delete) {
        return true;
    }
    for (QKeySequence::StandardKey key :
         {QKeySequence::Paste, QKeySequence::Cut, QKeySequence::Undo, QKeySequence::Redo,
          QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord,
          QKeySequence::DeleteEndOfLine, QKeySequence::DeleteCompleteLine}) {
        if (event.matches(key)) {
            return true;
        }
    }
    const QString text = event.text();
    return !text.isEmpty() && text.at(0).isPrint();
}

void DBEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && modified_) {
        showField();
        selectAll();
        event->accept();
        return;
    }
    if (!isReadOnly() && modifiesText(*event)) {
        const QString text = event->text();
        const Field* target = field();
        // Checked before beginEdit, so that a refused character does not put the record into
        // editing.
        if (target && !text.isEmpty() && text.at(0).isPrint()) {
            for (QChar c : text) {
                if (!acceptsCharacter(*target, c)) {
                    event->accept();
                    return;
                }
            }
        }
        if (!beginEdit()) {
            event->accept();
            return;
        }
    }
    // What the key brings, to say when the box's size cut it.
    QString incoming;
    if (!isReadOnly() && event->matches(QKeySequence::Paste)) {
        incoming = withoutControls(QGuiApplication::clipboard()->text());
    } else if (!isReadOnly() && !event->text().isEmpty() && event->text().at(0).isPrint()) {
        incoming = event->text();
    }
    // Measured before the key is handled, and selected text counts as free because it is replaced:
    // with a limit of 10 and 8 characters, 3 of them selected, room is 5, and a paste of 7 brings
    // the message.
    const qsizetype room = maxLength() - (text().size() - selectedText().size());
    QLineEdit::keyPressEvent(event);
    if (!incoming.isEmpty() && incoming.size() > room) {
        const QString message =
            QStringLiteral("O campo %1 aceita no máximo %2 caracteres; o que passou disso ficou "
                           "de fora !")
                .arg(caption())
                .arg(maxLength());
        QToolTip::showText(mapToGlobal(QPoint(0, height())), message, this);
        emit textCut(message);
    }
}

QString DBEdit::caption() const {
    if (!caption_.isEmpty()) {
        return caption_;
    }
    return fieldName_.left(1).toUpper() + fieldName_.mid(1).toLower();
}

void DBEdit::textTyped(const QString& typed) {
    QString text = typed;
    int cursor = cursorPosition();
    // What a paste brings in tabs and line breaks never reaches the field.
    const QString clean = withoutControls(text);
    if (clean != text) {
        // The cursor moves back by what was removed before it: at 4 in "ab", CR, LF, "cd" it
        // becomes 3, after the blank.
        cursor = int(withoutControls(text.left(cursor)).size());
        text = clean;
        setText(text);
        setCursorPosition(cursor);
    }
    if (!source_ || !source_->isEditing()) {
        // A change that came without a key (the context menu's paste).
        if (!beginEdit()) {
            showField();
            return;
        }
        // Beginning to edit can run showField, which puts the field's old text back, so the new
        // text is set again.
        setText(text);
        setCursorPosition(cursor);
    }
    if (upperCase_) {
        const QString upper = ui::upperCased(text);
        if (upper != text) {
            setText(upper);
            setCursorPosition(cursor);
        }
    }
    // Set last, because a showField run on the way clears it.
    modified_ = true;
}

void DBEdit::writeField() {
    Field* target = field();
    if (!target || !modified_) {
        return;
    }
    if (!source_->isEditing()) {
        modified_ = false;
        return;
    }
    // If this throws, modified_ stays set and the text still counts as unwritten.
    target->setAsString(text());
    modified_ = false;
}

void DBEdit::updateRecord() {
    writeField();
}

// The data set is compared as well, since another one may have a field of the same name.
void DBEdit::focusControl(const Field& shown) {
    if (shown.fieldName().compare(fieldName_, Qt::CaseInsensitive) != 0 || !source_ ||
        &shown.dataSet() != source_->dataSet()) {
        return;
    }
    if (isVisible() && isEnabled()) {
        setFocus(Qt::OtherFocusReason);
        selectAll();
    }
}

void DBEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // Typed text still waiting, as after a popup closes, must not be refilled from the field.
    if (!modified_) {
        showField();
    }
}

void DBEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A menu or another window taking over is no leaving of the box.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason) {
        return;
    }
    if (!modified_) {
        showField();
        return;
    }
    // When writing fails, the focus returns with the text selected for correction.
    if (!handled([this] { writeField(); })) {
        setFocus(Qt::OtherFocusReason);
        selectAll();
    }
}

void DBEdit::hideEvent(QHideEvent* event) {
    if (modified_) {
        // The result is ignored: a box being hidden cannot take the focus back.
        handled([this] { writeField(); });
    }
    QLineEdit::hideEvent(event);
}

} // namespace folio::ui
