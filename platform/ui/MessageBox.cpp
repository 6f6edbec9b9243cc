#include "platform/ui/MessageBox.h"

#include "platform/variant/Error.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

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

QString shownText(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace

MessageAnswer messageBox(const QString& text, const QString& title, MessageIcon icon,
                         MessageButtons buttons) {
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent) {
        parent = QApplication::activeWindow();
    }
    QPointer<QMessageBox> box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    box->setIcon(boxIcon(icon));
    box->setWindowTitle(title);
    box->setTextFormat(Qt::PlainText);
    // A fault's details (Firebird's own words) are the administrator's: not
    // on the box's face, but under its button "Detalhes".
    box->setText(shownText(faceOf(text)));
    box->setProperty(MessageTextProperty, text);
    const QString details = detailsOf(text);
    if (!details.isEmpty()) {
        box->setDetailedText(shownText(details));
    }
    switch (buttons) {
    case MessageButtons::Ok:
        box->setStandardButtons(QMessageBox::Ok);
        box->setEscapeButton(QMessageBox::Ok);
        break;
    case MessageButtons::OkCancel:
        box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box->setDefaultButton(QMessageBox::Ok);
        box->setEscapeButton(QMessageBox::Cancel);
        break;
    case MessageButtons::YesNo:
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box->setDefaultButton(QMessageBox::Yes);
        box->setEscapeButton(QMessageBox::No);
        break;
    }
    if (!details.isEmpty()) {
        // Qt's own button, which shows and hides the details in the box.
        for (QAbstractButton* button : box->buttons()) {
            if (box->buttonRole(button) == QMessageBox::ActionRole) {
                button->setText(QString::fromUtf8(DetailsButtonText));
                button->setObjectName(QStringLiteral("btnDetalhes"));
            }
        }
    }
    box->exec();
    QAbstractButton* clicked = box ? box->clickedButton() : nullptr;
    QMessageBox::StandardButton answer =
        box && clicked ? box->standardButton(clicked) : QMessageBox::NoButton;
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
        return MessageAnswer::Cancel;
    case MessageButtons::YesNo:
        return MessageAnswer::No;
    }
    return MessageAnswer::Cancel;
}

bool confirmDelete() {
    return messageBox(QString::fromUtf8(DeleteRecordQuestion), QString::fromUtf8(ConfirmTitle),
                      MessageIcon::Question, MessageButtons::OkCancel) == MessageAnswer::Ok;
}

} // namespace folio::ui
