#pragma once

#include "client/CopyLabels.h"
#include "client/DeskModules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <functional>
#include <optional>

class QPrinter;

namespace folio::client {

// "Etiquetas de Exemplares": copy labels for a range of copy keys ("N a
// M"), for the copies added since a day, or for copies handed over by the
// book form. The sheet format and the first position on it (so that a
// partly used sheet is finished first) are remembered per desk.
// "Visualizar" shows the pages; "Imprimir" goes through the print dialog
// (a PDF file is one of its printers); cancelling it prints nothing and
// says nothing. Bad input (no copy, too many, a key range that is not one)
// is a warning and prints nothing.
class TfrmEtiquetas : public QDialog {
    Q_OBJECT
public:
    // The copies of a range come through modules' loan module, which
    // outlives the form.
    TfrmEtiquetas(const DeskModules& modules, QWidget* owner);

    QRadioButton* rbFaixa;
    QLineEdit* edtDe;
    QLabel* lblAte;
    QLineEdit* edtAte;
    QRadioButton* rbDesde;
    QDateEdit* edtDesde;
    QLabel* lblCopias;      // the copies handed over, when there are
    QListWidget* lstCopias; // each of them, checked to be printed
    QComboBox* cmbFormato;
    QSpinBox* spnPosicao;
    QCheckBox* chkContornos;
    QPushButton* btnVisualizar;
    QPushButton* btnImprimir;
    QPushButton* btnSair;

    // Labels of these copies instead of a range (the book form's), each
    // shown checked; the ones left checked are printed.
    void setCopies(const QList<CopyLabel>& copies, const QString& description);

    void btnVisualizarClick();
    void btnImprimirClick();

    // The print dialog: false when cancelled. Tests put their own here.
    std::function<bool(QPrinter&)> ChoosePrinter;
    // The preview of the pages that painting draws.
    std::function<void(QPrinter&, const std::function<void(QPrinter&)>& painting)> ShowPreview;

private:
    // The labels asked for, or nothing after a warning.
    std::optional<CopyLabels> labels();
    void formatChanged();
    void warn(const QString& text);

    std::optional<QList<CopyLabel>> copies_;
    // The data module the copies are read through.
    TDMEmprestimo* const DMEmprestimo;
};

// The labels form while one is open.
extern TfrmEtiquetas* frmEtiquetas;

} // namespace folio::client
