/*
 * Returns and renews lent copies at the desk, one key at a time. buscar is the shared first step:
 * it reads the key box, opens the copy's loan line in cdsDevolucao and gives back the copy's key,
 * or says why there is none. btnDevolverClick and btnRenovarClick then pass that line to
 * DMEmprestimo and report the outcome through addRow. The grid and rows_ are kept in step, row for
 * row, so that undoing a return and printing a slip can find its loan, line and borrower by grid
 * position. cdsDevolucao belongs to the data module, so the form closes it both on opening and on
 * leaving.
 */
#include "client/untDevolucao.h"

#include "client/DeskReservas.h"
#include "client/FormLayout.h"
#include "client/Receipts.h"
#include "client/ScanCode.h"
#include "client/untDMEmprestimo.h"
#include "platform/clientdataset/DisplayFormat.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/MessageBox.h"
#include "schema/Contract.h"
#include "schema/KeyFormat.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>

namespace folio::client {

using clientdataset::ClientDataSet;
using ui::MessageButtons;
using ui::MessageIcon;

// Neither the constructor nor the destructor sets this pointer: its value is up to the code that
// opens the form.
TfrmDevolucao* frmDevolucao = nullptr;

namespace {

// One text form of a copy's key for messages, rows and the key box. btnRenovarClick writes it back
// into the box, so readScan must be able to read it again as a copy.
QString copyKey(qint32 copy) {
    return schema::keyText(copy);
}

QPushButton* button(QWidget* form, const QString& caption, int left, int top, int width = 90) {
    auto* shown = new QPushButton(caption, form);
    // Enter in the boxes is the form's own: it clicks no button.
    shown->setAutoDefault(false);
    shown->setGeometry(left, top, width, 25);
    return shown;
}

// Days from expected to returned, when positive.
int daysLate(const QDate& expected, const QDate& returned) {
    // Expected on the 10th and returned on the 13th gives 3; returned on the 8th gives -2, raised
    // to 0. A missing date on either side also counts as 0, which daysText shows as "no prazo".
    return expected.isValid() && returned.isValid() ? std::max<qint64>(0, expected.daysTo(returned))
                                                    : 0;
}

// 0 gives "no prazo", 1 gives "1 dia" and 3 gives "3 dias". Negative numbers do not reach it,
// since daysLate stops at 0.
QString daysText(int days) {
    if (days == 0) {
        return QStringLiteral("no prazo");
    }
    return days == 1 ? QStringLiteral("1 dia") : QStringLiteral("%1 dias").arg(days);
}

} // namespace

TfrmDevolucao::TfrmDevolucao(const DeskModules& modules, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      DMEmprestimo(modules.emprestimo) {
    setWindowTitle(QStringLiteral("Devolução"));
    setFont(layout::deskFont());
    // Every position below is absolute, so the size is fixed to match: the grid is 716 wide with
    // 12 on each side (740), and ends at 282 + 166 = 448 with 12 below it (460).
    setFixedSize(740, 460);
    // Below the main window's buttons, which stay in sight.
    layout::centreOnMainWindow(*this);
    dsrDevolucao = new ui::DataSource(this);

    lblExemplarCodigo = layout::label(this, QStringLiteral("Código do Exemplar : "), 12, 12);
    edtExemplar = new QLineEdit(this);
    edtExemplar->setGeometry(12, 30, 121, 21);
    edtExemplar->installEventFilter(this);
    lblDica = layout::label(
        this, QStringLiteral("Leia ou digite o código e tecle Enter: cada código é uma devolução"),
        141, 34);

    // The order matters: the pairs become Label1 to Label6 and DBText1 to DBText6 by position
    // after the loop. A field added or moved here needs the assignments below changed as well.
    const QList<QPair<QString, QString>> shown = {
        {QStringLiteral("Exemplar : "), QStringLiteral("IDLIVRO_ITEM")},
        {QStringLiteral("Livro : "), QStringLiteral("LIVRO")},
        {QStringLiteral("Pessoa : "), QStringLiteral("PESSOA")},
        {QStringLiteral("Empréstimo : "), QStringLiteral("IDEMPRESTIMO")},
        {QStringLiteral("Data do Empréstimo : "), QStringLiteral("DATA_EMPRESTIMO")},
        {QStringLiteral("Data Prevista : "), QStringLiteral("DATA_PREVISTA")},
    };
    QList<QLabel*> labels;
    QList<ui::DBText*> texts;
    int top = 64;
    for (const auto& [caption, field] : shown) {
        labels << layout::label(this, caption, 12, top);
        texts << layout::dbText(this, dsrDevolucao, field, 130, top, 590);
        top += 20;
    }
    Label1 = labels[0], Label2 = labels[1], Label3 = labels[2];
    Label4 = labels[3], Label5 = labels[4], Label6 = labels[5];
    DBText1 = texts[0], DBText2 = texts[1], DBText3 = texts[2];
    DBText4 = texts[3], DBText5 = texts[4], DBText6 = texts[5];
    // After six lines of 20 from 64, top is 184, so the lateness stands directly under the loan's
    // fields and above the date box at 206. A seventh field would push it onto that box.
    Label7 = layout::label(this, QStringLiteral("Atraso : "), 12, top);
    lblAtraso = layout::label(this, QString(), 130, top);
    lblAtraso->setFixedWidth(200);

    Label8 = layout::label(this, QStringLiteral("Data de Devolução : "), 12, 210);
    edtDataDevolucao = new QDateEdit(QDate::currentDate(), this);
    // Dates as the desk shows them: the workstation's short form.
    edtDataDevolucao->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    edtDataDevolucao->setCalendarPopup(true);
    edtDataDevolucao->setGeometry(130, 206, 110, 21);
    // The same filter serves both boxes; eventFilter tells them apart by the watched object.
    edtDataDevolucao->installEventFilter(this);
    btnDevolver = button(this, QStringLiteral("Devolver"), 250, 204);
    btnRenovar = button(this, QStringLiteral("Renovar"), 346, 204);
    btnComprovante = button(this, QStringLiteral("Comprovante"), 442, 204);
    btnSair = button(this, QStringLiteral("Sair"), 638, 204);

    lblResultado = layout::label(this, QString(), 12, 236);
    lblResultado->setFixedWidth(716);
    lblDevolvidos = layout::label(this, QStringLiteral("Lidos nesta visita : "), 12, 262);
    btnDesfazer = button(this, QStringLiteral("Desfazer"), 638, 254, 90);
    grdDevolvidos = new QTableWidget(0, Columns, this);
    grdDevolvidos->setGeometry(12, 282, 716, 166);
    grdDevolvidos->setHorizontalHeaderLabels(
        {QStringLiteral("Exemplar"), QStringLiteral("Livro"), QStringLiteral("Pessoa"),
         QStringLiteral("Data Prevista"), QStringLiteral("Devolução"), QStringLiteral("Atraso"),
         QStringLiteral("Situação")});
    grdDevolvidos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdDevolvidos->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdDevolvidos->setSelectionMode(QAbstractItemView::SingleSelection);
    grdDevolvidos->verticalHeader()->setVisible(false);
    grdDevolvidos->verticalHeader()->setDefaultSectionSize(18);
    // A click chooses a row; the keyboard stays in the key box.
    grdDevolvidos->setFocusPolicy(Qt::NoFocus);
    // Situacao gets no width of its own: the six columns take 558 of the 716, and the stretched
    // last section takes what is left for the outcome text.
    for (auto [column, width] : {std::pair{Exemplar, 60},
                                 {Livro, 170},
                                 {Pessoa, 120},
                                 {Prevista, 76},
                                 {Devolucao, 76},
                                 {Atraso, 56}}) {
        grdDevolvidos->setColumnWidth(column, width);
    }
    grdDevolvidos->horizontalHeader()->setStretchLastSection(true);

    setTabOrder(edtExemplar, edtDataDevolucao);
    setTabOrder(edtDataDevolucao, btnDevolver);
    setTabOrder(btnDevolver, btnSair);

    ui::onClick(btnDevolver, [this] { btnDevolverClick(); });
    ui::onClick(btnRenovar, [this] { btnRenovarClick(); });
    ui::onClick(btnSair, [this] { btnSairClick(); });
    ui::onClick(btnComprovante, [this] { btnComprovanteClick(); });
    ui::onClick(btnDesfazer, [this] { btnDesfazerClick(); });
    // A new date recalculates the lateness of the line already shown, without asking the server
    // again. It does not alter rows already in the list.
    connect(edtDataDevolucao, &QDateEdit::dateChanged, this, [this] { showDaysLate(); });

    // The dataset may still hold a line from earlier use, so it is closed before the form is
    // shown; the fields then start blank, in agreement with the empty shownCopy_.
    dsrDevolucao->setDataSet(&DMEmprestimo->cdsDevolucao);
    DMEmprestimo->cdsDevolucao.close();
    edtExemplar->setFocus();
}

// The dataset outlives the form, so without this the last copy's line would stay open in the data
// module.
TfrmDevolucao::~TfrmDevolucao() {
    DMEmprestimo->cdsDevolucao.close();
}

// Enter is consumed here by returning true, so that QDialog does not handle it as well. Other
// keys, and Enter in other widgets, take the normal path.
bool TfrmDevolucao::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == edtExemplar) {
                ui::handled([this] { edtExemplarEnter(); });
                return true;
            }
            if (watched == edtDataDevolucao) {
                // The date chosen, the next key goes into the key box.
                proximo();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Runs at the end of each return or renewal, whatever the outcome, through the Next guards. It
// must come after the box's text was last needed, since it empties it.
void TfrmDevolucao::proximo() {
    edtExemplar->clear();
    edtExemplar->setFocus();
}

// Expects cells in the order of Column; a missing cell becomes an empty item, so that every column
// has an item and later calls to item() do not give null.
void TfrmDevolucao::addRow(const QStringList& cells, const Row& row, bool refused) {
    grdDevolvidos->insertRow(0);
    for (int column = 0; column < Columns; ++column) {
        auto* item = new QTableWidgetItem(cells.value(column));
        // Titles and reasons are often wider than their column; the tooltip gives the whole text.
        item->setToolTip(cells.value(column));
        if (refused) {
            item->setForeground(QColor(0xB0, 0, 0));
        }
        grdDevolvidos->setItem(0, column, item);
    }
    // Must go with insertRow(0) above: rows_[n] describes grid row n. Sorting the grid, or adding
    // to only one of the two, would make btnDesfazerClick undo another copy's return.
    rows_.prepend(row);
    // Inserting at the top moves a chosen row down with its selection. Clearing it means
    // "Comprovante" goes by the last return again, and "Desfazer" needs a fresh choice after each
    // scan.
    grdDevolvidos->clearSelection();
    grdDevolvidos->scrollToTop();
    // A refusal's reason stands by itself, while a success is prefixed with the copy and title.
    // The three values go in with one arg call, so a title containing "%1" or "%3" is not filled
    // in by mistake.
    lblResultado->setText(
        refused ? cells.value(Situacao)
                : QStringLiteral("Exemplar %1 (%2): %3")
                      .arg(cells.value(Exemplar), cells.value(Livro), cells.value(Situacao)));
    contar();
    QPalette palette = lblResultado->palette();
    palette.setColor(QPalette::WindowText, refused ? QColor(0xB0, 0, 0) : QColor(0, 0x60, 0));
    lblResultado->setPalette(palette);
    if (refused) {
        QApplication::beep();
    }
}

// Counts from rows_ each time instead of keeping a total, so an undone return drops out by its
// flag alone. Five rows with one refusal and one undone return show 5 read and 3 returned.
void TfrmDevolucao::contar() {
    int returns = 0;
    for (const Row& each : rows_) {
        returns += each.returned ? 1 : 0;
    }
    lblDevolvidos->setText(
        QStringLiteral("Lidos nesta visita : %1 (devolvidos : %2)").arg(rows_.size()).arg(returns));
    // The label is in no layout, so it has to be widened by hand when the text grows.
    lblDevolvidos->adjustSize();
}

// For refusals with no loan line to show: it also clears the line above the list, so the fields do
// not go on showing another copy. Refusals that know more of the copy, such as its title or
// borrower, build their own cells and call addRow.
void TfrmDevolucao::refuse(const QString& text, const QString& why) {
    shownCopy_.reset();
    DMEmprestimo->cdsDevolucao.close();
    lblAtraso->clear();
    QStringList cells(Columns);
    cells[Exemplar] = text;
    cells[Situacao] = why;
    addRow(cells, Row{}, true);
}

// Leaves one of two states: shownCopy_ set with cdsDevolucao open on a line, or shownCopy_ empty
// with the dataset closed. An exception from the server passes to the caller, whose catch calls
// refuse to reach the second state.
std::optional<qint32> TfrmDevolucao::buscar() {
    const ScanRead read = readScan(edtExemplar->text());
    // The old line goes before the new key is judged, so an empty box, a card or a bad key cannot
    // leave the previous copy's loan in sight.
    shownCopy_.reset();
    DMEmprestimo->cdsDevolucao.close();
    lblAtraso->clear();
    switch (read.kind) {
    case ScanRead::Kind::Nothing:
        // An empty box adds no row, since nothing was scanned that could be lost; it only shows
        // the message and beeps.
        lblResultado->setText(QStringLiteral("Nada foi digitado !"));
        QApplication::beep();
        return std::nullopt;
    case ScanRead::Kind::Card:
        refuse(read.text, cardInCopyBox());
        return std::nullopt;
    case ScanRead::Kind::Bad:
        refuse(read.text, QStringLiteral("\"%1\" não é um código de exemplar !").arg(read.text));
        return std::nullopt;
    case ScanRead::Kind::Copy:
        break;
    }
    const qint32 copy = read.key;
    ClientDataSet& devolucao = DMEmprestimo->cdsDevolucao;
    // The request comes before open because its key decides which line is fetched. The answer is
    // the copy's title, which tells two cases apart: a blank title means there is no such copy,
    // and a title with an empty dataset means the copy exists but is not on loan.
    const Variant title = devolucao.dataRequest(schema::makeKeyRequest(copy));
    devolucao.open();
    if (title.isBlank()) {
        refuse(copyKey(copy),
               QStringLiteral("Não há exemplar com o código %1 !").arg(copyKey(copy)));
        return std::nullopt;
    }
    if (devolucao.isEmpty()) {
        // Built here rather than through refuse, so that the row can also carry the title.
        QStringList cells(Columns);
        cells[Exemplar] = copyKey(copy);
        cells[Livro] = title.toString();
        cells[Situacao] = QStringLiteral("O exemplar %1 (%2) não está emprestado !")
                              .arg(copyKey(copy), title.toString());
        devolucao.close();
        addRow(cells, Row{}, true);
        return std::nullopt;
    }
    // Set only once a line is open, because showDaysLate takes it as leave to read the dataset's
    // fields.
    shownCopy_ = copy;
    showDaysLate();
    return copy;
}

// Needs cdsDevolucao open on a line. An invalid day leaves Devolucao and Atraso blank, as
// btnRenovarClick wants; Situacao is left for the caller to fill.
QStringList TfrmDevolucao::shownCells(const QDate& day) const {
    const ClientDataSet& devolucao = DMEmprestimo->cdsDevolucao;
    const QDate expected = devolucao.fieldByName(QStringLiteral("DATA_PREVISTA")).asDate();
    QStringList cells(Columns);
    cells[Exemplar] = devolucao.fieldByName(QStringLiteral("IDLIVRO_ITEM")).displayText();
    cells[Livro] = devolucao.fieldByName(QStringLiteral("LIVRO")).asString();
    cells[Pessoa] = devolucao.fieldByName(QStringLiteral("PESSOA")).asString();
    cells[Prevista] = clientdataset::formatDate(expected);
    if (day.isValid()) {
        cells[Devolucao] = clientdataset::formatDate(day);
        cells[Atraso] = daysText(daysLate(expected, day));
    }
    return cells;
}

void TfrmDevolucao::showDaysLate() {
    // The date box can change while no line is open; there is then no expected date to read.
    if (!shownCopy_) {
        lblAtraso->clear();
        return;
    }
    const QDate expected =
        DMEmprestimo->cdsDevolucao.fieldByName(QStringLiteral("DATA_PREVISTA")).asDate();
    lblAtraso->setText(daysText(daysLate(expected, edtDataDevolucao->date())));
}

void TfrmDevolucao::edtExemplarEnter() {
    btnDevolverClick();
}

void TfrmDevolucao::btnDevolverClick() {
    // Whatever happens, the box is ready for the next copy.
    struct Next {
        TfrmDevolucao* form;
        // Runs on every way out, early returns included, and only after the body is done. The
        // catch below can therefore still read the scanned text from the box.
        ~Next() { form->proximo(); }
    } next{this};
    std::optional<qint32> copy;
    try {
        copy = buscar();
    } catch (...) {
        // Nothing is known of the loan yet, so the row holds just the text as typed and the
        // reason.
        refuse(edtExemplar->text().trimmed(), ui::exceptionMessage(std::current_exception()));
        return;
    }
    if (!copy) {
        return;
    }
    ClientDataSet& devolucao = DMEmprestimo->cdsDevolucao;
    const QDate day = edtDataDevolucao->date();
    QStringList cells = shownCells(day);
    // The keys and the day are copied now, because the next scan replaces the line in
    // cdsDevolucao, while undoing this return later needs these same values.
    Row row;
    row.loan = devolucao.fieldByName(QStringLiteral("IDEMPRESTIMO")).asInteger();
    row.line = devolucao.fieldByName(QStringLiteral("IDEMPRESTIMO_ITEM")).asInteger();
    row.person = devolucao.fieldByName(QStringLiteral("IDPESSOA")).asInteger();
    row.day = day;
    QStringList refused;
    try {
        refused = DMEmprestimo->DevolverItem(row.loan, row.line, day);
    } catch (...) {
        // A failed call is treated like a refusal by the server, so both end as one red row and
        // neither stops the scanning with an error box.
        refused << ui::exceptionMessage(std::current_exception());
    }
    if (!refused.isEmpty()) {
        // shownCells filled these as if the return had gone through; as it did not, the row must
        // show no return date or lateness. The empty Row keeps it out of undoing, slips and the
        // count of returns.
        cells[Devolucao].clear();
        cells[Atraso].clear();
        cells[Situacao] = QStringLiteral("Não devolvido: ") + refused.join(QLatin1Char(' '));
        addRow(cells, Row{}, true);
        return;
    }
    row.returned = true;
    // UltimosSeparados is read after DevolverItem, so that it speaks of this return. The row is
    // added before the reservation notice, so the return is already listed when that appears.
    cells[Situacao] = DMEmprestimo->UltimosSeparados.isEmpty()
                          ? QStringLiteral("Devolvido")
                          : QStringLiteral("Devolvido; separado para uma reserva");
    addRow(cells, row, false);
    // A copy a reader waits for is not shelved: the box names them, the slip goes with it.
    reservas::avisarSeparados(this, DMEmprestimo->UltimosSeparados);
}

int TfrmDevolucao::chosenRow() const {
    const QList<QTableWidgetItem*> chosen = grdDevolvidos->selectedItems();
    return chosen.isEmpty() ? -1 : chosen.first()->row();
}

void TfrmDevolucao::btnDesfazerClick() {
    const int chosen = chosenRow();
    // The index is tested first, as -1 must not reach rows_. The flag then turns away refused,
    // renewed and already undone rows, none of which holds a return to undo.
    if (chosen < 0 || !rows_[chosen].returned) {
        ui::messageBox(QStringLiteral("Escolha na lista a devolução a desfazer !"),
                       QStringLiteral("Aviso !"), MessageIcon::Warning, MessageButtons::Ok);
        edtExemplar->setFocus();
        return;
    }
    // Row keeps only the keys of the loan, so the copy and title for the question come from the
    // grid.
    const QString copy = grdDevolvidos->item(chosen, Exemplar)->text();
    const QString title = grdDevolvidos->item(chosen, Livro)->text();
    if (ui::messageBox(QStringLiteral("Desfazer a devolução do exemplar %1 (%2) ? O exemplar "
                                      "volta a constar como emprestado.")
                           .arg(copy, title),
                       QStringLiteral("Confirmação !"), MessageIcon::Warning,
                       MessageButtons::YesNoDefaultNo) != ui::MessageAnswer::Yes) {
        edtExemplar->setFocus();
        return;
    }
    Row& row = rows_[chosen];
    const QStringList refused = DMEmprestimo->DesfazerDevolucao(row.loan, row.line, row.day);
    edtExemplar->setFocus();
    // On a refusal the flag stays true: the row still counts as a return, and the undoing can be
    // tried again.
    if (!refused.isEmpty()) {
        ui::messageBox(QStringLiteral("Não foi possível desfazer a devolução ! \r") +
                           refused.join(QLatin1Char('\r')),
                       QStringLiteral("Erro !"), MessageIcon::Error, MessageButtons::Ok);
        return;
    }
    // From here the row no longer counts, cannot be undone twice and is left out of slips. It
    // stays in the list, so the history of the visit remains complete.
    row.returned = false;
    contar();
    grdDevolvidos->item(chosen, Situacao)->setText(QStringLiteral("Devolução desfeita"));
    grdDevolvidos->item(chosen, Situacao)->setToolTip(QStringLiteral("Devolução desfeita"));
    lblResultado->setText(
        QStringLiteral("Devolução do exemplar %1 desfeita: está emprestado de novo.").arg(copy));
}

void TfrmDevolucao::btnComprovanteClick() {
    // The borrower of the row chosen, or of the last return.
    int from = chosenRow();
    // A chosen row that is not a standing return is passed over, and the search starts from the
    // top. With a refusal in row 0 and returns in rows 1 and 2, it stops at 1, the latest return.
    if (from < 0 || !rows_[from].returned) {
        from = -1;
        for (int row = 0; row < rows_.size() && from < 0; ++row) {
            from = rows_[row].returned ? row : -1;
        }
    }
    if (from < 0) {
        ui::messageBox(QStringLiteral("Nenhum exemplar foi devolvido nesta visita !"),
                       QStringLiteral("Aviso !"), MessageIcon::Warning, MessageButtons::Ok);
        edtExemplar->setFocus();
        return;
    }
    const qint32 person = rows_[from].person;
    // The list shows the newest first; the slip, the order they came back in.
    QList<QStringList> returns;
    // Takes in all of this borrower's standing returns in the list, not just the row found, going
    // from the bottom (oldest) up.
    for (int row = grdDevolvidos->rowCount() - 1; row >= 0; --row) {
        if (!rows_[row].returned || rows_[row].person != person) {
            continue;
        }
        QStringList line;
        // Stops before Situacao, so each slip line has six cells, from Exemplar to Atraso.
        for (int column = 0; column < Situacao; ++column) {
            line.append(grdDevolvidos->item(row, column)->text());
        }
        returns.append(line);
    }
    Receipt receipt = receipts::ofReturns(returns);
    receipts::addCatalogue(receipt, *DMEmprestimo);
    receipts::print(this, receipt);
    edtExemplar->setFocus();
}

// Shares buscar and the Next guard with btnDevolverClick, but records an empty Row: a renewal
// counts as read, not as returned, and can be neither undone nor put on a slip.
void TfrmDevolucao::btnRenovarClick() {
    struct Next {
        TfrmDevolucao* form;
        ~Next() { form->proximo(); }
    } next{this};
    std::optional<qint32> copy;
    try {
        copy = buscar();
    } catch (...) {
        refuse(edtExemplar->text().trimmed(), ui::exceptionMessage(std::current_exception()));
        return;
    }
    if (!copy) {
        return;
    }
    // An invalid date, since nothing is coming back: the return and lateness cells stay blank.
    QStringList cells = shownCells(QDate());
    // Read before the renewal, while the line found by buscar is still open; the second buscar
    // below closes it.
    const qint32 person =
        DMEmprestimo->cdsDevolucao.fieldByName(QStringLiteral("IDPESSOA")).asInteger();
    QStringList refused;
    try {
        // A renewal a waiting reader's hold refuses may go past it, on
        // purpose (Enter answers "Não").
        refused = DMEmprestimo->RenovarItens(person, {*copy}, [](const QString& reserva) {
            return ui::messageBox(reserva + QStringLiteral(". Renovar mesmo assim ?"),
                                  QStringLiteral("Confirmação !"), MessageIcon::Warning,
                                  MessageButtons::YesNoDefaultNo) == ui::MessageAnswer::Yes;
        });
    } catch (...) {
        refused << ui::exceptionMessage(std::current_exception());
    }
    if (!refused.isEmpty()) {
        cells[Situacao] = QStringLiteral("Não renovado: ") + refused.join(QLatin1Char(' '));
        addRow(cells, Row{}, true);
        return;
    }
    // The line again, with the expected date the server gave it.
    edtExemplar->setText(copyKey(*copy));
    // Reopens the line so that the fields above and the new row both show the new expected date.
    // The other cells keep what was read before the renewal.
    buscar();
    const QDate until =
        DMEmprestimo->cdsDevolucao.fieldByName(QStringLiteral("DATA_PREVISTA")).asDate();
    cells[Prevista] = clientdataset::formatDate(until);
    cells[Situacao] = QStringLiteral("Exemplar %1 renovado: devolver até %2")
                          .arg(copyKey(*copy), clientdataset::formatDate(until));
    addRow(cells, Row{}, false);
}

void TfrmDevolucao::btnSairClick() {
    reject();
}

} // namespace folio::client
