/*
 * Takes a PIN typed twice with its digits hidden and hands it back through the dialog's result and
 * pin(). definir() checks the two boxes and accepts only when they agree; the remove button
 * accepts with an empty PIN. The caller must therefore look at the result before the PIN, since a
 * cancelled new dialog leaves pin() empty as well. After reading it, the caller calls clear().
 */
#include "client/untPinLeitor.h"

#include "platform/variant/Wipe.h"
#include "schema/ContratoLeitor.h"

#include <QGridLayout>
#include <QHBoxLayout>

namespace folio::client {

TfrmPinLeitor::TfrmPinLeitor(const QString& leitor, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("PIN do leitor %1").arg(leitor));
    setModal(true);
    auto* grid = new QGridLayout(this);
    lblPin = new QLabel(QStringLiteral("PIN : "), this);
    edtPin = new QLineEdit(this);
    lblRepita = new QLabel(QStringLiteral("Repita o PIN : "), this);
    edtRepita = new QLineEdit(this);
    for (QLineEdit* edit : {edtPin, edtRepita}) {
        edit->setEchoMode(QLineEdit::Password);
        edit->setMaxLength(schema::MaxPin);
        edit->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData |
                                  Qt::ImhNoPredictiveText);
    }
    lblPin->setBuddy(edtPin);
    lblRepita->setBuddy(edtRepita);
    lblErro = new QLabel(this);
    lblErro->setStyleSheet(QStringLiteral("color: #b3261e"));
    lblErro->setWordWrap(true);
    btnDefinir = new QPushButton(QStringLiteral("Definir"), this);
    btnRemover = new QPushButton(QStringLiteral("Remover PIN"), this);
    btnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    btnDefinir->setDefault(true);
    grid->addWidget(lblPin, 0, 0);
    grid->addWidget(edtPin, 0, 1);
    grid->addWidget(lblRepita, 1, 0);
    grid->addWidget(edtRepita, 1, 1);
    grid->addWidget(lblErro, 2, 0, 1, 2);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(btnDefinir);
    buttons->addWidget(btnRemover);
    buttons->addWidget(btnCancelar);
    grid->addLayout(buttons, 3, 0, 1, 2);
    connect(btnDefinir, &QPushButton::clicked, this, [this] { definir(); });
    // Accepts with pin_ empty and never looks at the boxes, so digits half typed there do not stop
    // a removal.
    connect(btnRemover, &QPushButton::clicked, this, [this] {
        pin_.clear();
        accept();
    });
    connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmPinLeitor::definir() {
    QString pin = edtPin->text();
    QString again = edtRepita->text();
    // An empty reason means the PIN is acceptable. The comparison runs only after that, so a PIN
    // refused by its own rules gets that reason first; 1234 and 1235, if each is acceptable, get
    // the message about unequal PINs.
    QString why = schema::pinRecusado(pin);
    if (why.isEmpty() && pin != again) {
        why = QStringLiteral("Os dois PINs não são iguais");
    }
    wipe(again);
    // A refusal keeps the dialog open and empties both boxes, because hidden digits cannot be
    // corrected by eye.
    if (!why.isEmpty()) {
        wipe(pin);
        lblErro->setText(why + QLatin1Char('.'));
        edtPin->clear();
        edtRepita->clear();
        edtPin->setFocus();
        return;
    }
    pin_ = pin;
    wipe(pin);
    edtPin->clear();
    edtRepita->clear();
    accept();
}

void TfrmPinLeitor::clear() {
    wipe(pin_);
    pin_.clear();
}

} // namespace folio::client
