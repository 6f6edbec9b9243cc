/*
 * Shows which copies a loan's person still has out, in a line of text and a grid, and checks the
 * person's key when its box is left. Both paths, the panel being shown and the key box losing
 * focus, lead to mostrarPessoa, which reloads the pending list for the key in the current loan.
 * DBEdit1Exit also uses its answer to fill in or clear the person's name in the loan. The datasets
 * belong to the loan module, which must outlive the panel because the destructor still closes one
 * of them.
 */
#include "client/PendenciasPessoa.h"

#include "client/untDMEmprestimo.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/MessageBox.h"
#include "schema/Contract.h"

#include <QFocusEvent>
#include <QVBoxLayout>

namespace folio::client {

using clientdataset::ClientDataSet;
using clientdataset::DataSetState;

namespace {

QString countText(int count, const QString& one, const QString& many) {
    return count == 1 ? one : many.arg(count);
}

} // namespace

TPendenciasPessoa::TPendenciasPessoa(TDMEmprestimo& dm, ui::DBEdit* personKey)
    : DMEmprestimo(&dm), personKey_(personKey) {
    dsrPendentes = new ui::DataSource(this);
    lblPessoa = new QLabel(this);
    dbPendencias = new ui::DBGrid(this);
    // The list is for reading: in-place editing is taken out of the default options.
    dbPendencias->setOptions(ui::DefaultGridOptions & ~ui::GridOptions(ui::GridOption::Editing) &
                             ~ui::GridOptions(ui::GridOption::CancelOnExit));
    dbPendencias->setColumns(
        {{QStringLiteral("IDLIVRO_ITEM"), QStringLiteral("Exemplar"), 60},
         {QStringLiteral("LIVRO"), QStringLiteral("Livro"), 170},
         {QStringLiteral("IDEMPRESTIMO"), QStringLiteral("Empréstimo"), 70},
         {QStringLiteral("DATA_EMPRESTIMO"), QStringLiteral("Data do Empréstimo"), 110},
         {QStringLiteral("DATA_PREVISTA"), QStringLiteral("Data Prevista"), 80},
         {QStringLiteral("DIAS_ATRASO"), QStringLiteral("Dias de Atraso"), 80}});
    dbPendencias->setDataSource(dsrPendentes);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(lblPessoa);
    layout->addWidget(dbPendencias);
    dsrPendentes->setDataSet(&DMEmprestimo->cdsPendentes);
    // The key box is optional; without one, the list is refreshed only when the panel is shown.
    if (personKey_) {
        personKey_->installEventFilter(this);
    }
}

TPendenciasPessoa::~TPendenciasPessoa() {
    DMEmprestimo->cdsPendentes.close();
}

// An event filter runs before the watched box handles the event, so at this point the loan may
// still hold the old key. The check is therefore queued to run after the box has done its work.
// Having the panel as context drops the queued call if the panel is destroyed meanwhile. The event
// itself is passed on and not consumed here.
bool TPendenciasPessoa::eventFilter(QObject* watched, QEvent* event) {
    if (watched == personKey_ && event->type() == QEvent::FocusOut) {
        // A box or a menu taking over is no leaving of the key box.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
            // Once the box has put the key into the loan.
            QMetaObject::invokeMethod(
                this, [this] { ui::handled([this] { DBEdit1Exit(); }); }, Qt::QueuedConnection);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TPendenciasPessoa::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    ui::handled([this] { mostrarPessoa(); });
}

// Has three answers: a default Variant when no loan is open or no person chosen, null when the key
// belongs to nobody, and otherwise the name. DBEdit1Exit tests for null to tell an unknown key, so
// the first two must stay distinct.
Variant TPendenciasPessoa::mostrarPessoa() {
    ClientDataSet& loan = DMEmprestimo->cdsEmprestimo;
    ClientDataSet& pendentes = DMEmprestimo->cdsPendentes;
    pendentes.close();
    if (!loan.active() || DMEmprestimo->cdsEmprestimoIDPESSOA->isNull()) {
        lblPessoa->setText(QStringLiteral("Nenhuma pessoa escolhida."));
        return {};
    }
    const qint32 key = DMEmprestimo->cdsEmprestimoIDPESSOA->asInteger();
    // The request is sent while the dataset is closed and chooses the rows that open then loads;
    // its answer is the person's name, blank when there is no such person.
    const Variant name = pendentes.dataRequest(schema::makeKeyRequest(key));
    pendentes.open();
    if (name.isBlank()) {
        lblPessoa->setText(
            QStringLiteral("Não há pessoa com o código %1.").arg(key, 6, 10, QLatin1Char('0')));
        return Variant::null();
    }
    int late = 0;
    for (int row = 0; row < pendentes.recordCount(); ++row) {
        // A copy counts as late from one day on; zero days is not late. With three copies out and
        // one late, the line ends "3 exemplares em aberto, 1 em atraso."
        if (pendentes.valueInRow(row, pendentes.fieldByName(QStringLiteral("DIAS_ATRASO")))
                .toInt() > 0) {
            ++late;
        }
    }
    const int out = pendentes.recordCount();
    QString text = name.toString() + QStringLiteral(" : ");
    if (out == 0) {
        text += QStringLiteral("nenhum exemplar em aberto.");
    } else {
        text += countText(out, QStringLiteral("1 exemplar em aberto"),
                          QStringLiteral("%1 exemplares em aberto"));
        text += late == 0 ? QStringLiteral(", nenhum em atraso.")
                          : QStringLiteral(", %1 em atraso.").arg(late);
    }
    lblPessoa->setText(text);
    return name;
}

void TPendenciasPessoa::DBEdit1Exit() {
    ClientDataSet& loan = DMEmprestimo->cdsEmprestimo;
    // Outside an edit or insert the loan is only being looked at, so leaving the box must neither
    // change it nor raise a warning.
    const bool editing = loan.state() == DataSetState::Edit || loan.state() == DataSetState::Insert;
    if (!editing || DMEmprestimo->cdsEmprestimoIDPESSOA->isNull()) {
        return;
    }
    const Variant name = mostrarPessoa();
    if (name.isNull()) {
        // The name goes first, so the loan does not show the previous person's name beside an
        // unknown key.
        DMEmprestimo->cdsEmprestimoPESSOA->clear();
        ui::messageBox(QStringLiteral("Não há pessoa com o código %1 !")
                           .arg(DMEmprestimo->cdsEmprestimoIDPESSOA->asInteger()),
                       QStringLiteral("Aviso !"), ui::MessageIcon::Warning, ui::MessageButtons::Ok);
        // The cast gives null when there is no key box or it is gone. Selecting the text lets the
        // next key typed replace the wrong one.
        if (auto* box = qobject_cast<QLineEdit*>(personKey_.data())) {
            box->setFocus(Qt::OtherFocusReason);
            box->selectAll();
        }
        return;
    }
    // Written only when it differs, so passing through the box with the same person leaves the
    // field alone.
    if (DMEmprestimo->cdsEmprestimoPESSOA->asString() != name.toString()) {
        DMEmprestimo->cdsEmprestimoPESSOA->setAsString(name.toString());
    }
}

} // namespace folio::client
