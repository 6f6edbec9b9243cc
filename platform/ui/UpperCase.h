#pragma once

#include <QString>

class QLineEdit;

namespace folio::ui {

// text with each letter in capitals where its capital is one Windows-1252
// character, the database's character set: "ß" (whose capital is "SS") and
// "µ" (whose capital is Greek) stay as typed, so the text keeps its length
// and can still be stored.
QString upperCased(const QString& text);

// Puts the text of edit into capitals (upperCased), keeping the cursor where it was;
// nothing happens when it has no small letters. For a box whose typed
// letters become capitals, called as the text is typed.
void toUpperCase(QLineEdit& edit);

// From now on, every letter typed (or pasted) into edit becomes a capital.
void upperCaseTyping(QLineEdit* edit);

} // namespace folio::ui
