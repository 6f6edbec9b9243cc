/*
 * Changes the state of one copy in a dialog. The constructor reads the present state from the
 * server, shows it and offers the other states; btnGravarClick sends the one chosen with its
 * reason. A refusal leaves the dialog open, while a change taken is kept in resposta_ before the
 * dialog closes as accepted, so resposta is meaningful only after that result.
 */
#include "client/EstadoExemplarForm.h"

#include "client/FormLayout.h"
#include "platform/clientdataset/DisplayFormat.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/MessageBox.h"

namespace folio::client {

QString estadoDescrito(const schema::RespostaEstado& estado) {
    QString text = schema::nomeDoEstado(estado.estado);
    // Date and reason are each left out when missing: with a reason only, the state is followed
    // directly by the reason in brackets.
    if (estado.desde.isValid()) {
        text += QStringLiteral(" desde ") + clientdataset::formatDate(estado.desde);
    }
    if (!estado.motivo.isEmpty()) {
        text += QStringLiteral(" (%1)").arg(estado.motivo);
    }
    return text;
}

TfrmEstadoExemplar::TfrmEstadoExemplar(TDMEmprestimo& module, qint32 copy, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      module_(module), copy_(copy) {
    setWindowTitle(QStringLiteral("Estado do Exemplar"));
    setFont(layout::deskFont());
    setFixedSize(460, 150);
    layout::centreOnMainWindow(*this);
    // Read before the controls are made: if the call fails here, the exception leaves the
    // constructor and no form exists.
    const schema::RespostaEstado atual = module_.EstadoExemplar({schema::AcaoEstado::Ler, copy});
    // The key is padded to six digits, 42 as 000042. Title and state go in by one arg call, so a
    // %3 inside a title stays as text.
    lblAtual = layout::label(this,
                             QStringLiteral("Exemplar %1 (%2): %3")
                                 .arg(copy, 6, 10, QLatin1Char('0'))
                                 .arg(atual.titulo, estadoDescrito(atual)),
                             12, 12);
    lblAtual->setFixedWidth(436);
    layout::label(this, QStringLiteral("Novo estado : "), 12, 42);
    cmbEstado = new QComboBox(this);
    cmbEstado->setGeometry(100, 38, 160, 22);
    for (const auto& [caption, letter] : {std::pair{"Na estante", schema::statusNaEstante},
                                          {"Extraviado", schema::statusExtraviado},
                                          {"Baixado", schema::statusBaixado},
                                          {"Em reparo", schema::statusEmReparo}}) {
        // The present state is left out, so a copy in one of these four gets three choices; any
        // other state gets all four.
        if (atual.estado != QLatin1String(letter)) {
            cmbEstado->addItem(QString::fromUtf8(caption), QString::fromLatin1(letter));
        }
    }
    layout::label(this, QStringLiteral("Motivo : "), 12, 72);
    edtMotivo = new QLineEdit(this);
    edtMotivo->setMaxLength(schema::MotivoEstadoMost);
    edtMotivo->setGeometry(100, 68, 348, 21);
    btnGravar = layout::button(this, QStringLiteral("Gravar"));
    btnGravar->setGeometry(262, 112, 90, 25);
    btnCancelar = layout::button(this, QStringLiteral("Cancelar"));
    btnCancelar->setGeometry(358, 112, 90, 25);
    ui::onClick(btnGravar, [this] { btnGravarClick(); });
    ui::onClick(btnCancelar, [this] { reject(); });
    edtMotivo->setFocus();
}

void TfrmEstadoExemplar::btnGravarClick() {
    schema::PedidoEstado pedido;
    pedido.acao = schema::AcaoEstado::Mudar;
    pedido.exemplar = copy_;
    pedido.estado = cmbEstado->currentData().toString();
    pedido.motivo = edtMotivo->text().trimmed();
    try {
        resposta_ = module_.EstadoExemplar(pedido);
    } catch (...) {
        ui::messageBox(QStringLiteral("Não foi possível mudar o estado do exemplar ! \r") +
                           ui::exceptionMessage(std::current_exception()),
                       QStringLiteral("Erro !"), ui::MessageIcon::Error, ui::MessageButtons::Ok);
        // resposta_ is assigned only when the call returns, so a refusal leaves it unchanged, and
        // the entries stay for another try.
        return;
    }
    ui::messageBox(resposta_.feito + QStringLiteral(" !"), QStringLiteral("Aviso !"),
                   ui::MessageIcon::Information, ui::MessageButtons::Ok);
    accept();
}

} // namespace folio::client
