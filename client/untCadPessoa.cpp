/*
 * Shows and edits one borrower from the principal data module's cdsPessoa and runs the actions
 * that belong to that person: PIN, card, renewal, loan history, erasure and deletion. The
 * constructor builds the controls and ties them to the datasets. Actions that need a stored row
 * first go through pessoaSalva, which answers the key or 0. Renewal and erasure are done by the
 * server through Leitor, so reread then brings the changed row back into the form. Deletion asks
 * the server for the number of loans first, and goes on either to the base form or to anonimizar.
 */
#include "client/untCadPessoa.h"

#include "client/BorrowerCard.h"
#include "client/DeskPrint.h"
#include "client/DeskRole.h"
#include "client/DeskSettings.h"
#include "client/FormLayout.h"
#include "client/HistoricoEmprestimos.h"
#include "client/untDMPrincipal.h"
#include "client/untPinLeitor.h"
#include "platform/clientdataset/DisplayFormat.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/MessageBox.h"
#include "platform/variant/Error.h"

#include <QPrinter>

namespace folio::client {

TfrmCadPessoa* frmCadPessoa = nullptr;

TfrmCadPessoa::TfrmCadPessoa(const DeskModules& modules, QWidget* owner)
    : TfrmHeranca(owner), DMPrincipal(modules.principal), modules_(modules) {
    setWindowTitle(QStringLiteral("Cadastro de Pessoas"));
    DBGrid1->setColumns({{QStringLiteral("IDPESSOA"), QStringLiteral("Código"), -1},
                         {QStringLiteral("PESSOA"), QStringLiteral("Pessoa"), 300}});

    // Room below the address for the group "Avisos".
    constexpr int AvisosHeight = 84;
    // The client area is 316 + 84 = 400 high, and the page control takes what pnlTopo leaves of
    // it, so both lines must use the same total.
    setClientSize(618, 316 + AvisosHeight);
    pclPrincipal->setGeometry(0, pnlTopo->height(), 618, 316 + AvisosHeight - pnlTopo->height());
    QWidget* page = tbsCadastro;
    Label1 = layout::label(page, QStringLiteral("Código : "), 20, 8);
    DBText1 = layout::dbText(page, dsrCadastro, QStringLiteral("IDPESSOA"), 83, 8, 65);
    Label2 = layout::label(page, QStringLiteral("Pessoa : "), 20, 34);
    DBEdit1 = layout::dbEdit(page, dsrCadastro, QStringLiteral("PESSOA"), 83, 31, 296);
    Label3 = layout::label(page, QStringLiteral("Endereço : "), 20, 61);
    DBEdit2 = layout::dbEdit(page, dsrCadastro, QStringLiteral("ENDERECO"), 83, 58, 296);
    DBEdit2->setCaption(QStringLiteral("Endereço"));
    Label4 = layout::label(page, QStringLiteral("Bairro : "), 20, 88);
    DBEdit3 = layout::dbEdit(page, dsrCadastro, QStringLiteral("BAIRRO"), 83, 85, 296);
    Label5 = layout::label(page, QStringLiteral("Cidade : "), 20, 115);
    DBEdit4 = layout::dbEdit(page, dsrCadastro, QStringLiteral("CIDADE"), 83, 112, 296);
    Label6 = layout::label(page, QStringLiteral("Estado : "), 20, 142);
    DBEdit5 = layout::dbEdit(page, dsrCadastro, QStringLiteral("ESTADO"), 83, 139, 82);
    Label7 = layout::label(page, QStringLiteral("Telefone : "), 183, 142);
    DBEdit6 = layout::dbEdit(page, dsrCadastro, QStringLiteral("TELEFONE"), 246, 139, 133);
    grpAvisos = new QGroupBox(QStringLiteral("Avisos"), page);
    // The group ends at 168 + 76 = 244 on the page and the card's button starts at 250, so a
    // taller group must push that row down as well.
    grpAvisos->setGeometry(14, 168, 440, 76);
    // Controls placed in grpAvisos count from the group's corner, not the page's: the e-mail box
    // at 19 lies at 168 + 19 = 187 on the page.
    lblEmail = layout::label(grpAvisos, QStringLiteral("E-mail : "), 6, 22);
    edtEmail = layout::dbEdit(grpAvisos, dsrCadastro, QStringLiteral("EMAIL"), 69, 19, 296);
    edtEmail->setCaption(QStringLiteral("E-mail"));
    // An address is kept as typed, not in capitals as the other boxes.
    edtEmail->setUpperCase(false);
    lblAvisoPor = layout::label(grpAvisos, QStringLiteral("Por : "), 6, 49);
    edtAvisoPor = layout::dbEdit(grpAvisos, dsrCadastro, QStringLiteral("AVISO_POR"), 69, 46, 30);
    edtAvisoPor->setCaption(QStringLiteral("Avisos por"));
    layout::label(grpAvisos, QStringLiteral("E : e-mail (carta sem e-mail), C : carta, N : nenhum"),
                  106, 49);
    spbCartao = new QToolButton(page);
    spbCartao->setText(QStringLiteral("Cartão"));
    spbCartao->setFocusPolicy(Qt::NoFocus);
    spbCartao->setGeometry(390, 8, 61, 22);
    ui::onClick(spbCartao, [this] { spbCartaoClick(); });
    // The card's row below the group "Avisos".
    lblValidade = layout::label(page, QStringLiteral("Cartão válido até : "), 20, 253);
    DBTextValidade =
        layout::dbText(page, dsrCadastro, QStringLiteral("VALIDADE_CARTAO"), 130, 253, 90);
    // Without a focus policy, a click on one of these buttons does not take the focus from the box
    // being typed in.
    auto button = [page](const QString& caption, int left, int top, int width) {
        auto* shown = new QToolButton(page);
        shown->setText(caption);
        shown->setFocusPolicy(Qt::NoFocus);
        shown->setGeometry(left, top, width, 22);
        return shown;
    };
    spbRenovarCartao = button(QStringLiteral("Renovar Cartão"), 230, 250, 100);
    spbHistorico = button(QStringLiteral("Histórico"), 390, 62, 90);
    spbAnonimizar = button(QStringLiteral("Anonimizar"), 390, 90, 90);
    spbAnonimizar->setToolTip(QStringLiteral("Apaga para sempre os dados pessoais, a pedido da "
                                             "pessoa (LGPD); os empréstimos ficam nas contagens"));
    // Only ADMIN erases a reader's data (the server refuses anyone else).
    spbAnonimizar->setVisible(mesa::papel().isEmpty() || mesa::papel() == QLatin1String("ADMIN"));
    ui::onClick(spbRenovarCartao, [this] { spbRenovarCartaoClick(); });
    ui::onClick(spbHistorico, [this] { spbHistoricoClick(); });
    ui::onClick(spbAnonimizar, [this] { spbAnonimizarClick(); });
    // Drops whatever is already connected to the button's clicked signal, so that a click reaches
    // the base form's deletion only through the check for loans in spbExcluirClick.
    disconnect(spbExcluir, &QAbstractButton::clicked, nullptr, nullptr);
    ui::onClick(spbExcluir, [this] { spbExcluirClick(); });
    spbPin = new QToolButton(page);
    spbPin->setText(QStringLiteral("PIN"));
    spbPin->setToolTip(QStringLiteral("O PIN do leitor para o catálogo na web"));
    spbPin->setFocusPolicy(Qt::NoFocus);
    spbPin->setGeometry(390, 34, 61, 22);
    ui::onClick(spbPin, [this] { spbPinClick(); });

    dsrCadastro->setDataSet(&DMPrincipal->cdsPessoa);
    dsrPesquisa->setDataSet(&DMPrincipal->cdsPessoaPesquisa);
    OnShow = [this] { FormShow(); };
}

void TfrmCadPessoa::FormShow() {
    cmbParametros->addItem(QStringLiteral("1 - Código"));
    cmbParametros->addItem(QStringLiteral("2 - Pessoa"));
    cmbParametros->addItem(QStringLiteral("3 - Telefone"));
    cmbParametros->addItem(QStringLiteral("4 - E-mail"));
    cmbParametros->setCurrentIndex(0);
}

// The PIN travels in a request of its own through cdsPinLeitor, together with the person's key,
// and never passes through the fields of cdsPessoa. An empty PIN accepted in the dialog means that
// the PIN is to be removed.
void TfrmCadPessoa::spbPinClick() {
    if (!pessoaSalva(QStringLiteral("definir o seu PIN"))) {
        return;
    }
    const qint32 key = DMPrincipal->cdsPessoaIDPESSOA->asInteger();
    // The key is filled with zeros to six digits, so 42 shows as 000042; a key of more than six
    // digits is shown whole.
    const QString who = QStringLiteral("%1 (%2)")
                            .arg(key, 6, 10, QLatin1Char('0'))
                            .arg(DMPrincipal->cdsPessoaPESSOA->asString());
    TfrmPinLeitor caixa(who, this);
    if (caixa.exec() != QDialog::Accepted) {
        return;
    }
    // Worked out before the box is cleared, because the closing message must still tell a removal
    // from a new PIN.
    const bool remover = caixa.pin().isEmpty();
    try {
        DMPrincipal->cdsPinLeitor.dataRequest(
            Variant(VariantList{Variant(key), Variant(caixa.pin())}));
    } catch (const Error& error) {
        // After a failure too the box is cleared before the message appears, so the PIN does not
        // stay in it while the message is read.
        caixa.clear();
        ui::showException(error.message());
        return;
    }
    caixa.clear();
    ui::messageBox(
        remover ? QStringLiteral("O PIN do leitor %1 foi removido: ele não entra mais no "
                                 "catálogo na web.")
                      .arg(who)
                : QStringLiteral("O PIN do leitor %1 foi definido.").arg(who),
        QStringLiteral("Confirmação !"), ui::MessageIcon::Information, ui::MessageButtons::Ok);
}

void TfrmCadPessoa::spbCartaoClick() {
    // The card is printed from the fields shown, so the row must match what is stored: a new
    // person has no key yet to print, and a name still being changed could differ from the saved
    // one.
    if (!pessoaSalva(QStringLiteral("imprimir o seu cartão"))) {
        return;
    }
    const BorrowerCard card{deskSettings::libraryName(),
                            DMPrincipal->cdsPessoaIDPESSOA->asInteger(),
                            DMPrincipal->cdsPessoaPESSOA->asString()};
    // The lambda refers to the local card, so it may only be called before this method returns.
    deskPrint::print(this, QStringLiteral("Cartão"), BorrowerCard::paper(),
                     [&](QPrinter& printer) { card.paint(printer); });
}

// Called after the server has done its work, not before, since cancel discards anything typed. The
// edit state is noted first because cancel ends it, and it is restored only if the refresh still
// finds a row.
void TfrmCadPessoa::reread() {
    clientdataset::ClientDataSet& pessoa = DMPrincipal->cdsPessoa;
    const bool edited = editing(&pessoa);
    if (edited) {
        pessoa.cancel();
    }
    pessoa.refresh();
    if (edited && !pessoa.isEmpty()) {
        dsrCadastro->edit();
    }
}

// Refuses a dataset that is closed or empty, a row being inserted, changes posted but not yet
// applied, and an edit with something modified. An edit in which nothing was changed passes:
// person 42 merely opened for edit answers 42, but answers 0 once the row is modified. Since keys
// of 0 or less are refused too, 0 can stand for "none". The text in why completes the sentence of
// the warning, so it must begin with an infinitive.
qint32 TfrmCadPessoa::pessoaSalva(const QString& why) {
    clientdataset::ClientDataSet& pessoa = DMPrincipal->cdsPessoa;
    if (!pessoa.active() || pessoa.isEmpty() || pessoa.changeCount() > 0 ||
        pessoa.state() == clientdataset::DataSetState::Insert ||
        (editing(&pessoa) && pessoa.modified()) ||
        DMPrincipal->cdsPessoaIDPESSOA->asInteger() <= 0) {
        ui::messageBox(QStringLiteral("Abra uma pessoa já salva para %1 !").arg(why),
                       QStringLiteral("Aviso !"), ui::MessageIcon::Warning, ui::MessageButtons::Ok);
        return 0;
    }
    return DMPrincipal->cdsPessoaIDPESSOA->asInteger();
}

void TfrmCadPessoa::spbRenovarCartaoClick() {
    const qint32 person = pessoaSalva(QStringLiteral("renovar o seu cartão"));
    if (person <= 0) {
        return;
    }
    // An error thrown here leaves the method at once, so neither the reread nor the message can
    // suggest a renewal that did not happen.
    const schema::RespostaLeitor done =
        DMPrincipal->Leitor(schema::AcaoLeitor::RenovarCartao, person);
    // The validity on the form is read from the dataset, so a new date shows only once the row has
    // been fetched again.
    reread();
    ui::messageBox(done.feito + QStringLiteral(" !"), QStringLiteral("Aviso !"),
                   ui::MessageIcon::Information, ui::MessageButtons::Ok);
}

void TfrmCadPessoa::spbHistoricoClick() {
    const qint32 person = pessoaSalva(QStringLiteral("ver os seus empréstimos"));
    if (person <= 0) {
        return;
    }
    // The loans come from the emprestimo module, which is why the form keeps modules_ besides
    // DMPrincipal.
    TfrmHistorico form(*modules_.emprestimo, schema::HistoricoDe::Pessoa, person,
                       DMPrincipal->cdsPessoaPESSOA->asString(), this);
    form.exec();
}

// Reached from the "Anonimizar" button and from a refused deletion. The key comes from the caller
// but the name in the question comes from the current row, so the dataset must still stand on that
// same person.
bool TfrmCadPessoa::anonimizar(qint32 person) {
    const QString name = DMPrincipal->cdsPessoaPESSOA->asString();
    if (ui::messageBox(
            QStringLiteral("Apagar para sempre os dados pessoais de %1 (nome, endereço, "
                           "bairro, telefone e e-mail) ? Os empréstimos ficam no histórico, "
                           "sem o nome, e isto não pode ser desfeito.")
                .arg(name),
            QStringLiteral("Confirmação !"), ui::MessageIcon::Warning,
            ui::MessageButtons::YesNoDefaultNo) != ui::MessageAnswer::Yes) {
        return false;
    }
    schema::RespostaLeitor done;
    try {
        done = DMPrincipal->Leitor(schema::AcaoLeitor::Anonimizar, person);
    } catch (...) {
        // Any failure ends here with a message and false, and the row and the search results stay
        // as they were.
        ui::messageBox(QStringLiteral("Os dados não foram apagados ! \r") +
                           ui::exceptionMessage(std::current_exception()),
                       QStringLiteral("Erro !"), ui::MessageIcon::Error, ui::MessageButtons::Ok);
        return false;
    }
    reread();
    // The search results can still hold the name and telephone just erased, so they are closed as
    // well, and the next search has to fetch them anew.
    DMPrincipal->cdsPessoaPesquisa.close();
    ui::messageBox(done.feito + QStringLiteral(" !"), QStringLiteral("Aviso !"),
                   ui::MessageIcon::Information, ui::MessageButtons::Ok);
    return true;
}

void TfrmCadPessoa::spbAnonimizarClick() {
    const qint32 person = pessoaSalva(QStringLiteral("apagar os seus dados"));
    if (person > 0) {
        anonimizar(person);
    }
}

void TfrmCadPessoa::spbExcluirClick() {
    clientdataset::ClientDataSet& pessoa = DMPrincipal->cdsPessoa;
    const qint32 person = DMPrincipal->cdsPessoaIDPESSOA->asInteger();
    // With no stored row there is no history to ask about, so the base form deals with these cases
    // by itself.
    if (!pessoa.active() || pessoa.isEmpty() ||
        pessoa.state() == clientdataset::DataSetState::Insert || person <= 0) {
        TfrmHeranca::spbExcluirClick();
        return;
    }
    // The number of loans is asked of the server at each click, not taken from the row on the
    // form.
    const schema::RespostaLeitor leitor = DMPrincipal->Leitor(schema::AcaoLeitor::Ler, person);
    if (leitor.emprestimos == 0) {
        TfrmHeranca::spbExcluirClick();
        return;
    }
    // Left without a final mark because each use below adds its own ending.
    const QString why = QStringLiteral("%1 tem %2 empréstimo(s) no histórico e não pode ser "
                                       "excluída, para que o histórico não se perca")
                            .arg(DMPrincipal->cdsPessoaPESSOA->asString())
                            .arg(leitor.emprestimos);
    // The button's visibility, set from the role in the constructor, serves here as the test for
    // ADMIN. If the data were already erased, the message says so whatever the role.
    if (!spbAnonimizar->isVisible() || leitor.anonimizada.isValid()) {
        ui::messageBox(why + (leitor.anonimizada.isValid()
                                  ? QStringLiteral("; os seus dados já foram apagados !")
                                  : QStringLiteral("; só um usuário ADMIN pode anonimizá-la !")),
                       QStringLiteral("Aviso !"), ui::MessageIcon::Warning, ui::MessageButtons::Ok);
        return;
    }
    // A Yes here does not erase anything yet: anonimizar asks its own question, which also
    // defaults to No.
    if (ui::messageBox(why + QStringLiteral(". Deseja anonimizá-la em vez de excluir ?"),
                       QStringLiteral("Confirmação !"), ui::MessageIcon::Warning,
                       ui::MessageButtons::YesNoDefaultNo) == ui::MessageAnswer::Yes) {
        anonimizar(person);
    }
}

} // namespace folio::client
