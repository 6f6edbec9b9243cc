#pragma once

#include "client/DeskModules.h"
#include "client/OverdueReport.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DataSource.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <functional>

class QPrinter;

namespace folio::client {

// "Empréstimos em atraso": every open loan line whose expected date is
// before today (DMEmprestimo's cdsAtrasos), most overdue first, with a count
// at the bottom. "Imprimir" prints the list through the print dialog (which
// also prints to PDF); "Exportar" writes it as CSV to a file the librarian
// picks, readable by its owner only.
class TfrmAtrasos : public QDialog {
    Q_OBJECT
public:
    // The form works on the datasets of modules, which outlive it.
    TfrmAtrasos(const DeskModules& modules, QWidget* owner);
    ~TfrmAtrasos() override;

    ui::DBGrid* dbAtrasos;
    QLabel* lblTotal;
    QPushButton* btnImprimir;
    QPushButton* btnExportar;
    // "Avisos...": the notices to readers (TfrmAvisos).
    QPushButton* btnAvisos;
    QPushButton* btnSair;
    ui::DataSource* dsrAtrasos;

    // Asks the server for the lines overdue today and shows them.
    void FormShow();
    void btnImprimirClick();
    void btnExportarClick();

    // The list shown, as printed and exported (see OverdueReport).
    OverdueReport report() const;

    // Where the librarian chooses: the printer (the print dialog; false when
    // cancelled) and the file to export to (the save dialog; empty when
    // cancelled). Tests replace them.
    std::function<bool(QPrinter&)> ChoosePrinter;
    std::function<QString()> ChooseExportFile;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The data modules it works on.
    TDMEmprestimo* const DMEmprestimo;
};

// The overdue list while one is open.
extern TfrmAtrasos* frmAtrasos;

} // namespace folio::client
