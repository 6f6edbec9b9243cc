/*
 * Shows and renews what a borrower has out through one shared dataset, cdsPendentes, which is
 * closed, given the person's key by dataRequest and opened again for each refresh. Showing the
 * page, leaving the key box and finishing a renewal all lead to mostrarPessoa(), which rebuilds
 * the labels and emits the situation. The two buttons copy the chosen keys into a list before
 * calling renovar(), because its closing refresh replaces the rows they came from.
 */
#include "client/PendenciasPessoa.h"

#include "client/untDMEmprestimo.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/MessageBox.h"
#include "schema/Contract.h"
#include "schema/KeyFormat.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace folio::client {

using clientdataset::ClientDataSet;
using clientdataset::DataSetState;

namespace {

// Only a count of 1 takes the singular text, which is used as it stands and so must carry its own
// number; zero takes the plural with "0" in it.
QString countText(int count, const QString& one, const QString& many) {
    return count == 1 ? one : many.arg(count);
}

} // namespace

TPendenciasPessoa::TPendenciasPessoa(TDMEmprestimo& dm, ui::DBEdit* personKey)
    : DMEmprestimo(&dm), personKey_(personKey) {
    dsrPendentes = new ui::DataSource(this);
    lblPessoa = new QLabel(this);
    dbPendencias = new ui::DBGrid(this);
    // Editing is taken out of the default options, so the grid only shows the lines; they change
    // through the renewal buttons.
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
    lblSituacao = new QLabel(this);
    btnRenovar = new QPushButton(QStringLiteral("Renovar"), this);
    btnRenovarTodos = new QPushButton(QStringLiteral("Renovar todos"), this);
    for (QPushButton* button : {btnRenovar, btnRenovarTodos}) {
        // In a dialog a push button is by default one that Enter may press; turned off, Enter in
        // another field cannot start a renewal.
        button->setAutoDefault(false);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(lblPessoa);
    layout->addWidget(dbPendencias);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblSituacao, 1);
    bottom->addWidget(btnRenovar);
    bottom->addWidget(btnRenovarTodos);
    layout->addLayout(bottom);
    ui::onClick(btnRenovar, [this] { btnRenovarClick(); });
    ui::onClick(btnRenovarTodos, [this] { btnRenovarTodosClick(); });
    dsrPendentes->setDataSet(&DMEmprestimo->cdsPendentes);
    // The page also works without a key box; it then refreshes only when shown or after a renewal.
    if (personKey_) {
        personKey_->installEventFilter(this);
    }
}

TPendenciasPessoa::~TPendenciasPessoa() {
    // The dataset belongs to the loan module, which outlives the page, so the borrower's rows
    // would stay open in it otherwise.
    DMEmprestimo->cdsPendentes.close();
}

// Only observes: the event always goes on to the base class, so the key box still handles its own
// loss of focus. The filter runs before the box does, which is why the check is queued and not
// called at once. With this page as its context, the queued call is dropped if the page is
// destroyed first.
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

// Starts by emptying the list, the situation and the form's copy of it, so that no early return
// leaves the previous borrower's data on the screen. Callers can tell the three outcomes apart by
// the Variant returned.
Variant TPendenciasPessoa::mostrarPessoa() {
    ClientDataSet& loan = DMEmprestimo->cdsEmprestimo;
    ClientDataSet& pendentes = DMEmprestimo->cdsPendentes;
    pendentes.close();
    lblSituacao->clear();
    emit situacaoMostrada(QString());
    // The order of the tests matters: the person field is read only when the loan is open.
    if (!loan.active() || DMEmprestimo->cdsEmprestimoIDPESSOA->isNull()) {
        lblPessoa->setText(QStringLiteral("Nenhuma pessoa escolhida."));
        return {};
    }
    const qint32 key = DMEmprestimo->cdsEmprestimoIDPESSOA->asInteger();
    // The request has to come before open(): it hands over the key whose lines are wanted and
    // brings back the person's name in the same call.
    const Variant name = pendentes.dataRequest(schema::makeKeyRequest(key));
    pendentes.open();
    if (name.isBlank()) {
        lblPessoa->setText(
            QStringLiteral("Não há pessoa com o código %1.").arg(schema::keyText(key)));
        return Variant::null();
    }
    int late = 0;
    for (int row = 0; row < pendentes.recordCount(); ++row) {
        // A line with zero days is out but not late.
        if (pendentes.valueInRow(row, pendentes.fieldByName(QStringLiteral("DIAS_ATRASO")))
                .toInt() > 0) {
            ++late;
        }
    }
    const int out = pendentes.recordCount();
    // The lines of this loan not yet stored count against the limit too.
    QSet<qint32> stored;
    // The copies already listed as out, so that a line of this loan that is stored too is not
    // counted twice below.
    for (int row = 0; row < out; ++row) {
        stored.insert(
            pendentes.valueInRow(row, pendentes.fieldByName(QStringLiteral("IDLIVRO_ITEM")))
                .toInt());
    }
    int adding = 0;
    ClientDataSet& itens = DMEmprestimo->cdsEmprestimo_Item;
    if (itens.active()) {
        for (int row = 0; row < itens.recordCount(); ++row) {
            const bool open =
                itens.valueInRow(row, *DMEmprestimo->cdsEmprestimo_ItemDATA_DEVOLUCAO).isBlank();
            const qint32 copy =
                itens.valueInRow(row, *DMEmprestimo->cdsEmprestimo_ItemIDLIVRO_ITEM).toInt();
            // A loan line adds to the count when it has no return date and its copy is not among
            // the stored ones. With copies 10 and 11 out and open lines for 11 and 12, only 12
            // adds: out is 2, adding is 1, and a limit of 3 is reached.
            adding += open && !stored.contains(copy) ? 1 : 0;
        }
    }
    QString counts;
    if (out == 0) {
        counts = QStringLiteral("Nenhum exemplar em aberto.");
    } else {
        counts = countText(out, QStringLiteral("1 exemplar em aberto"),
                           QStringLiteral("%1 exemplares em aberto"));
        counts += late == 0 ? QStringLiteral(", nenhum em atraso.")
                            : QStringLiteral(", %1 em atraso.").arg(late);
    }
    if (adding > 0) {
        counts += QStringLiteral(" Mais %1 neste empréstimo.").arg(adding);
    }
    // With nothing out, counts begins with a capital, so the label has a wording of its own after
    // the colon. The signal below sends counts itself.
    const QString text = name.toString() + QStringLiteral(" : ") +
                         (out == 0 ? QStringLiteral("nenhum exemplar em aberto.") : counts);
    lblPessoa->setText(text);

    const RegrasDaBiblioteca rules = DMEmprestimo->LerRegras();
    QString situation;
    // Lateness is tested before the limit, so a borrower with both is told of the late copy. A
    // limit of zero or less means no limit. With a limit of 3, one copy out and one being added,
    // the text offers 3 - 1 - 1 = 1 more; the remainder is at least 1 there, since the branch
    // before took the rest. This only informs: nothing is refused here.
    if (rules.bloquearAtraso && late > 0) {
        situation = QStringLiteral("Não pode emprestar: tem exemplar em atraso.");
    } else if (rules.maxExemplares > 0 && out + adding >= rules.maxExemplares) {
        situation = QStringLiteral("Não pode emprestar mais: chegou ao limite de %1.")
                        .arg(countText(rules.maxExemplares, QStringLiteral("1 exemplar"),
                                       QStringLiteral("%1 exemplares")));
    } else if (rules.maxExemplares > 0) {
        situation =
            QStringLiteral("Pode emprestar mais %1.")
                .arg(countText(rules.maxExemplares - out - adding, QStringLiteral("1 exemplar"),
                               QStringLiteral("%1 exemplares")));
    } else {
        situation = QStringLiteral("Pode emprestar.");
    }
    lblSituacao->setText(situation);
    // The form shows the name in a box of its own.
    emit situacaoMostrada(counts + QLatin1Char(' ') + situation);
    return name;
}

// Takes the copies' keys and not rows, so the list stays valid when cdsPendentes is reopened. An
// empty list is a normal call from either button and ends in the warning.
void TPendenciasPessoa::renovar(const QList<qint32>& copies) {
    if (copies.isEmpty() || DMEmprestimo->cdsEmprestimoIDPESSOA->isNull()) {
        ui::messageBox(QStringLiteral("Não há exemplar em aberto para renovar !"),
                       QStringLiteral("Aviso !"), ui::MessageIcon::Warning, ui::MessageButtons::Ok);
        return;
    }
    const qint32 person = DMEmprestimo->cdsEmprestimoIDPESSOA->asInteger();
    // A renewal a waiting reader's hold refuses may go past it, on purpose
    // (Enter answers "Não").
    const auto pastHold = [](const QString& reserva) {
        return ui::messageBox(reserva + QStringLiteral(". Renovar mesmo assim ?"),
                              QStringLiteral("Confirmação !"), ui::MessageIcon::Warning,
                              ui::MessageButtons::YesNoDefaultNo) == ui::MessageAnswer::Yes;
    };
    // Each copy in a save of its own: one that may not be renewed keeps none
    // of the others from it.
    int renewed = 0;
    QStringList refused;
    for (qint32 copy : copies) {
        // An empty list of reasons means that the copy was renewed. For copies 10, 11 and 12 with
        // 11 refused, renewed ends at 2 and refused holds one line that begins with the key of 11.
        const QStringList reasons = DMEmprestimo->RenovarItens(person, {copy}, pastHold);
        if (reasons.isEmpty()) {
            ++renewed;
        } else {
            refused << QStringLiteral("%1: %2")
                           .arg(schema::keyText(copy))
                           .arg(reasons.join(QLatin1Char(' ')));
        }
    }
    // Refreshed before any box opens, so that the list behind the message already shows the new
    // dates. It is done even when every copy was refused.
    mostrarPessoa();
    if (!refused.isEmpty()) {
        QStringList text;
        text << (renewed == 0 ? QStringLiteral("Não foi possível renovar ! ")
                              : countText(renewed,
                                          QStringLiteral("1 exemplar renovado; não foi "
                                                         "possível renovar os outros ! "),
                                          QStringLiteral("%1 exemplares renovados; não foi "
                                                         "possível renovar os outros ! ")));
        text << refused;
        ui::messageBox(text.join(QLatin1Char('\r')), QStringLiteral("Erro !"),
                       ui::MessageIcon::Error, ui::MessageButtons::Ok);
        return;
    }
    // Reached only when nothing was refused, so renewed equals the number of copies asked for and
    // is at least 1.
    ui::messageBox(countText(renewed, QStringLiteral("Exemplar renovado !"),
                             QStringLiteral("%1 exemplares renovados !")),
                   QStringLiteral("Confirmação !"), ui::MessageIcon::Information,
                   ui::MessageButtons::Ok);
}

// Uses the same dataset as the grid, so after this call the page lists the lines of person while
// its labels stay as they were; mostrarPessoa() brings both back to the loan's borrower.
QSet<qint32> TPendenciasPessoa::copiasEmAberto(qint32 person) {
    ClientDataSet& pendentes = DMEmprestimo->cdsPendentes;
    pendentes.close();
    pendentes.dataRequest(schema::makeKeyRequest(person));
    pendentes.open();
    QSet<qint32> copies;
    const clientdataset::Field& copy = pendentes.fieldByName(QStringLiteral("IDLIVRO_ITEM"));
    for (int row = 0; row < pendentes.recordCount(); ++row) {
        copies.insert(pendentes.valueInRow(row, copy).toInt());
    }
    return copies;
}

// The copy is that of the dataset's current record, the line chosen in the grid. With no line the
// list stays empty and renovar() gives the warning.
void TPendenciasPessoa::btnRenovarClick() {
    ClientDataSet& pendentes = DMEmprestimo->cdsPendentes;
    QList<qint32> copies;
    if (pendentes.active() && !pendentes.isEmpty()) {
        copies << pendentes.fieldByName(QStringLiteral("IDLIVRO_ITEM")).asInteger();
    }
    renovar(copies);
}

void TPendenciasPessoa::btnRenovarTodosClick() {
    ClientDataSet& pendentes = DMEmprestimo->cdsPendentes;
    QList<qint32> copies;
    if (pendentes.active()) {
        const clientdataset::Field& copy = pendentes.fieldByName(QStringLiteral("IDLIVRO_ITEM"));
        // All the keys are gathered before the first renewal, late lines included; which of them
        // may be renewed is decided copy by copy in renovar().
        for (int row = 0; row < pendentes.recordCount(); ++row) {
            copies << pendentes.valueInRow(row, copy).toInt();
        }
    }
    renovar(copies);
}

// Runs from the event queue after the focus has moved, so it looks at the loan's state afresh. A
// loan that is only being viewed is left alone, as is one without a key.
void TPendenciasPessoa::DBEdit1Exit() {
    ClientDataSet& loan = DMEmprestimo->cdsEmprestimo;
    const bool editing = loan.state() == DataSetState::Edit || loan.state() == DataSetState::Insert;
    if (!editing || DMEmprestimo->cdsEmprestimoIDPESSOA->isNull()) {
        return;
    }
    const Variant name = mostrarPessoa();
    // The loan is open and has a key at this point, so a null answer can only mean that no person
    // has it.
    if (name.isNull()) {
        // The name of an earlier borrower must not stay in the loan beside a key that belongs to
        // nobody.
        DMEmprestimo->cdsEmprestimoPESSOA->clear();
        ui::messageBox(QStringLiteral("Não há pessoa com o código %1 !")
                           .arg(DMEmprestimo->cdsEmprestimoIDPESSOA->asInteger()),
                       QStringLiteral("Aviso !"), ui::MessageIcon::Warning, ui::MessageButtons::Ok);
        // The box may have been destroyed by now; the pointer is then null, the cast gives null
        // and the focus is left alone. Selecting the text lets the next key typed replace the
        // wrong one.
        if (auto* box = qobject_cast<QLineEdit*>(personKey_.data())) {
            box->setFocus(Qt::OtherFocusReason);
            box->selectAll();
        }
        return;
    }
    // Written only when it differs, so that leaving the box with the same borrower does not touch
    // the record being edited.
    if (DMEmprestimo->cdsEmprestimoPESSOA->asString() != name.toString()) {
        DMEmprestimo->cdsEmprestimoPESSOA->setAsString(name.toString());
    }
}

} // namespace folio::client
