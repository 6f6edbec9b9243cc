#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace folio::client {

// The login box of the desk, "Entrada": "Usuário :" and "Senha :" (the
// password's letters hidden), Enter or "Entrar" logs in, "Cancelar" (or Esc)
// gives up. Where an earlier try was refused, its reason shows above the
// boxes. It keeps nothing once closed.
class TfrmEntrada : public QDialog {
    Q_OBJECT
public:
    // erro: the reason the last try was refused, or empty.
    explicit TfrmEntrada(const QString& erro = QString(), QWidget* parent = nullptr);

    QLabel* lblErro;
    QLabel* lblUsuario;
    QLineEdit* edtUsuario;
    QLabel* lblSenha;
    QLineEdit* edtSenha;
    QPushButton* btnEntrar;
    QPushButton* btnCancelar;
};

} // namespace folio::client
