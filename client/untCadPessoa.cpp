#include "client/untCadPessoa.h"

#include "client/BorrowerCard.h"
#include "client/DeskPrint.h"
#include "client/DeskSettings.h"
#include "client/FormLayout.h"
#include "client/untDMPrincipal.h"
#include "client/untPinLeitor.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/MessageBox.h"
#include "platform/variant/Error.h"

#include <QPrinter>

namespace folio::client {

TfrmCadPessoa* frmCadPessoa = nullptr;

TfrmCadPessoa::TfrmCadPessoa(const DeskModules& modules, QWidget* owner)
    : TfrmHeranca(owner), DMPrincipal(modules.principal) {
    setWindowTitle(QStringLiteral("Cadastro de Pessoas"));
    DBGrid1->setColumns({{QStringLiteral("IDPESSOA"), QStringLiteral("Código"), -1},
                         {QStringLiteral("PESSOA"), QStringLiteral("Pessoa"), 300}});

    // Room below the address for the group "Avisos".
    constexpr int AvisosHeight = 84;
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
    grpAvisos->setGeometry(14, 168, 440, 76);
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
    cmbParametros->setCurrentIndex(0);
}

bool TfrmCadPessoa::pessoaSalva(const QString& para) {
    clientdataset::ClientDataSet& pessoa = DMPrincipal->cdsPessoa;
    // A new person has no key of its own until saved.
    if (!pessoa.active() || pessoa.isEmpty() || pessoa.changeCount() > 0 ||
        (editing(&pessoa) && pessoa.modified()) ||
        DMPrincipal->cdsPessoaIDPESSOA->asInteger() <= 0) {
        ui::messageBox(QStringLiteral("Abra uma pessoa já salva para %1 !").arg(para),
                       QStringLiteral("Aviso !"), ui::MessageIcon::Warning, ui::MessageButtons::Ok);
        return false;
    }
    return true;
}

void TfrmCadPessoa::spbPinClick() {
    if (!pessoaSalva(QStringLiteral("definir o seu PIN"))) {
        return;
    }
    const qint32 key = DMPrincipal->cdsPessoaIDPESSOA->asInteger();
    const QString who = QStringLiteral("%1 (%2)")
                            .arg(key, 6, 10, QLatin1Char('0'))
                            .arg(DMPrincipal->cdsPessoaPESSOA->asString());
    TfrmPinLeitor caixa(who, this);
    if (caixa.exec() != QDialog::Accepted) {
        return;
    }
    const bool remover = caixa.pin().isEmpty();
    try {
        DMPrincipal->cdsPinLeitor.dataRequest(
            Variant(VariantList{Variant(key), Variant(caixa.pin())}));
    } catch (const Error& error) {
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
    if (!pessoaSalva(QStringLiteral("imprimir o seu cartão"))) {
        return;
    }
    const BorrowerCard card{deskSettings::libraryName(),
                            DMPrincipal->cdsPessoaIDPESSOA->asInteger(),
                            DMPrincipal->cdsPessoaPESSOA->asString()};
    deskPrint::print(this, QStringLiteral("Cartão"), BorrowerCard::paper(),
                     [&](QPrinter& printer) { card.paint(printer); });
}

} // namespace folio::client
