#pragma once

class QLineEdit;

namespace folio::ui {

// Puts the text of edit into capitals, keeping the cursor where it was;
// nothing happens when it has no small letters. For a box whose typed
// letters become capitals, called as the text is typed.
void toUpperCase(QLineEdit& edit);

// From now on, every letter typed (or pasted) into edit becomes a capital.
void upperCaseTyping(QLineEdit* edit);

} // namespace folio::ui
