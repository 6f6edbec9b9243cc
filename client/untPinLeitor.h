#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace folio::client {

// "PIN do leitor": the reader's PIN for the web catalogue, typed twice (its
// digits hidden). "Definir" accepts once both boxes hold the same PIN of 4
// to 8 digits, else says why under the boxes; "Remover PIN" accepts with
// no PIN (the reader then no longer logs in on the web); "Cancelar" (or
// Esc) gives up. It keeps nothing once closed: pin() is read, then cleared.
class TfrmPinLeitor : public QDialog {
    Q_OBJECT
public:
    // leitor: the person's key and name, as the title says them.
    explicit TfrmPinLeitor(const QString& leitor, QWidget* parent = nullptr);

    // The PIN accepted; empty after "Remover PIN".
    QString pin() const { return pin_; }
    void clear();

    QLabel* lblPin;
    QLineEdit* edtPin;
    QLabel* lblRepita;
    QLineEdit* edtRepita;
    QLabel* lblErro;
    QPushButton* btnDefinir;
    QPushButton* btnRemover;
    QPushButton* btnCancelar;

private:
    void definir();
    QString pin_;
};

} // namespace folio::client
