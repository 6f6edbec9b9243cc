#pragma once

#include "client/DeskModules.h"

#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace folio::client {

// "Reservas": the queue of every title with active holds, in order, and the
// copies set aside with the reader's telephone and the days left to pick
// them up. A hold is placed by the reader's key (typed, or read from their
// card by a scanner, which types the digits and Enter) and the book's key;
// the row chosen in the list is cancelled (its copy goes to the next reader
// or back to the shelf), moved one place down its queue, or suspended until
// a day (kept in its place and skipped meanwhile; an empty day lifts it).
// Every change is the server's, under its rules; the list is read again
// after each.
class TfrmReservas : public QDialog {
    Q_OBJECT
public:
    TfrmReservas(const DeskModules& modules, QWidget* owner);

    QLabel* lblPessoa;
    QLineEdit* edtPessoa; // the reader's card or key
    QLabel* lblLivro;
    QLineEdit* edtLivro;
    QPushButton* btnReservar;
    QTableWidget* grdReservas;
    QPushButton* btnCancelar;
    QPushButton* btnDescer;
    QLabel* lblSuspender;
    QDateEdit* edtSuspensaAte;
    QPushButton* btnSuspender;
    QPushButton* btnRetomar;
    QPushButton* btnSair;

    void btnReservarClick();
    void btnCancelarClick();
    void btnDescerClick();
    void btnSuspenderClick();
    void btnRetomarClick();
    // Reads the list again, keeping the chosen hold chosen when it is still there.
    void atualizar();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The chosen row's hold key, 0 when none (a warning says so).
    qint32 escolhida(QString* about = nullptr);
    void mudar(int acao, const QDate& until = {});
    TDMEmprestimo* const DMEmprestimo;
};

extern TfrmReservas* frmReservas;

} // namespace folio::client
