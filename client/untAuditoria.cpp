/*
 * Fetches and shows one day's audit trail. The boxes are packed into a schema::AuditRequest and
 * handed to cdsAuditoria, and the rows reach the grid because dsrAuditoria points at that dataset.
 * The dataset belongs to the loan module, not to the form, so the form closes it on opening and
 * again on destruction. No rows are asked for until btnPesquisarClick runs, and that happens only
 * after chave has accepted the key box.
 */
#include "client/untAuditoria.h"

#include "client/FormLayout.h"
#include "client/untAvisos.h"
#include "client/untDMEmprestimo.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/MessageBox.h"
#include "schema/Contract.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <limits>

namespace folio::client {

TfrmAuditoria* frmAuditoria = nullptr;

const QList<ui::GridColumn>& TfrmAuditoria::columns() {
    static const QList<ui::GridColumn> shown = {
        {QStringLiteral("MOMENTO"), QStringLiteral("Momento"), 120},
        {QStringLiteral("USUARIO"), QStringLiteral("Usuário"), 140},
        {QStringLiteral("PAPEL"), QStringLiteral("Papel"), 60},
        {QStringLiteral("ACAO"), QStringLiteral("Ação"), 85},
        {QStringLiteral("TABELA"), QStringLiteral("Tabela"), 125},
        {QStringLiteral("CHAVE"), QStringLiteral("Chave"), 55},
        {QStringLiteral("DETALHE"), QStringLiteral("Detalhe"), 300},
    };
    return shown;
}

// A count above AuditMost is the sign that the day was cut short; exactly AuditMost rows still
// reads as the full number. Zero and one have wordings of their own.
QString TfrmAuditoria::countText(int count) {
    if (count > schema::AuditMost) {
        return QStringLiteral("Mais de %1 ações: aparecem só as primeiras; escolha um usuário, "
                              "uma tabela ou uma chave para ver as demais")
            .arg(schema::AuditMost);
    }
    if (count == 0) {
        return QStringLiteral("Nenhuma ação registrada");
    }
    return count == 1 ? QStringLiteral("1 ação registrada")
                      : QStringLiteral("%1 ações registradas").arg(count);
}

TfrmAuditoria::TfrmAuditoria(const DeskModules& modules, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint),
      DMEmprestimo(modules.emprestimo), modules_(modules) {
    setWindowTitle(QStringLiteral("Auditoria"));
    setFont(layout::deskFont());
    resize(920, 460);
    dsrAuditoria = new ui::DataSource(this);

    edtDia = new QDateEdit(QDate::currentDate(), this);
    edtDia->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    edtDia->setCalendarPopup(true);
    edtUsuario = new QLineEdit(this);
    edtUsuario->setMaxLength(schema::AuditUserMost);
    cmbTabela = new QComboBox(this);
    // The empty first entry is the one selected at opening; its empty text goes into the request
    // as "every table".
    cmbTabela->addItem(QString());
    cmbTabela->addItems(schema::auditedTables());
    edtChave = new QLineEdit(this);
    // The largest qint32, 2147483647, has ten digits. Eleven characters always fit the 64-bit
    // parse in chave, so 99999999999 is refused by the range check there.
    edtChave->setMaxLength(11);
    btnPesquisar = layout::button(this, QStringLiteral("Pesquisar"));

    auto* boxes = new QGridLayout;
    const QList<QPair<QString, QWidget*>> fields = {
        {QStringLiteral("Dia : "), edtDia},
        {QStringLiteral("Usuário : "), edtUsuario},
        {QStringLiteral("Tabela : "), cmbTabela},
        {QStringLiteral("Chave : "), edtChave},
    };
    // Captions take the even columns and boxes the odd ones: four pairs fill 0 to 7, the button
    // takes 8, and the empty column 9 gets the stretch, which keeps the row packed to the left.
    int column = 0;
    for (const auto& [caption, box] : fields) {
        boxes->addWidget(new QLabel(caption, this), 0, column++);
        boxes->addWidget(box, 0, column++);
    }
    boxes->addWidget(btnPesquisar, 0, column++);
    boxes->setColumnStretch(column, 1);

    dbAuditoria = new ui::DBGrid(this);
    dbAuditoria->setOptions(ui::DefaultGridOptions & ~ui::GridOptions(ui::GridOption::Editing) &
                            ~ui::GridOptions(ui::GridOption::CancelOnExit));
    dbAuditoria->setColumns(columns());
    dbAuditoria->setDataSource(dsrAuditoria);
    lblTotal = new QLabel(this);
    btnAvisos = layout::button(this, QStringLiteral("Avisos do dia"));
    btnSair = layout::button(this, QStringLiteral("Sair"));

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblTotal, 1);
    bottom->addWidget(btnAvisos);
    bottom->addWidget(btnSair);
    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(8, 8, 8, 8);
    whole->addLayout(boxes);
    whole->addWidget(dbAuditoria);
    whole->addLayout(bottom);

    ui::onClick(btnPesquisar, [this] { btnPesquisarClick(); });
    // The date is set before btnRegistroClick, which reads it to ask for the ledger, so the window
    // opens already filled with the day shown here.
    ui::onClick(btnAvisos, [this] {
        TfrmAvisos form(modules_, this);
        form.edtDia->setDate(edtDia->date());
        form.btnRegistroClick();
        form.exec();
    });
    ui::onClick(btnSair, [this] { reject(); });
    // Below the main window's buttons, which stay in sight.
    layout::centreOnMainWindow(*this);

    // Closed before the grid is attached, so that rows from an earlier opening never show under
    // the new form's boxes.
    DMEmprestimo->cdsAuditoria.close();
    dsrAuditoria->setDataSet(&DMEmprestimo->cdsAuditoria);
}

TfrmAuditoria::~TfrmAuditoria() {
    DMEmprestimo->cdsAuditoria.close();
}

// An empty box gives nullopt with wrong false, "57" gives 57, and "-1" or "12a" gives nullopt with
// wrong true. The caller has to test wrong, since nullopt alone does not tell "no key" from "bad
// key".
std::optional<qint32> TfrmAuditoria::chave(bool& wrong) {
    wrong = false;
    const QString text = edtChave->text().trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    bool whole = false;
    const qint64 key = text.toLongLong(&whole);
    if (whole && key >= 0 && key <= std::numeric_limits<qint32>::max()) {
        return qint32(key);
    }
    wrong = true;
    ui::messageBox(QStringLiteral("\"Chave\" deve ser um número inteiro de 0 a %1 !")
                       .arg(std::numeric_limits<qint32>::max()),
                   QStringLiteral("Aviso !"), ui::MessageIcon::Warning, ui::MessageButtons::Ok);
    edtChave->setFocus();
    edtChave->selectAll();
    return std::nullopt;
}

// A refused key returns before the dataset is touched, so the rows of the previous search stay on
// screen.
bool TfrmAuditoria::btnPesquisarClick() {
    bool wrong = false;
    const std::optional<qint32> key = chave(wrong);
    if (wrong) {
        return false;
    }
    schema::AuditRequest request;
    request.day = edtDia->date();
    request.user = edtUsuario->text().trimmed();
    request.table = cmbTabela->currentText();
    // Passed on as an optional because 0 is a valid key and must stay distinct from no key.
    request.key = key;

    clientdataset::ClientDataSet& trail = DMEmprestimo->cdsAuditoria;
    // Emptied before the fetch, so that a failed one leaves no count of the earlier rows.
    lblTotal->clear();
    trail.close();
    trail.dataRequest(schema::makeAuditRequest(request));
    trail.open();
    trail.first();
    lblTotal->setText(countText(trail.recordCount()));
    return true;
}

} // namespace folio::client
