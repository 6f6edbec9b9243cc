/*
 * Shows the active holds in a grid and sends the desk's changes to them through the reservas
 * functions. Rows are copies of cdsReservas, which is open only while atualizar() reads it; the
 * hold's key, kept as data on the cells, links a row to its hold. Placing a hold goes from the two
 * key boxes through btnReservarClick(), while the buttons under the grid go through escolhida()
 * and mudar(). Both paths end in atualizar(), so the grid follows what the server stored and not
 * what was asked.
 */
#include "client/untReservas.h"

#include "client/DeskReservas.h"
#include "client/FormLayout.h"
#include "client/untDMEmprestimo.h"
#include "platform/clientdataset/DisplayFormat.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/MessageBox.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>

namespace folio::client {

using ui::MessageButtons;
using ui::MessageIcon;

TfrmReservas* frmReservas = nullptr;

namespace {

// Auto-default is turned off because a push button in a QDialog has it on by default, and Enter
// would then press a button by itself. Here Enter belongs to the two key boxes, handled in
// eventFilter().
QPushButton* button(QWidget* form, const QString& caption, int left, int top, int width) {
    auto* shown = new QPushButton(caption, form);
    shown->setAutoDefault(false);
    shown->setGeometry(left, top, width, 25);
    return shown;
}

// Pads with zeros on the left: key 42 with 6 digits gives 000042. A key longer than that is shown
// whole, not cut.
QString keyText(qint32 key, int digits) {
    return QStringLiteral("%1").arg(key, digits, 10, QLatin1Char('0'));
}

// A key typed or read from a card: digits only, a positive number.
qint32 keyOf(const QString& typed) {
    const QString text = typed.trimmed();
    bool number = !text.isEmpty();
    // Each character is checked because toInt() alone would also take a sign, as in +5. Leading
    // zeros are fine, so 000123 gives 123. Empty text, other characters and a number too large for
    // 32 bits, such as 2147483648, all give 0, which callers treat as no key.
    for (QChar c : text) {
        number = number && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    }
    const qint32 key = number ? text.toInt(&number) : 0;
    return number ? key : 0;
}

} // namespace

TfrmReservas::TfrmReservas(const DeskModules& modules, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      DMEmprestimo(modules.emprestimo) {
    setWindowTitle(QStringLiteral("Reservas"));
    setFont(layout::deskFont());
    setFixedSize(720, 440);
    layout::centreOnMainWindow(*this);

    lblPessoa = layout::label(this, QStringLiteral("Pessoa (cartão) : "), 12, 12);
    edtPessoa = new QLineEdit(this);
    edtPessoa->setGeometry(12, 30, 110, 21);
    edtPessoa->installEventFilter(this);
    lblLivro = layout::label(this, QStringLiteral("Código do Livro : "), 132, 12);
    edtLivro = new QLineEdit(this);
    edtLivro->setGeometry(132, 30, 110, 21);
    edtLivro->installEventFilter(this);
    btnReservar = button(this, QStringLiteral("Reservar"), 252, 28, 90);

    grdReservas = new QTableWidget(0, 8, this);
    grdReservas->setGeometry(12, 64, 696, 300);
    grdReservas->setHorizontalHeaderLabels({QStringLiteral("Reserva"), QStringLiteral("Livro"),
                                            QStringLiteral("Fila"), QStringLiteral("Pessoa"),
                                            QStringLiteral("Telefone"), QStringLiteral("Situação"),
                                            QStringLiteral("Exemplar"), QStringLiteral("Dias")});
    grdReservas->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdReservas->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdReservas->setSelectionMode(QAbstractItemView::SingleSelection);
    grdReservas->verticalHeader()->setVisible(false);
    // The eighth column, the days, gets no width here: it stretches over what the other seven
    // leave.
    for (auto [column, width] :
         {std::pair{0, 60}, {1, 170}, {2, 40}, {3, 130}, {4, 90}, {5, 110}, {6, 60}}) {
        grdReservas->setColumnWidth(column, width);
    }
    grdReservas->horizontalHeader()->setStretchLastSection(true);

    btnCancelar = button(this, QStringLiteral("Cancelar reserva"), 12, 374, 110);
    btnDescer = button(this, QStringLiteral("Descer na fila"), 128, 374, 100);
    lblSuspender = layout::label(this, QStringLiteral("Suspender até : "), 240, 379);
    edtSuspensaAte = new QDateEdit(QDate::currentDate().addDays(7), this);
    edtSuspensaAte->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    edtSuspensaAte->setCalendarPopup(true);
    edtSuspensaAte->setGeometry(340, 376, 100, 21);
    btnSuspender = button(this, QStringLiteral("Suspender"), 446, 374, 80);
    btnRetomar = button(this, QStringLiteral("Retomar"), 532, 374, 70);
    btnSair = button(this, QStringLiteral("Sair"), 618, 404, 90);

    ui::onClick(btnReservar, [this] { btnReservarClick(); });
    ui::onClick(btnCancelar, [this] { btnCancelarClick(); });
    ui::onClick(btnDescer, [this] { btnDescerClick(); });
    ui::onClick(btnSuspender, [this] { btnSuspenderClick(); });
    ui::onClick(btnRetomar, [this] { btnRetomarClick(); });
    ui::onClick(btnSair, [this] { reject(); });
    // The first filling goes through ui::handled, as the constructor is not run from one of the
    // ui::onClick handlers.
    ui::handled([this] { atualizar(); });
    edtPessoa->setFocus();
}

// Returning true ends the key press here, so the dialog does not also act on Enter. Both the main
// Enter key and the keypad's are taken; any other key goes on to QDialog.
bool TfrmReservas::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // A card read into "Pessoa" moves on to the book; Enter there places the hold.
            if (watched == edtPessoa) {
                edtLivro->setFocus(Qt::TabFocusReason);
                edtLivro->selectAll();
                return true;
            }
            if (watched == edtLivro) {
                ui::handled([this] { btnReservarClick(); });
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmReservas::atualizar() {
    // The chosen key is taken before the rows are dropped, since the row number may belong to
    // another hold after the reading. It is 0 when no row is current.
    const qint32 chosen = [this] {
        const int row = grdReservas->currentRow();
        const QTableWidgetItem* item = row >= 0 ? grdReservas->item(row, 0) : nullptr;
        return item ? item->data(Qt::UserRole).toInt() : 0;
    }();
    clientdataset::ClientDataSet& list = DMEmprestimo->cdsReservas;
    list.close();
    // The request is set while the dataset is closed, so that the open() after it fetches the
    // active holds afresh.
    list.dataRequest(schema::makeListaReservas({schema::ListaReservas::Ativas, 0}));
    list.open();
    grdReservas->setRowCount(0);
    for (list.first(); !list.eof(); list.next()) {
        auto text = [&](const char* field) {
            return list.fieldByName(QLatin1String(field)).asString();
        };
        const qint32 key = list.fieldByName(QStringLiteral("IDRESERVA")).asInteger();
        const bool aside = text("SITUACAO").trimmed() == QLatin1String("S");
        const clientdataset::Field& suspended = list.fieldByName(QStringLiteral("SUSPENSA_ATE"));
        QString state = aside ? QStringLiteral("Separado") : QStringLiteral("Na fila");
        // The last day counts as suspended: a hold suspended until the 10th still shows so on the
        // 10th and is back to waiting in the queue on the 11th. A copy set aside takes precedence
        // over a suspension date, and a null date means no suspension.
        if (!aside && !suspended.isNull() && suspended.asDate() >= QDate::currentDate()) {
            state = QStringLiteral("Suspensa até %1")
                        .arg(clientdataset::formatDate(suspended.asDate()));
        }
        // The order must match the header labels, and escolhida() reads columns 0, 1 and 3 by
        // number. Copy and days are left blank unless a copy is set aside.
        const QStringList cells = {
            keyText(key, 6),
            text("LIVRO"),
            QString::number(list.fieldByName(QStringLiteral("POSICAO")).asInteger()),
            text("PESSOA"),
            text("TELEFONE").trimmed(),
            state,
            aside ? keyText(list.fieldByName(QStringLiteral("IDLIVRO_ITEM")).asInteger(), 6)
                  : QString(),
            aside ? QString::number(list.fieldByName(QStringLiteral("DIAS_RESTANTES")).asInteger())
                  : QString(),
        };
        const int row = grdReservas->rowCount();
        grdReservas->insertRow(row);
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            // The key is stored as a number beside the text, so nothing has to parse the padded
            // form back. It is read from column 0.
            item->setData(Qt::UserRole, key);
            grdReservas->setItem(row, column, item);
        }
        if (key == chosen) {
            grdReservas->selectRow(row);
        }
    }
    list.close();
}

// Warns by itself when no row is current, so callers just stop on 0. When about is given, it
// receives the hold's number, reader and book from the cells, worded to fit into a question.
qint32 TfrmReservas::escolhida(QString* about) {
    const int row = grdReservas->currentRow();
    const QTableWidgetItem* item = row >= 0 ? grdReservas->item(row, 0) : nullptr;
    if (!item) {
        ui::messageBox(QStringLiteral("Escolha uma reserva na lista !"), QStringLiteral("Aviso !"),
                       MessageIcon::Warning, MessageButtons::Ok);
        return 0;
    }
    if (about) {
        *about = QStringLiteral("a reserva %1 de %2 (%3)")
                     .arg(grdReservas->item(row, 0)->text(), grdReservas->item(row, 3)->text(),
                          grdReservas->item(row, 1)->text());
    }
    return item->data(Qt::UserRole).toInt();
}

void TfrmReservas::btnReservarClick() {
    const qint32 person = keyOf(edtPessoa->text());
    const qint32 book = keyOf(edtLivro->text());
    if (person == 0 || book == 0) {
        ui::messageBox(person == 0 ? QStringLiteral("Leia o cartão ou digite o código da pessoa !")
                                   : QStringLiteral("Digite o código do livro !"),
                       QStringLiteral("Aviso !"), MessageIcon::Warning, MessageButtons::Ok);
        (person == 0 ? edtPessoa : edtLivro)->setFocus();
        return;
    }
    // A result of 0 leaves both keys in their boxes, so they can be corrected or tried again.
    // Otherwise the boxes are emptied and the focus returns to the reader, ready for the next
    // card.
    if (reservas::colocar(this, *DMEmprestimo, book, person) != 0) {
        edtPessoa->clear();
        edtLivro->clear();
        edtPessoa->setFocus();
    }
    atualizar();
}

// Carries out one action on the chosen hold. The action comes as an int and is cast back to
// schema::AcaoReserva, so callers must pass one of its values. A null until means no date.
void TfrmReservas::mudar(int acao, const QDate& until) {
    schema::PedidoReserva pedido;
    pedido.acao = schema::AcaoReserva(acao);
    pedido.reserva = escolhida();
    pedido.ate = until;
    if (pedido.reserva == 0) {
        return;
    }
    // On failure the list is read again before the error goes on to the caller, because the
    // refusal may come from a queue that has changed since it was shown.
    try {
        reservas::mudar(this, *DMEmprestimo, pedido);
    } catch (...) {
        atualizar();
        throw;
    }
    atualizar();
}

void TfrmReservas::btnCancelarClick() {
    QString about;
    // The row is looked up here for the question and again in mudar() for the request. Without a
    // row the warning appears once, as this returns before mudar() is reached.
    if (escolhida(&about) == 0 ||
        ui::messageBox(QStringLiteral("Cancelar %1 ?").arg(about), QStringLiteral("Confirmação !"),
                       MessageIcon::Information, MessageButtons::YesNo) != ui::MessageAnswer::Yes) {
        return;
    }
    mudar(int(schema::AcaoReserva::Cancelar));
}

void TfrmReservas::btnDescerClick() {
    mudar(int(schema::AcaoReserva::Descer));
}

void TfrmReservas::btnSuspenderClick() {
    mudar(int(schema::AcaoReserva::Suspender), edtSuspensaAte->date());
}

// Resuming is the suspend action with no date: the null date lifts the suspension.
void TfrmReservas::btnRetomarClick() {
    mudar(int(schema::AcaoReserva::Suspender));
}

} // namespace folio::client
