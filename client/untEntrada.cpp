/*
 * Builds the login dialog with its boxes, buttons and optional refusal text, and decides nothing
 * about the login itself. Both buttons end in QDialog's own accept() and reject(), so the caller
 * learns the choice from the dialog's result and finds the typed name and password in the two
 * public edit boxes.
 */
#include "client/untEntrada.h"

#include <QGridLayout>
#include <QHBoxLayout>

namespace folio::client {

TfrmEntrada::TfrmEntrada(const QString& erro, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmEntrada"));
    setWindowTitle(QStringLiteral("Entrada"));
    setModal(true);

    lblErro = new QLabel(erro, this);
    lblErro->setObjectName(QStringLiteral("lblErro"));
    lblErro->setWordWrap(true);
    // An empty erro hides the label, so a first try shows no empty line above the boxes.
    lblErro->setVisible(!erro.isEmpty());
    // palette() gives no way to change the label in place: the changed colour takes hold once it
    // is set back below.
    QPalette palette = lblErro->palette();
    palette.setColor(QPalette::WindowText, Qt::darkRed);
    lblErro->setPalette(palette);

    lblUsuario = new QLabel(QStringLiteral("Usuário :"), this);
    edtUsuario = new QLineEdit(this);
    edtUsuario->setObjectName(QStringLiteral("edtUsuario"));
    edtUsuario->setMaxLength(63);
    lblUsuario->setBuddy(edtUsuario);
    lblSenha = new QLabel(QStringLiteral("Senha :"), this);
    edtSenha = new QLineEdit(this);
    edtSenha->setObjectName(QStringLiteral("edtSenha"));
    edtSenha->setEchoMode(QLineEdit::Password);
    lblSenha->setBuddy(edtSenha);

    btnEntrar = new QPushButton(QStringLiteral("Entrar"), this);
    btnEntrar->setObjectName(QStringLiteral("btnEntrar"));
    btnEntrar->setDefault(true);
    btnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    // Without this, Cancelar would become the default button on getting the focus, and Enter would
    // give up instead of logging in.
    btnCancelar->setAutoDefault(false);
    connect(btnEntrar, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);

    auto* grid = new QGridLayout(this);
    grid->addWidget(lblErro, 0, 0, 1, 2);
    grid->addWidget(lblUsuario, 1, 0);
    grid->addWidget(edtUsuario, 1, 1);
    grid->addWidget(lblSenha, 2, 0);
    grid->addWidget(edtSenha, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnEntrar);
    buttons->addWidget(btnCancelar);
    grid->addLayout(buttons, 3, 0, 1, 2);
    setMinimumWidth(320);
    edtUsuario->setFocus();
}

} // namespace folio::client
