#include "client/untAtrasos.h"

#include "client/FormLayout.h"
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
#include <QSaveFile>
#include <QShowEvent>
#include <QTextDocument>
#include <QVBoxLayout>

namespace folio::client {

using clientdataset::ClientDataSet;
using clientdataset::Field;

TfrmAtrasos* frmAtrasos = nullptr;

namespace {

const QList<ui::GridColumn> Columns = {
    {QStringLiteral("IDEMPRESTIMO"), QStringLiteral("Empréstimo"), 70},
    {QStringLiteral("PESSOA"), QStringLiteral("Pessoa"), 170},
    {QStringLiteral("TELEFONE"), QStringLiteral("Telefone"), 90},
    {QStringLiteral("LIVRO"), QStringLiteral("Livro"), 190},
    {QStringLiteral("IDLIVRO_ITEM"), QStringLiteral("Exemplar"), 60},
    {QStringLiteral("DATA_EMPRESTIMO"), QStringLiteral("Data do Empréstimo"), 110},
    {QStringLiteral("DATA_PREVISTA"), QStringLiteral("Data Prevista"), 90},
    {QStringLiteral("DIAS_ATRASO"), QStringLiteral("Dias de Atraso"), 90},
};

QPushButton* button(QWidget* form, const QString& caption) {
    auto* shown = new QPushButton(caption, form);
    shown->setAutoDefault(false);
    return shown;
}

// A CSV field: quoted when it holds a separator, a quote or a line break.
QString csvField(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))) {
        return text;
    }
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString countText(int count) {
    if (count == 0) {
        return QStringLiteral("Nenhum exemplar em atraso");
    }
    return count == 1 ? QStringLiteral("1 exemplar em atraso")
                      : QStringLiteral("%1 exemplares em atraso").arg(count);
}

} // namespace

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
    dbAtrasos->setOptions(ui::DefaultGridOptions & ~ui::GridOptions(ui::GridOption::Editing) &
                          ~ui::GridOptions(ui::GridOption::CancelOnExit));
    dbAtrasos->setColumns(Columns);
    dbAtrasos->setDataSource(dsrAtrasos);
    lblTotal = new QLabel(this);
    btnImprimir = button(this, QStringLiteral("Imprimir"));
    btnExportar = button(this, QStringLiteral("Exportar"));
    btnSair = button(this, QStringLiteral("Sair"));

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblTotal);
    bottom->addStretch();
    bottom->addWidget(btnImprimir);
    bottom->addWidget(btnExportar);
    bottom->addWidget(btnSair);
    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(8, 8, 8, 8);
    whole->addWidget(dbAtrasos);
    whole->addLayout(bottom);

    ui::onClick(btnImprimir, [this] { btnImprimirClick(); });
    ui::onClick(btnExportar, [this] { btnExportarClick(); });
    ui::onClick(btnSair, [this] { reject(); });

    ChoosePrinter = [this](QPrinter& printer) {
        QPrintDialog dialog(&printer, this);
        dialog.setWindowTitle(QStringLiteral("Imprimir"));
        return dialog.exec() == QDialog::Accepted;
    };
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
    DMEmprestimo->cdsAtrasos.close();
}

void TfrmAtrasos::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        ui::handled([this] { FormShow(); });
    }
}

void TfrmAtrasos::FormShow() {
    ClientDataSet& atrasos = DMEmprestimo->cdsAtrasos;
    lblTotal->clear();
    atrasos.close();
    atrasos.dataRequest(schema::makeOverdueRequest());
    atrasos.open();
    atrasos.first();
    lblTotal->setText(countText(atrasos.recordCount()));
}

QList<QStringList> TfrmAtrasos::table() const {
    QList<QStringList> rows;
    QStringList titles;
    for (const ui::GridColumn& column : Columns) {
        titles << column.title;
    }
    rows << titles;
    ClientDataSet& atrasos = DMEmprestimo->cdsAtrasos;
    if (!atrasos.active()) {
        return rows;
    }
    QList<const Field*> fields;
    for (const ui::GridColumn& column : Columns) {
        fields << &atrasos.fieldByName(column.fieldName);
    }
    for (int row = 0; row < atrasos.recordCount(); ++row) {
        QStringList values;
        for (const Field* field : fields) {
            const Variant value = atrasos.valueInRow(row, *field);
            if (field->dataType() == data::FieldType::Date) {
                values << (value.isBlank() ? QString()
                                           : value.toDate().toString(QStringLiteral("dd/MM/yyyy")));
            } else if (value.isInteger()) {
                values << clientdataset::formatNumber(value.toInt64(), field->displayFormat());
            } else {
                values << value.toString();
            }
        }
        rows << values;
    }
    return rows;
}

QByteArray TfrmAtrasos::csv() const {
    QString text;
    for (const QStringList& row : table()) {
        QStringList fields;
        for (const QString& value : row) {
            fields << csvField(value);
        }
        text += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return text.toUtf8();
}

QString TfrmAtrasos::report() const {
    const QList<QStringList> rows = table();
    QString html = QStringLiteral("<h3>Empréstimos em atraso em %1</h3>")
                       .arg(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    html += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">");
    for (int row = 0; row < rows.size(); ++row) {
        const QString cell = row == 0 ? QStringLiteral("th") : QStringLiteral("td");
        html += QStringLiteral("<tr>");
        for (const QString& value : rows[row]) {
            html += QStringLiteral("<%1>%2</%1>").arg(cell, value.toHtmlEscaped());
        }
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table><p>%1</p>").arg(countText(int(rows.size()) - 1));
    return html;
}

void TfrmAtrasos::btnImprimirClick() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setDocName(windowTitle());
    if (!ChoosePrinter(printer)) {
        return;
    }
    QTextDocument document;
    document.setDefaultFont(font());
    document.setHtml(report());
    document.print(&printer);
}

void TfrmAtrasos::btnExportarClick() {
    const QString path = ChooseExportFile();
    if (path.isEmpty()) {
        return;
    }
    // Written whole or not at all: a failed export leaves no half file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(csv()) < 0 || !file.commit()) {
        ui::messageBox(QStringLiteral("Não foi possível gravar o arquivo %1 : %2 !")
                           .arg(QDir::toNativeSeparators(path), file.errorString()),
                       QStringLiteral("Erro !"), ui::MessageIcon::Error, ui::MessageButtons::Ok);
        return;
    }
    ui::messageBox(QStringLiteral("Lista exportada para %1 !").arg(QDir::toNativeSeparators(path)),
                   QStringLiteral("Confirmação !"), ui::MessageIcon::Information,
                   ui::MessageButtons::Ok);
}

} // namespace folio::client
