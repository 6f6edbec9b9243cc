#include "client/untDevolucao.h"

#include "client/DeskReservas.h"
#include "client/FormLayout.h"
#include "client/Receipts.h"
#include "client/untDMEmprestimo.h"
#include "platform/clientdataset/DisplayFormat.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/MessageBox.h"
#include "schema/Contract.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>

namespace folio::client {

using clientdataset::ClientDataSet;
using ui::MessageButtons;
using ui::MessageIcon;

TfrmDevolucao* frmDevolucao = nullptr;

namespace {

QString copyKey(qint32 copy) {
    return QStringLiteral("%1").arg(copy, 3, 10, QLatin1Char('0'));
}

QPushButton* button(QWidget* form, const QString& caption, int left, int top) {
    auto* shown = new QPushButton(caption, form);
    // Enter in the boxes is the form's own: it clicks no button.
    shown->setAutoDefault(false);
    shown->setGeometry(left, top, 90, 25);
    return shown;
}

// Days from expected to returned, when positive.
int daysLate(const QDate& expected, const QDate& returned) {
    return expected.isValid() && returned.isValid() ? std::max<qint64>(0, expected.daysTo(returned))
                                                    : 0;
}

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
    setFixedSize(618, 420);
    // Below the main window's buttons, which stay in sight.
    layout::centreOnMainWindow(*this);
    dsrDevolucao = new ui::DataSource(this);

    lblExemplarCodigo = layout::label(this, QStringLiteral("Código do Exemplar : "), 12, 12);
    edtExemplar = new QLineEdit(this);
    edtExemplar->setGeometry(12, 30, 121, 21);
    edtExemplar->installEventFilter(this);
    lblDica = layout::label(this, QStringLiteral("Digite ou leia o código e tecle Enter"), 141, 34);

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
        texts << layout::dbText(this, dsrDevolucao, field, 130, top, 470);
        top += 20;
    }
    Label1 = labels[0], Label2 = labels[1], Label3 = labels[2];
    Label4 = labels[3], Label5 = labels[4], Label6 = labels[5];
    DBText1 = texts[0], DBText2 = texts[1], DBText3 = texts[2];
    DBText4 = texts[3], DBText5 = texts[4], DBText6 = texts[5];
    Label7 = layout::label(this, QStringLiteral("Atraso : "), 12, top);
    lblAtraso = layout::label(this, QString(), 130, top);
    lblAtraso->setFixedWidth(200);

    Label8 = layout::label(this, QStringLiteral("Data de Devolução : "), 12, 210);
    edtDataDevolucao = new QDateEdit(QDate::currentDate(), this);
    // Dates as the desk shows them: the workstation's short form.
    edtDataDevolucao->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    edtDataDevolucao->setCalendarPopup(true);
    edtDataDevolucao->setGeometry(130, 206, 110, 21);
    edtDataDevolucao->installEventFilter(this);
    btnDevolver = button(this, QStringLiteral("Devolver"), 250, 204);
    btnRenovar = button(this, QStringLiteral("Renovar"), 343, 204);
    btnRenovar->setFixedWidth(74); // between "Devolver" and "Comprovante"
    btnSair = button(this, QStringLiteral("Sair"), 516, 204);
    btnComprovante = button(this, QStringLiteral("Comprovante"), 420, 204);

    lblDevolvidos = layout::label(this, QStringLiteral("Devolvidos : "), 12, 240);
    grdDevolvidos = new QTableWidget(0, 6, this);
    grdDevolvidos->setGeometry(12, 256, 594, 152);
    grdDevolvidos->setHorizontalHeaderLabels(
        {QStringLiteral("Exemplar"), QStringLiteral("Livro"), QStringLiteral("Pessoa"),
         QStringLiteral("Data Prevista"), QStringLiteral("Devolução"), QStringLiteral("Atraso")});
    grdDevolvidos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdDevolvidos->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdDevolvidos->verticalHeader()->setVisible(false);
    grdDevolvidos->setFocusPolicy(Qt::NoFocus);
    for (auto [column, width] : {std::pair{0, 60}, {1, 170}, {2, 130}, {3, 80}, {4, 80}}) {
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
    connect(edtDataDevolucao, &QDateEdit::dateChanged, this, [this] { showDaysLate(); });

    dsrDevolucao->setDataSet(&DMEmprestimo->cdsDevolucao);
    DMEmprestimo->cdsDevolucao.close();
    btnDevolver->setEnabled(false);
    btnRenovar->setEnabled(false);
    edtExemplar->setFocus();
}

TfrmDevolucao::~TfrmDevolucao() {
    DMEmprestimo->cdsDevolucao.close();
}

bool TfrmDevolucao::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == edtExemplar) {
                ui::handled([this] { edtExemplarEnter(); });
                return true;
            }
            if (watched == edtDataDevolucao) {
                ui::handled([this] { btnDevolverClick(); });
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmDevolucao::warn(const QString& text) {
    limpar();
    ui::messageBox(text, QStringLiteral("Aviso !"), MessageIcon::Warning, MessageButtons::Ok);
    edtExemplar->setFocus();
    edtExemplar->selectAll();
}

void TfrmDevolucao::limpar() {
    shownCopy_.reset();
    DMEmprestimo->cdsDevolucao.close();
    lblAtraso->clear();
    btnDevolver->setEnabled(false);
    btnRenovar->setEnabled(false);
    edtExemplar->setFocus();
    edtExemplar->selectAll();
}

void TfrmDevolucao::edtExemplarEnter() {
    const QString text = edtExemplar->text().trimmed();
    bool number = false;
    const qint32 copy = text.toInt(&number);
    if (shownCopy_ && number && copy == *shownCopy_) {
        btnDevolverClick();
        return;
    }
    buscar();
}

void TfrmDevolucao::buscar() {
    const QString text = edtExemplar->text().trimmed();
    limpar();
    if (text.isEmpty()) {
        warn(QStringLiteral("Nada foi digitado !"));
        return;
    }
    bool digits = true;
    for (QChar c : text) {
        digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    }
    bool fits = false;
    const qint32 copy = text.toInt(&fits);
    if (!digits || !fits) {
        warn(QStringLiteral("\"%1\" não é um código de exemplar !").arg(text));
        return;
    }
    ClientDataSet& devolucao = DMEmprestimo->cdsDevolucao;
    const Variant title = devolucao.dataRequest(schema::makeKeyRequest(copy));
    devolucao.open();
    if (title.isBlank()) {
        warn(QStringLiteral("Não há exemplar com o código %1 !").arg(copyKey(copy)));
        return;
    }
    if (devolucao.isEmpty()) {
        warn(QStringLiteral("O exemplar %1 (%2) não está emprestado !")
                 .arg(copyKey(copy), title.toString()));
        return;
    }
    shownCopy_ = copy;
    edtDataDevolucao->setDate(QDate::currentDate());
    showDaysLate();
    btnDevolver->setEnabled(true);
    btnRenovar->setEnabled(true);
    edtExemplar->setFocus();
    edtExemplar->selectAll();
}

void TfrmDevolucao::showDaysLate() {
    if (!shownCopy_) {
        lblAtraso->clear();
        return;
    }
    const QDate expected =
        DMEmprestimo->cdsDevolucao.fieldByName(QStringLiteral("DATA_PREVISTA")).asDate();
    lblAtraso->setText(daysText(daysLate(expected, edtDataDevolucao->date())));
}

void TfrmDevolucao::btnDevolverClick() {
    if (!shownCopy_) {
        limpar();
        return;
    }
    ClientDataSet& devolucao = DMEmprestimo->cdsDevolucao;
    const QDate day = edtDataDevolucao->date();
    const QDate lent = devolucao.fieldByName(QStringLiteral("DATA_EMPRESTIMO")).asDate();
    if (day < lent) {
        ui::messageBox(
            QStringLiteral("A data de devolução não pode ser anterior à data do empréstimo (%1) !")
                .arg(clientdataset::formatDate(lent)),
            QStringLiteral("Aviso !"), MessageIcon::Warning, MessageButtons::Ok);
        edtDataDevolucao->setFocus();
        return;
    }
    const QStringList row = {
        devolucao.fieldByName(QStringLiteral("IDLIVRO_ITEM")).displayText(),
        devolucao.fieldByName(QStringLiteral("LIVRO")).asString(),
        devolucao.fieldByName(QStringLiteral("PESSOA")).asString(),
        clientdataset::formatDate(devolucao.fieldByName(QStringLiteral("DATA_PREVISTA")).asDate()),
        clientdataset::formatDate(day),
        daysText(daysLate(devolucao.fieldByName(QStringLiteral("DATA_PREVISTA")).asDate(), day)),
    };
    QStringList refused;
    try {
        refused = DMEmprestimo->DevolverItem(
            devolucao.fieldByName(QStringLiteral("IDEMPRESTIMO")).asInteger(),
            devolucao.fieldByName(QStringLiteral("IDEMPRESTIMO_ITEM")).asInteger(), day);
    } catch (...) {
        // The line is looked up again for the next try.
        limpar();
        throw;
    }
    if (!refused.isEmpty()) {
        // The reasons follow the fixed first line, one a line, as in the
        // maintenance forms.
        refused.prepend(QStringLiteral("Problemas ao salvar ! "));
        ui::messageBox(refused.join(QLatin1Char('\r')), QStringLiteral("Erro !"),
                       MessageIcon::Error, MessageButtons::Ok);
        edtExemplar->setFocus();
        return;
    }
    grdDevolvidos->insertRow(0);
    for (int column = 0; column < row.size(); ++column) {
        grdDevolvidos->setItem(0, column, new QTableWidgetItem(row[column]));
    }
    limpar();
    edtExemplar->clear();
    // A copy a reader waits for is not shelved: the box names them, the slip goes with it.
    reservas::avisarSeparados(this, DMEmprestimo->UltimosSeparados);
    edtExemplar->setFocus();
}

void TfrmDevolucao::btnComprovanteClick() {
    if (grdDevolvidos->rowCount() == 0) {
        warn(QStringLiteral("Nenhum exemplar foi devolvido nesta visita !"));
        return;
    }
    // The list shows the newest first; the slip, the order they came back in.
    QList<QStringList> returns;
    for (int row = grdDevolvidos->rowCount() - 1; row >= 0; --row) {
        QStringList line;
        for (int column = 0; column < grdDevolvidos->columnCount(); ++column) {
            const QTableWidgetItem* item = grdDevolvidos->item(row, column);
            line.append(item ? item->text() : QString());
        }
        returns.append(line);
    }
    receipts::print(this, receipts::ofReturns(returns));
    edtExemplar->setFocus();
}

void TfrmDevolucao::btnRenovarClick() {
    if (!shownCopy_) {
        limpar();
        return;
    }
    const qint32 copy = *shownCopy_;
    const qint32 person =
        DMEmprestimo->cdsDevolucao.fieldByName(QStringLiteral("IDPESSOA")).asInteger();
    QStringList refused = DMEmprestimo->RenovarItens(person, {copy}, [](const QString& reserva) {
        return ui::messageBox(reserva + QStringLiteral(". Renovar mesmo assim ?"),
                              QStringLiteral("Confirmação !"), MessageIcon::Warning,
                              MessageButtons::YesNo) == ui::MessageAnswer::Yes;
    });
    if (!refused.isEmpty()) {
        refused.prepend(QStringLiteral("Não foi possível renovar ! "));
        ui::messageBox(refused.join(QLatin1Char('\r')), QStringLiteral("Erro !"),
                       MessageIcon::Error, MessageButtons::Ok);
        edtExemplar->setFocus();
        return;
    }
    // The line again, with the expected date the server gave it.
    buscar();
    const QDate until =
        DMEmprestimo->cdsDevolucao.fieldByName(QStringLiteral("DATA_PREVISTA")).asDate();
    ui::messageBox(QStringLiteral("Exemplar %1 renovado: devolver até %2 !")
                       .arg(copyKey(copy), clientdataset::formatDate(until)),
                   QStringLiteral("Confirmação !"), MessageIcon::Information, MessageButtons::Ok);
}

void TfrmDevolucao::btnSairClick() {
    reject();
}

} // namespace folio::client
