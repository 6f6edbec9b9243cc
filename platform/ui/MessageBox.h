#pragma once

#include <QString>

namespace folio::ui {

enum class MessageIcon { None, Information, Warning, Error, Question };
// The button Enter answers is the first: OK or Yes, except in the questions
// that delete, drop or go past a rule, whose Enter answers Cancel or No (a
// scanner's Enter never says yes to them).
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoDefaultNo, OkCancelDefaultCancel };
enum class MessageAnswer { Ok, Cancel, Yes, No };

// Shows a modal message box over the active window and answers the button
// that closed it: Escape or the close box answers Cancel for OK/Cancel, No
// for Yes/No and Ok for a lone OK. The text is shown as plain text, a
// carriage return (alone or before a line feed) breaking the line; the box
// keeps the text as given in its property MessageTextProperty.
MessageAnswer messageBox(const QString& text, const QString& title, MessageIcon icon,
                         MessageButtons buttons);

inline constexpr const char* MessageTextProperty = "folioMessageText";

// The platform's confirmation before a record is deleted from a grid or a
// navigator: "Excluir o registro ?", OK and Cancel (Enter answers Cancel).
// Answers whether to go on.
bool confirmDelete();
inline constexpr const char* DeleteRecordQuestion = "Excluir o registro ?";
inline constexpr const char* ConfirmTitle = "Confirmação !";

} // namespace folio::ui
