#pragma once

// The controls of the pages "Cadastro", placed at their positions in pixels.

#include "platform/ui/DBEdit.h"
#include "platform/ui/DBText.h"
#include "platform/ui/DataSource.h"

#include <QFont>
#include <QLabel>
#include <QPushButton>

namespace folio::client::layout {

// The desk's font: Tahoma, 8 points (11 pixels). Where Tahoma is missing, a
// sans serif of about its width takes its place, so that the captions fit
// the sizes the forms were laid out for.
QFont deskFont();

// A label sized to its caption.
QLabel* label(QWidget* page, const QString& caption, int left, int top);
// A push button that Enter does not press: in the desk's dialogs Enter goes
// to the box that has the focus, never to a button.
QPushButton* button(QWidget* form, const QString& caption);
// A data-aware text, 17 high.
ui::DBText* dbText(QWidget* page, ui::DataSource* source, const QString& field, int left, int top,
                   int width, int height = 17);
// A data-aware edit that turns typed letters into upper case, 21 high.
ui::DBEdit* dbEdit(QWidget* page, ui::DataSource* source, const QString& field, int left, int top,
                   int width, int height = 21);

// Places a form so that its client area is centred on the client area of
// the program's main window (the top of its chain of owners), but with its
// title bar below the main window's buttons (its child "pnlTopo"), so that
// they stay in sight; a form without an owner stays where it is.
void centreOnMainWindow(QWidget& form);

} // namespace folio::client::layout
