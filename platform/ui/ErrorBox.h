#pragma once

#include <QString>

#include <exception>
#include <functional>

class QAbstractButton;

namespace folio::ui {

// The application's default error box: an error that no handler caught is
// shown with its message alone, in a modal box titled with the program's
// name, with the error icon and an OK button.
//
// Every entry point from the event loop into the program's handlers (button
// clicks, key filters, the data-aware controls' edits) goes through
// handled(), so that an error never unwinds through the toolkit.
void showException(const QString& message);

// The message of the error being handled (folio::Error, std::exception or
// anything else) for the default error box.
QString exceptionMessage(const std::exception_ptr& error);

// Runs action; an error it throws is shown in the default error box.
// Answers whether the action ended without an error.
bool handled(const std::function<void()>& action);

// Runs handler, through handled(), on every click of button.
void onClick(QAbstractButton* button, std::function<void()> handler);

} // namespace folio::ui
