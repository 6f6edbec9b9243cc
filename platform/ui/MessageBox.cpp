/*
 * Shows a modal Qt message box and turns the way it closed into a MessageAnswer. The caller's icon
 * and buttons are mapped to Qt's, the box runs its own event loop until it closes, and the button
 * clicked is mapped back. When no button can be read, the answer is the one Escape would give for
 * that set of buttons. The delete confirmation is one fixed use of it.
 */
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>

namespace folio::ui {

namespace {

QMessageBox::Icon boxIcon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::None:
        return QMessageBox::NoIcon;
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// What a title bar takes beside the title: an icon, its margins and the
// close, maximise and minimise buttons.
constexpr int TitleBarButtons = 160;

// The pair is replaced first: were a lone carriage return handled before it, "a\r\nb" would become
// "a\n\nb" and show an empty line.
QString shownText(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace

MessageAnswer messageBox(const QString& text, const QString& title, MessageIcon icon,
                         MessageButtons buttons) {
    // An open modal dialog comes before the active window, so that the box lies over the dialog
    // that blocks the rest. With neither, the parent is null and the box stands alone.
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent) {
        parent = QApplication::activeWindow();
    }
    // The parent owns the box, and exec runs an event loop in which the parent may be destroyed,
    // taking the box with it. The QPointer then turns null, which the code after exec tests before
    // it touches the box.
    QPointer<QMessageBox> box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    box->setIcon(boxIcon(icon));
    box->setWindowTitle(title);
    box->setTextFormat(Qt::PlainText);
    box->setText(shownText(text));
    box->setProperty(MessageTextProperty, text);
    switch (buttons) {
    case MessageButtons::Ok:
        box->setStandardButtons(QMessageBox::Ok);
        box->setEscapeButton(QMessageBox::Ok);
        break;
    case MessageButtons::OkCancel:
    case MessageButtons::OkCancelDefaultCancel:
        box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box->setDefaultButton(buttons == MessageButtons::OkCancel ? QMessageBox::Ok
                                                                  : QMessageBox::Cancel);
        box->setEscapeButton(QMessageBox::Cancel);
        break;
    case MessageButtons::YesNo:
    case MessageButtons::YesNoDefaultNo:
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box->setDefaultButton(buttons == MessageButtons::YesNo ? QMessageBox::Yes
                                                               : QMessageBox::No);
        box->setEscapeButton(QMessageBox::No);
        break;
    }
    // Wide enough for its title beside the window's own buttons, which a
    // short text would otherwise leave cut ("Confir...ção !").
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        const QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
        const int wanted = QFontMetrics(titleFont).horizontalAdvance(title) + TitleBarButtons;
        // An empty row below the others, without height and spanning the columns, forces the
        // width: a title 120 pixels wide asks for 120 + 160 = 280.
        grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    box->exec();
    QAbstractButton* clicked = box ? box->clickedButton() : nullptr;
    QMessageBox::StandardButton answer =
        box && clicked ? box->standardButton(clicked) : QMessageBox::NoButton;
    // Deleted only once the clicked button has been read, for that button belongs to the box.
    // Deleting a null pointer does nothing.
    delete box;
    switch (answer) {
    case QMessageBox::Ok:
        return MessageAnswer::Ok;
    case QMessageBox::Yes:
        return MessageAnswer::Yes;
    case QMessageBox::No:
        return MessageAnswer::No;
    case QMessageBox::Cancel:
        return MessageAnswer::Cancel;
    default:
        break;
    }
    switch (buttons) {
    case MessageButtons::Ok:
        return MessageAnswer::Ok;
    case MessageButtons::OkCancel:
    case MessageButtons::OkCancelDefaultCancel:
        return MessageAnswer::Cancel;
    case MessageButtons::YesNo:
    case MessageButtons::YesNoDefaultNo:
        return MessageAnswer::No;
    }
    return MessageAnswer::Cancel;
}

bool confirmDelete() {
    return messageBox(QString::fromUtf8(DeleteRecordQuestion), QString::fromUtf8(ConfirmTitle),
                      MessageIcon::Question,
                      MessageButtons::OkCancelDefaultCancel) == MessageAnswer::Ok;
}

} // namespace folio::ui
