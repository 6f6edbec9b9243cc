/*
 * Shows the loans overdue in a dialog and prints them or writes them as CSV. The rows live in
 * cdsAtrasos of the shared data module: FormShow fetches them when the dialog is shown, the grid
 * displays them through dsrAtrasos, and report() wraps the same dataset for both outputs. Printing
 * and exporting therefore need the dataset open, as it stays from FormShow until the destructor
 * closes it. Printer and file are asked for through two replaceable functions that the constructor
 * fills with the usual dialogs.
 */
#include "client/untAtrasos.h"

#include "client/DeskPrint.h"
#include "client/DeskSettings.h"
#include "client/FormLayout.h"
#include "client/OverdueReport.h"
#include "client/untAvisos.h"
#include "client/untDMEmprestimo.h"
#include "platform/clientdataset/DisplayFormat.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/MessageBox.h"
#include "schema/Contract.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QShowEvent>
#include <QVBoxLayout>

namespace folio::client {

using clientdataset::ClientDataSet;
using clientdataset::Field;

TfrmAtrasos* frmAtrasos = nullptr;

TfrmAtrasos::TfrmAtrasos(const DeskModules& modules, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint),
      DMEmprestimo(modules.emprestimo) {
    setWindowTitle(QStringLiteral("Empréstimos em atraso"));
    setFont(layout::deskFont());
    resize(900, 420);
    // Below the main window's buttons, which stay in sight.
    layout::centreOnMainWindow(*this);
    dsrAtrasos = new ui::DataSource(this);

    dbAtrasos = new ui::DBGrid(this);
    // The list is for reading only, so the grid's default options are kept except editing and
    // cancelling on exit.
    dbAtrasos->setOptions(ui::DefaultGridOptions & ~ui::GridOptions(ui::GridOption::Editing) &
                          ~ui::GridOptions(ui::GridOption::CancelOnExit));
    dbAtrasos->setColumns(OverdueReport::columns());
    dbAtrasos->setDataSource(dsrAtrasos);
    lblTotal = new QLabel(this);
    btnImprimir = layout::button(this, QStringLiteral("Imprimir"));
    btnExportar = layout::button(this, QStringLiteral("Exportar"));
    btnAvisos = layout::button(this, QStringLiteral("Avisos..."));
    btnSair = layout::button(this, QStringLiteral("Sair"));

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblTotal);
    bottom->addStretch();
    bottom->addWidget(btnAvisos);
    bottom->addWidget(btnImprimir);
    bottom->addWidget(btnExportar);
    bottom->addWidget(btnSair);
    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(8, 8, 8, 8);
    whole->addWidget(dbAtrasos);
    whole->addLayout(bottom);

    ui::onClick(btnImprimir, [this] { btnImprimirClick(); });
    ui::onClick(btnExportar, [this] { btnExportarClick(); });
    // modules is captured by copy, because the constructor's reference may no longer be valid when
    // the button is clicked.
    ui::onClick(btnAvisos, [this, modules] {
        TfrmAvisos form(modules, this);
        form.exec();
    });
    ui::onClick(btnSair, [this] { reject(); });

    // The dialog changes the printer passed by reference, so the choices reach btnImprimirClick;
    // false means the user cancelled.
    ChoosePrinter = [this](QPrinter& printer) {
        QPrintDialog dialog(&printer, this);
        dialog.setWindowTitle(QStringLiteral("Imprimir"));
        return dialog.exec() == QDialog::Accepted;
    };
    // Suggests a dated name in the home directory, such as atrasos-2024-03-05.csv on 5 March 2024.
    // A cancelled dialog gives an empty path.
    ChooseExportFile = [this] {
        return QFileDialog::getSaveFileName(
            this, QStringLiteral("Exportar"),
            QDir::home().filePath(
                QStringLiteral("atrasos-%1.csv").arg(QDate::currentDate().toString(Qt::ISODate))),
            QStringLiteral("CSV (*.csv)"));
    };

    dsrAtrasos->setDataSet(&DMEmprestimo->cdsAtrasos);
}

TfrmAtrasos::~TfrmAtrasos() {
    // The dataset belongs to the data module, not to this form, so it would otherwise stay open
    // with its rows. The grid and data source still exist here, as Qt deletes child objects after
    // this body.
    DMEmprestimo->cdsAtrasos.close();
}

void TfrmAtrasos::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimized
    // window, and must not fetch the list again.
    if (!event->spontaneous()) {
        ui::handled([this] { FormShow(); });
    }
}

void TfrmAtrasos::FormShow() {
    ClientDataSet& atrasos = DMEmprestimo->cdsAtrasos;
    // Emptied first, so that no earlier count stays on view if the request fails.
    lblTotal->clear();
    atrasos.close();
    atrasos.dataRequest(schema::makeOverdueRequest());
    atrasos.open();
    atrasos.first();
    lblTotal->setText(OverdueReport::countText(atrasos.recordCount()));
}

OverdueReport TfrmAtrasos::report() const {
    return OverdueReport(DMEmprestimo->cdsAtrasos, QDate::currentDate(),
                         deskSettings::libraryName());
}

void TfrmAtrasos::btnImprimirClick() {
    QPrinter printer(QPrinter::HighResolution);
    // Set before the dialog opens, so they are its starting values and the user can still change
    // them.
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setDocName(windowTitle());
    if (!ChoosePrinter(printer)) {
        return;
    }
    deskPrint::ownersOnly(printer);
    report().print(printer);
    deskPrint::ownersOnly(printer);
}

void TfrmAtrasos::btnExportarClick() {
    const QString path = ChooseExportFile();
    if (path.isEmpty()) {
        return;
    }
    // Written whole or not at all: a failed export leaves no half file.
    QString reason;
    if (!OverdueReport::writePrivateFile(path, report().csv(), &reason)) {
        // Passing both values to one arg call keeps a path containing "%2" as it is; chained calls
        // would put the reason inside it.
        ui::messageBox(QStringLiteral("Não foi possível gravar o arquivo %1 : %2 !")
                           .arg(QDir::toNativeSeparators(path), reason),
                       QStringLiteral("Erro !"), ui::MessageIcon::Error, ui::MessageButtons::Ok);
        return;
    }
    ui::messageBox(QStringLiteral("Lista exportada para %1 !").arg(QDir::toNativeSeparators(path)),
                   QStringLiteral("Confirmação !"), ui::MessageIcon::Information,
                   ui::MessageButtons::Ok);
}

} // namespace folio::client
