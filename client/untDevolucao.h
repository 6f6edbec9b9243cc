#pragma once

#include "client/DeskModules.h"
#include "platform/ui/DBText.h"
#include "platform/ui/DataSource.h"

#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <QDate>

#include <optional>

namespace folio::client {

// "Devolução": returning copies by their keys alone. Each key typed, or read
// by a scanner (which types the code and Enter), into edtExemplar is one
// return, recorded at once with the date of edtDataDevolucao (today unless
// changed) through dspEmprestimo, so that the server marks the copy
// available ("D") and its refusals apply. The box is then empty for the
// next copy, and the copy's line stays shown above.
//
// Every scan makes a row of the list below, newest first: a return, or why
// nothing was returned (a borrower's card, a key with letters, a copy that
// does not exist or is not out, a refusal of the server), so that nothing
// scanned is lost and no box stops the scanner; a refusal also beeps and is
// repeated in lblResultado. "Desfazer" undoes the return of the row chosen
// (the copy is out again), after asking, "Não" being the default answer.
// "Renovar" renews the copy whose key is in the box instead of returning
// it. "Comprovante" prints the slip of one borrower: the one of the row
// chosen, or of the last return. "Extraviado" records, after asking, that
// the reader lost the copy of the key in the box: the server closes its
// line as lost and the copy leaves circulation. A copy read that is
// recorded as lost says so; "Encontrado" brings it (the key in the box, or
// the last lost copy read) back to the shelf, or to the reader waiting for
// it.
class TfrmDevolucao : public QDialog {
    Q_OBJECT
public:
    // The form works on the datasets of modules, which outlive it.
    TfrmDevolucao(const DeskModules& modules, QWidget* owner);
    // Closes the copy's line it showed.
    ~TfrmDevolucao() override;

    QLabel* lblExemplarCodigo;
    QLineEdit* edtExemplar;
    QLabel* lblDica;
    QLabel* Label1;
    ui::DBText* DBText1; // the copy's key
    QLabel* Label2;
    ui::DBText* DBText2; // title
    QLabel* Label3;
    ui::DBText* DBText3; // borrower
    QLabel* Label4;
    ui::DBText* DBText4; // loan key
    QLabel* Label5;
    ui::DBText* DBText5; // loan date
    QLabel* Label6;
    ui::DBText* DBText6; // expected date
    QLabel* Label7;
    QLabel* lblAtraso; // days late on the return date
    QLabel* Label8;
    QDateEdit* edtDataDevolucao;
    QPushButton* btnDevolver;
    QPushButton* btnRenovar; // renews the copy of the key in the box (dspRenovacao)
    QPushButton* btnSair;
    QPushButton* btnExtraviado;
    QPushButton* btnEncontrado;
    // "Comprovante": a slip of one borrower's returns listed below.
    QPushButton* btnComprovante;
    // The last scan's outcome, in words.
    QLabel* lblResultado;
    QLabel* lblDevolvidos;
    QTableWidget* grdDevolvidos;
    // Undoes the return of the row chosen in grdDevolvidos.
    QPushButton* btnDesfazer;
    ui::DataSource* dsrDevolucao;

    // Enter in edtExemplar, and "Devolver": the copy of the key in the box
    // returned, or the reason it was not, on a new row of the list.
    void edtExemplarEnter();
    void btnDevolverClick();
    // The copy of the key in the box renewed by the server's rules, or the
    // reason it was not, on a new row of the list.
    void btnRenovarClick();
    void btnDesfazerClick();
    void btnExtraviadoClick();
    void btnEncontradoClick();
    void btnSairClick();
    void btnComprovanteClick();

    // The list's columns.
    enum Column { Exemplar, Livro, Pessoa, Prevista, Devolucao, Atraso, Situacao, Columns };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What one row of the list recorded.
    struct Row {
        bool returned = false; // a return (not undone)
        qint32 loan = 0;
        qint32 line = 0;
        qint32 person = 0;
        QDate day;
    };
    // The open line of the key in the box shown; the copy's key, or nothing
    // with the reason on a new row.
    std::optional<qint32> buscar();
    // The box emptied and focused for the next key.
    void proximo();
    // A row of the list, newest first; a refusal also beeps and is shown in
    // lblResultado.
    void addRow(const QStringList& cells, const Row& row, bool refused);
    void refuse(const QString& text, const QString& why);
    // The count of rows and returns above the list.
    void contar();
    // The line shown, with its days late on day, as a row of the list.
    QStringList shownCells(const QDate& day) const;
    void showDaysLate();
    // The row of the list chosen, or -1.
    int chosenRow() const;
    // Each row's record, by row of the list.
    QList<Row> rows_;
    // The copy whose open line is shown.
    std::optional<qint32> shownCopy_;
    // The last copy read that is recorded as lost.
    qint32 lastLost_ = 0;

    // The data modules it works on.
    TDMEmprestimo* const DMEmprestimo;
};

// The return form while one is open.
extern TfrmDevolucao* frmDevolucao;

} // namespace folio::client
