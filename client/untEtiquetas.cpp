/*
 * Collects a choice of copies, a sheet format and a first position, turns them into one CopyLabels
 * value and draws that to a preview or a printer. Both buttons get the value from labels(), which
 * takes the copies from the handed-over list, from a date or from a key range, and answers nothing
 * once it has warned, so the callers just stop. The printer is prepared before a dialog gets it
 * and again before painting, since the user can change the page set-up in between. The desk's
 * remembered format and position are read while the form is built and written back after a print
 * has been painted.
 */
#include "client/untEtiquetas.h"

#include "client/DeskPrint.h"
#include "client/DeskSettings.h"
#include "client/FormLayout.h"
#include "client/LabelSource.h"
#include "client/untDMEmprestimo.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/MessageBox.h"
#include "platform/variant/Error.h"
#include "schema/KeyFormat.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace folio::client {

TfrmEtiquetas* frmEtiquetas = nullptr;

TfrmEtiquetas::TfrmEtiquetas(const DeskModules& modules, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      DMEmprestimo(modules.emprestimo) {
    setWindowTitle(QStringLiteral("Etiquetas de Exemplares"));
    setFont(layout::deskFont());

    // Nine digits at most, so the largest key that can be typed, 999999999, still fits a 32-bit
    // integer. Both key boxes share this validator; the form owns it, as setValidator() does not.
    auto* digits =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,9}")), this);
    rbFaixa = new QRadioButton(QStringLiteral("Exemplares de : "), this);
    rbFaixa->setChecked(true);
    edtDe = new QLineEdit(this);
    edtDe->setValidator(digits);
    edtAte = new QLineEdit(this);
    edtAte->setValidator(digits);
    rbDesde = new QRadioButton(QStringLiteral("Adicionados desde : "), this);
    edtDesde = new QDateEdit(QDate::currentDate(), this);
    edtDesde->setCalendarPopup(true);
    lblCopias = new QLabel(this);
    lblCopias->setVisible(false);
    lstCopias = new QListWidget(this);
    lstCopias->setVisible(false);
    cmbFormato = new QComboBox(this);
    // The caption is only for the eye. The name stored as item data is what formatChanged(),
    // labels() and the desk's settings identify the format by.
    for (const LabelFormat& format : LabelFormat::all()) {
        cmbFormato->addItem(format.caption, format.name);
    }
    spnPosicao = new QSpinBox(this);
    chkContornos =
        new QCheckBox(QStringLiteral("Imprimir os contornos (para conferir a folha)"), this);
    btnVisualizar = new QPushButton(QStringLiteral("Visualizar"), this);
    btnImprimir = new QPushButton(QStringLiteral("Imprimir"), this);
    btnSair = new QPushButton(QStringLiteral("Sair"), this);
    // Push buttons in a QDialog are auto-default, so Enter in a key box would press one of them
    // and start a preview or a print.
    for (QPushButton* button : {btnVisualizar, btnImprimir, btnSair}) {
        button->setAutoDefault(false);
    }

    auto* grid = new QGridLayout;
    grid->addWidget(rbFaixa, 0, 0);
    auto* range = new QHBoxLayout;
    range->addWidget(edtDe);
    lblAte = new QLabel(QStringLiteral(" a "), this);
    range->addWidget(lblAte);
    range->addWidget(edtAte);
    grid->addLayout(range, 0, 1);
    grid->addWidget(rbDesde, 1, 0);
    grid->addWidget(edtDesde, 1, 1);
    grid->addWidget(lblCopias, 2, 0, 1, 2);
    grid->addWidget(lstCopias, 3, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Folha : "), this), 4, 0);
    grid->addWidget(cmbFormato, 4, 1);
    grid->addWidget(new QLabel(QStringLiteral("Primeira posição : "), this), 5, 0);
    grid->addWidget(spnPosicao, 5, 1);
    grid->addWidget(chkContornos, 6, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnVisualizar);
    buttons->addWidget(btnImprimir);
    buttons->addWidget(btnSair);
    auto* whole = new QVBoxLayout(this);
    whole->addLayout(grid);
    whole->addLayout(buttons);

    // The last format and position used at this desk.
    const int remembered = cmbFormato->findData(deskSettings::labelFormat());
    // findData() answers -1 for a remembered name that is not in the list; the first format is
    // chosen then.
    cmbFormato->setCurrentIndex(remembered >= 0 ? remembered : 0);
    // Called directly because the change signal is not connected yet. It has to come before the
    // position is restored, which is cut to the chosen format's maximum: a remembered 30 on a
    // sheet of 24 becomes 24.
    formatChanged();
    spnPosicao->setValue(std::min(deskSettings::labelPosition(), spnPosicao->maximum()));
    connect(cmbFormato, &QComboBox::currentIndexChanged, this, [this] { formatChanged(); });
    // dateChanged also fires when code sets another date, while textEdited fires only for typing,
    // so filling edtDe from code leaves the radio buttons as they are.
    connect(edtDesde, &QDateEdit::dateChanged, this, [this] { rbDesde->setChecked(true); });
    connect(edtDe, &QLineEdit::textEdited, this, [this] { rbFaixa->setChecked(true); });

    ui::onClick(btnVisualizar, [this] { btnVisualizarClick(); });
    ui::onClick(btnImprimir, [this] { btnImprimirClick(); });
    ui::onClick(btnSair, [this] { reject(); });

    ChoosePrinter = [this](QPrinter& printer) {
        QPrintDialog dialog(&printer, this);
        dialog.setWindowTitle(QStringLiteral("Imprimir etiquetas"));
        return dialog.exec() == QDialog::Accepted;
    };
    ShowPreview = [this](QPrinter& printer, const std::function<void(QPrinter&)>& painting) {
        QPrintPreviewDialog preview(&printer, this);
        preview.setWindowTitle(QStringLiteral("Visualizar etiquetas"));
        // The preview asks for its pages again whenever its set-up changes, so painting can run
        // several times. Capturing it by reference holds because exec() returns only when the
        // preview is closed.
        connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                [&](QPrinter* shown) { ui::handled([&] { painting(*shown); }); });
        preview.exec();
    };
    adjustSize();
    layout::centreOnMainWindow(*this);
}

// Once copies_ is set, even to an empty list, labels() reads the check list instead of the range
// and date boxes. Row n of lstCopias must stay copies[n], so do not sort the list or remove rows.
// Call this once per form: rows are appended to those already there.
void TfrmEtiquetas::setCopies(const QList<CopyLabel>& copies, const QString& description) {
    copies_ = copies;
    for (QWidget* range :
         std::initializer_list<QWidget*>{rbFaixa, edtDe, lblAte, edtAte, rbDesde, edtDesde}) {
        range->setVisible(false);
    }
    lblCopias->setText(description);
    lblCopias->setVisible(true);
    for (const CopyLabel& copy : copies) {
        auto* item = new QListWidgetItem(
            QStringLiteral("%1  %2").arg(schema::keyText(copy.key)).arg(copy.title), lstCopias);
        item->setCheckState(Qt::Checked);
    }
    lstCopias->setVisible(true);
    adjustSize();
}

// Shrinking the range makes the spin box pull its value in: position 20 becomes 14 on a sheet of
// 14. With one label per page the box is fixed at 1 and disabled.
void TfrmEtiquetas::formatChanged() {
    const std::optional<LabelFormat> format =
        LabelFormat::named(cmbFormato->currentData().toString());
    spnPosicao->setRange(1, format ? format->perPage() : 1);
    spnPosicao->setEnabled(format && format->perPage() > 1);
}

void TfrmEtiquetas::warn(const QString& text) {
    ui::messageBox(text, QStringLiteral("Aviso !"), ui::MessageIcon::Warning,
                   ui::MessageButtons::Ok);
}

std::optional<CopyLabels> TfrmEtiquetas::labels() {
    // Relies on an entry being selected and on named() knowing each name that all() put in the
    // combo box.
    const LabelFormat format = *LabelFormat::named(cmbFormato->currentData().toString());
    try {
        QList<CopyLabel> copies;
        if (copies_) {
            for (int row = 0; row < lstCopias->count(); ++row) {
                if (lstCopias->item(row)->checkState() == Qt::Checked) {
                    copies.append(copies_->at(row));
                }
            }
        } else if (rbDesde->isChecked()) {
            schema::LabelRequest since;
            since.since = edtDesde->date();
            copies = labelSource::fetch(*DMEmprestimo, since);
        } else {
            // An empty second box asks for a single copy: "15" and nothing is read as "15-15".
            const QString last = edtAte->text().isEmpty() ? edtDe->text() : edtAte->text();
            const std::optional<schema::LabelRequest> range =
                labelSource::readRange(edtDe->text() + QLatin1Char('-') + last);
            if (!range) {
                warn(QStringLiteral("Informe os códigos do primeiro e do último exemplar, o "
                                    "primeiro menor ou igual ao último !"));
                edtDe->setFocus();
                return std::nullopt;
            }
            copies = labelSource::fetch(*DMEmprestimo, *range);
        }
        // Built inside the try, like the fetches, so an Error thrown here also ends as a warning
        // and an empty answer.
        return CopyLabels(format, spnPosicao->value(), copies, deskSettings::libraryName());
    } catch (const Error& refused) {
        warn(refused.message());
        return std::nullopt;
    }
}

namespace {

// A printer on the format's paper, printing on the whole sheet.
void preparePrinter(QPrinter& printer, const CopyLabels& labels) {
    // Puts the origin at the paper's corner instead of the printable area's, so the printer's
    // margins do not shift the labels.
    printer.setFullPage(true);
    labels.prepare(printer);
}

} // namespace

void TfrmEtiquetas::btnVisualizarClick() {
    const std::optional<CopyLabels> shown = labels();
    if (!shown) {
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    preparePrinter(printer, *shown);
    // Read once, so that every repaint of the preview agrees. The lambda below holds references to
    // this and to the labels, so ShowPreview has to finish its painting before it returns.
    const bool outlines = chkContornos->isChecked();
    ShowPreview(printer, [&](QPrinter& device) {
        preparePrinter(device, *shown);
        shown->paint(device, outlines);
    });
}

void TfrmEtiquetas::btnImprimirClick() {
    const std::optional<CopyLabels> printed = labels();
    if (!printed) {
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(windowTitle());
    preparePrinter(printer, *printed);
    // Leaving here on a cancel also leaves the remembered format and position unchanged.
    if (!ChoosePrinter(printer)) {
        return;
    }
    // The labels' paper, whatever the dialog was left on.
    preparePrinter(printer, *printed);
    deskPrint::ownersOnly(printer);
    printed->paint(printer, chkContornos->isChecked());
    deskPrint::ownersOnly(printer);
    // The position stored is the one this print started at: a print begun at 5 offers 5 the next
    // time the form opens.
    deskSettings::rememberLabels(printed->format().name, spnPosicao->value());
}

} // namespace folio::client
