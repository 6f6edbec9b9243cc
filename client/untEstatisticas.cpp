/*
 * Shows one statistics report for a chosen period as a chart with one or two tables, and prints or
 * exports it. btnMostrarClick is the centre: it clears the form, checks the period, fetches a
 * StatsDocument into documento_ and has mostrar draw it. Printing and exporting take their figures
 * from that same document, not from a new query, so they agree with the screen even if the dates
 * were changed since. While documento_ is empty, both do nothing and their buttons are disabled.
 * The first report loads when the form is shown, later ones on "Mostrar" or a change of report.
 */
#include "client/untEstatisticas.h"

#include "client/DeskSettings.h"
#include "client/FormLayout.h"
#include "client/OverdueReport.h"
#include "client/untDMEmprestimo.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/MessageBox.h"

#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPrintDialog>
#include <QPrinter>
#include <QShowEvent>
#include <QSplitter>
#include <QVBoxLayout>

namespace folio::client {

TfrmEstatisticas* frmEstatisticas = nullptr;

namespace {

QTableWidget* readOnlyTable(QWidget* owner) {
    auto* table = new QTableWidget(owner);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setStretchLastSection(true);
    // Row height is fixed at one line of the font plus 6, so wrapped text would be cut off.
    table->setWordWrap(false);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    return table;
}

} // namespace

TfrmEstatisticas::TfrmEstatisticas(const DeskModules& modules, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint),
      DMEmprestimo(modules.emprestimo) {
    setWindowTitle(QStringLiteral("Estatísticas"));
    setFont(layout::deskFont());
    resize(980, 560);

    const QDate today = QDate::currentDate();
    auto dateBox = [this](const QDate& day) {
        auto* box = new QDateEdit(day, this);
        box->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        box->setCalendarPopup(true);
        return box;
    };
    // The first period runs from 1 January of this year to today.
    edtDe = dateBox(QDate(today.year(), 1, 1));
    edtAte = dateBox(today);
    cmbRelatorio = new QComboBox(this);
    // The box holds the titles in the order of statsReports(), and the chosen index is later used
    // to look up the same list. Sorting the box or adding an entry only here would fetch a
    // different report from the one named.
    for (const schema::StatsReportInfo& info : schema::statsReports()) {
        cmbRelatorio->addItem(info.title);
    }
    btnMostrar = layout::button(this, QStringLiteral("Mostrar"));

    auto* boxes = new QHBoxLayout;
    boxes->addWidget(new QLabel(QStringLiteral("De : "), this));
    boxes->addWidget(edtDe);
    boxes->addWidget(new QLabel(QStringLiteral("Até : "), this));
    boxes->addWidget(edtAte);
    boxes->addWidget(new QLabel(QStringLiteral("Relatório : "), this));
    boxes->addWidget(cmbRelatorio);
    boxes->addWidget(btnMostrar);
    boxes->addStretch();

    chtGrafico = new QChartView(this);
    chtGrafico->setRenderHint(QPainter::Antialiasing);
    chtGrafico->setMinimumWidth(420);
    tblTabela = readOnlyTable(this);
    tblLinhas = readOnlyTable(this);
    tblLinhas->hide();
    auto* tables = new QSplitter(Qt::Vertical, this);
    // Kept so that mostrarLinhas can share out the height between the two tables.
    tables_ = tables;
    tables->addWidget(tblTabela);
    tables->addWidget(tblLinhas);
    auto* middle = new QSplitter(Qt::Horizontal, this);
    middle->addWidget(chtGrafico);
    middle->addWidget(tables);
    middle->setStretchFactor(0, 3);
    middle->setStretchFactor(1, 2);
    middle->setSizes({560, 400});
    tables->setSizes({160, 300});

    lblResumo = new QLabel(this);
    btnImprimir = layout::button(this, QStringLiteral("Imprimir"));
    btnExportar = layout::button(this, QStringLiteral("Exportar"));
    btnSair = layout::button(this, QStringLiteral("Sair"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblResumo, 1);
    bottom->addWidget(btnImprimir);
    bottom->addWidget(btnExportar);
    bottom->addWidget(btnSair);

    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(8, 8, 8, 8);
    whole->addLayout(boxes);
    whole->addWidget(middle, 1);
    whole->addLayout(bottom);

    ui::onClick(btnMostrar, [this] { btnMostrarClick(); });
    ui::onClick(btnImprimir, [this] { btnImprimirClick(); });
    ui::onClick(btnExportar, [this] { btnExportarClick(); });
    ui::onClick(btnSair, [this] { reject(); });
    // Connected after the box is filled, as adding the first item already changes the index. The
    // visibility test skips changes made before the form is shown; showEvent then loads whatever
    // is chosen.
    connect(cmbRelatorio, &QComboBox::currentIndexChanged, this, [this] {
        if (isVisible()) {
            ui::handled([this] { btnMostrarClick(); });
        }
    });
    btnImprimir->setEnabled(false);
    btnExportar->setEnabled(false);

    // False when the dialog is cancelled, and btnImprimirClick then prints nothing. Choices made
    // in the dialog go straight into the caller's printer.
    ChoosePrinter = [this](QPrinter& printer) {
        QPrintDialog dialog(&printer, this);
        dialog.setWindowTitle(QStringLiteral("Imprimir"));
        return dialog.exec() == QDialog::Accepted;
    };
    // Gives an empty path when cancelled. The proposed name joins the report's name and the two
    // dates in ISO form, which has no slashes and so fits in a file name.
    ChooseExportFile = [this] {
        const schema::StatsReportInfo& info =
            schema::statsReports().value(cmbRelatorio->currentIndex());
        return QFileDialog::getSaveFileName(
            this, QStringLiteral("Exportar"),
            QDir::home().filePath(QStringLiteral("%1-%2-%3.csv")
                                      .arg(QLatin1String(info.name),
                                           edtDe->date().toString(Qt::ISODate),
                                           edtAte->date().toString(Qt::ISODate))),
            QStringLiteral("CSV (*.csv)"));
    };
    // Below the main window's buttons, which stay in sight.
    layout::centreOnMainWindow(*this);
}

TfrmEstatisticas::~TfrmEstatisticas() {
    // The dataset belongs to the data module, which must still exist at this point; the form only
    // closes it.
    DMEmprestimo->cdsEstatisticas.close();
}

void TfrmEstatisticas::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored. Only a show by the program loads the report, so restoring the window does not
    // fetch it again.
    if (!event->spontaneous()) {
        ui::handled([this] { btnMostrarClick(); });
    }
}

// True only when a report was fetched and drawn. If the fetch throws, documento_ stays empty and
// both buttons stay disabled, because they are enabled last.
bool TfrmEstatisticas::btnMostrarClick() {
    // What was shown goes first: a refusal leaves no figures of another
    // report or period in sight.
    documento_.reset();
    // setChart hands the old chart back to the caller instead of deleting it, so it is deleted
    // here, and only after the view has let go of it.
    QChart* old = chtGrafico->chart();
    chtGrafico->setChart(new QChart);
    delete old;
    for (QTableWidget* table : {tblTabela, tblLinhas}) {
        table->clear();
        table->setRowCount(0);
        table->setColumnCount(0);
    }
    mostrarLinhas(false);
    lblResumo->clear();
    btnImprimir->setEnabled(false);
    btnExportar->setEnabled(false);

    // Checked before the fetch, so a bad period costs no query. The text returned completes the
    // message; an empty one means the period is accepted.
    const QString problem = schema::statsPeriodProblem(edtDe->date(), edtAte->date());
    if (!problem.isEmpty()) {
        ui::messageBox(QStringLiteral("\"De\" e \"Até\": %1 !").arg(problem),
                       QStringLiteral("Aviso !"), ui::MessageIcon::Warning, ui::MessageButtons::Ok);
        edtAte->setFocus();
        return false;
    }
    const schema::StatsReport report =
        schema::statsReports().value(cmbRelatorio->currentIndex()).report;
    documento_ = StatsDocument::fetch(*DMEmprestimo, report, edtDe->date(), edtAte->date(),
                                      deskSettings::libraryName());
    mostrar(*documento_);
    btnImprimir->setEnabled(true);
    btnExportar->setEnabled(true);
    return true;
}

// Rows and columns are set before the items, as setItem places nothing outside the table's size.
// The widths come last, when there is text to measure.
void TfrmEstatisticas::fill(QTableWidget* table, const StatsDocument::Table& contents) {
    table->clear();
    table->setColumnCount(int(contents.titles.size()));
    table->setHorizontalHeaderLabels(contents.titles);
    table->setRowCount(int(contents.rows.size()));
    for (int r = 0; r < contents.rows.size(); ++r) {
        for (int c = 0; c < contents.rows[r].size(); ++c) {
            auto* item = new QTableWidgetItem(contents.rows[r][c]);
            // value gives false past the end of the list, so a column with no entry is aligned
            // left like text.
            if (contents.numeric.value(c)) {
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            }
            table->setItem(r, c, item);
        }
    }
    table->resizeColumnsToContents();
}

void TfrmEstatisticas::mostrarLinhas(bool shown) {
    // isVisibleTo ignores whether the dialog itself is on screen; isVisible would be false for
    // both states until then. If nothing changes, the sizes are left alone.
    if (shown == tblLinhas->isVisibleTo(this)) {
        return;
    }
    tblLinhas->setVisible(shown);
    // A splitter gives a pane shown again no room, nor the room of one
    // hidden to the other: the tables share it here.
    const int room = tables_->height();
    // A third goes to the upper table and the rest to the lower: a height of 460 gives 153 and
    // 307. Subtracting, rather than computing two thirds, loses no pixel to rounding.
    tables_->setSizes(shown ? QList<int>{room / 3, room - room / 3} : QList<int>{room, 0});
}

// Expects the form as btnMostrarClick leaves it: with a single table in the document, tblLinhas is
// not touched here and is only kept hidden. A document without tables gives an empty first one.
void TfrmEstatisticas::mostrar(const StatsDocument& documento) {
    QChart* old = chtGrafico->chart();
    chtGrafico->setChart(documento.makeChart());
    delete old;
    const QList<StatsDocument::Table>& tables = documento.tables();
    fill(tblTabela, tables.value(0));
    if (tables.size() > 1) {
        fill(tblLinhas, tables[1]);
    }
    mostrarLinhas(tables.size() > 1);
    // The period is shown only along with a summary; without one the label stays blank.
    lblResumo->setText(
        documento.summary().isEmpty()
            ? QString()
            : QStringLiteral("%1 — %2").arg(documento.periodText(), documento.summary()));
}

void TfrmEstatisticas::btnImprimirClick() {
    if (!documento_) {
        return;
    }
    // Paper, margins and name are set before the dialog opens, so they are its starting values and
    // the user can still change them there.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
    printer.setDocName(documento_->title());
    if (!ChoosePrinter(printer)) {
        return;
    }
    documento_->print(printer);
}

void TfrmEstatisticas::btnExportarClick() {
    if (!documento_) {
        return;
    }
    const QString path = ChooseExportFile();
    if (path.isEmpty()) {
        return;
    }
    // Written whole or not at all: a failed export leaves no half file.
    QString reason;
    // reason is filled in for the failure message. The document is kept either way, so the export
    // can be repeated with another path without fetching again.
    if (!OverdueReport::writePrivateFile(path, documento_->csv(), &reason)) {
        ui::messageBox(QStringLiteral("Não foi possível gravar o arquivo %1 : %2 !")
                           .arg(QDir::toNativeSeparators(path), reason),
                       QStringLiteral("Erro !"), ui::MessageIcon::Error, ui::MessageButtons::Ok);
        return;
    }
    ui::messageBox(
        QStringLiteral("Relatório exportado para %1 !").arg(QDir::toNativeSeparators(path)),
        QStringLiteral("Confirmação !"), ui::MessageIcon::Information, ui::MessageButtons::Ok);
}

} // namespace folio::client
