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

#include <optional>

namespace folio::client {

// "Devolução": returning a copy by its key alone. The key is typed, or read
// by a scanner (which types the digits and Enter), into edtExemplar; Enter
// finds the copy's open loan line (DMEmprestimo's cdsDevolucao) and shows
// it. "Devolver", or Enter again, records the return date (today unless
// changed) and saves it through dspEmprestimo, so that the server marks the
// copy available ("D") and its refusals apply. The key box is then empty and
// has the focus for the next copy; the returns made since the form opened
// are listed below it, newest first.
//
// A key with letters, a copy that does not exist and a copy that is not out
// each give a warning; nothing is stored and the focus goes back to the key.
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
    QPushButton* btnSair;
    // "Comprovante": a slip of the returns listed below.
    QPushButton* btnComprovante;
    QLabel* lblDevolvidos;
    QTableWidget* grdDevolvidos;
    ui::DataSource* dsrDevolucao;

    // Enter in edtExemplar: finds the copy's open line, or, when that line
    // is shown for the key in the box, returns it.
    void edtExemplarEnter();
    void btnDevolverClick();
    void btnSairClick();
    void btnComprovanteClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buscar();
    // No line shown; the key box selected and focused for the next key.
    void limpar();
    void warn(const QString& text);
    void showDaysLate();
    // The copy whose open line is shown.
    std::optional<qint32> shownCopy_;

    // The data modules it works on.
    TDMEmprestimo* const DMEmprestimo;
};

// The return form while one is open.
extern TfrmDevolucao* frmDevolucao;

} // namespace folio::client
