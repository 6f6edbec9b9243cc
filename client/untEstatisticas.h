#pragma once

#include "client/DeskModules.h"
#include "client/StatsDocument.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <functional>
#include <optional>

class QChartView;
class QSplitter;
class QPrinter;

namespace folio::client {

// "Estatísticas": the library's figures over a period ("De", "Até": this
// year so far when the form opens), one report at a time ("Relatório"),
// each as a chart beside its table, counted by the server. Choosing a
// report or "Mostrar" asks the server; a period that is none is refused
// naming the box. "Imprimir" prints the report shown (the chart and its
// tables, A4) through the print dialog, which also prints to PDF;
// "Exportar" writes its table as CSV to a file the librarian picks,
// readable by its owner only. For ADMIN and BALCAO; the server refuses
// any other role, and the refusal is shown.
class TfrmEstatisticas : public QDialog {
    Q_OBJECT
public:
    // Works on modules' loan module, which outlives it.
    TfrmEstatisticas(const DeskModules& modules, QWidget* owner);
    ~TfrmEstatisticas() override;

    QDateEdit* edtDe;
    QDateEdit* edtAte;
    QComboBox* cmbRelatorio; // in the order of schema::statsReports()
    QPushButton* btnMostrar;
    QChartView* chtGrafico;
    QTableWidget* tblTabela; // the report's first table, which the chart draws
    QTableWidget* tblLinhas; // its second (the overdue lines), hidden for the others
    QLabel* lblResumo;
    QPushButton* btnImprimir;
    QPushButton* btnExportar;
    QPushButton* btnSair;

    // Asks the server for the report chosen over the period typed and shows
    // it; answers whether it did (a period refused, a server's refusal: no).
    bool btnMostrarClick();
    void btnImprimirClick();
    void btnExportarClick();

    // The report shown, none before the first one came.
    const std::optional<StatsDocument>& documento() const { return documento_; }

    // Where the librarian chooses: the printer (the print dialog; false when
    // cancelled) and the file to export to (the save dialog; empty when
    // cancelled). Tests replace them.
    std::function<bool(QPrinter&)> ChoosePrinter;
    std::function<QString()> ChooseExportFile;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void mostrar(const StatsDocument& documento);
    // Shows the second table under the first, or hides it.
    void mostrarLinhas(bool shown);
    static void fill(QTableWidget* table, const StatsDocument::Table& contents);

    TDMEmprestimo* const DMEmprestimo;
    std::optional<StatsDocument> documento_;
    QSplitter* tables_ = nullptr; // the two tables, one above the other
};

// The figures' form while one is open.
extern TfrmEstatisticas* frmEstatisticas;

} // namespace folio::client
