#include "client/untParametros.h"

#include "client/FormLayout.h"
#include "client/untCatalogos.h"
#include "client/untDMEmprestimo.h"
#include "client/untImportar.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/MessageBox.h"
#include "platform/variant/Error.h"
#include "schema/Contract.h"
#include "schema/ContratoReservas.h"

namespace folio::client {

using ui::MessageButtons;
using ui::MessageIcon;

TfrmParametros* frmParametros = nullptr;

namespace {

struct Box {
    QLineEdit* TfrmParametros::*edit;
    const char* column;
    const char* caption;
    int most;
    int least = 0;
};

const Box Boxes[] = {
    {&TfrmParametros::edtDiasEmprestimo, "DIAS_EMPRESTIMO", "Dias de empréstimo",
     schema::MaxRuleDays},
    {&TfrmParametros::edtDiasRenovacao, "DIAS_RENOVACAO", "Dias de renovação", schema::MaxRuleDays},
    {&TfrmParametros::edtMaxRenovacoes, "MAX_RENOVACOES", "Máximo de renovações",
     schema::MaxRuleCount},
    {&TfrmParametros::edtMaxExemplares, "MAX_EXEMPLARES", "Máximo de exemplares",
     schema::MaxRuleCount},
    {&TfrmParametros::edtDiasRetirada, "DIAS_RETIRADA", "Dias para retirar reserva",
     schema::MaxPickUpDays, schema::MinPickUpDays},
};

QString caption(const Box& box) {
    return QString::fromUtf8(box.caption);
}

} // namespace

TfrmParametros::TfrmParametros(const DeskModules& modules, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      DMEmprestimo(modules.emprestimo), modules_(modules) {
    setWindowTitle(QStringLiteral("Parâmetros"));
    setFont(layout::deskFont());
    setFixedSize(400, 254);
    int top = 14;
    for (const Box& box : Boxes) {
        layout::label(this, caption(box) + QStringLiteral(" : "), 12, top + 3);
        auto* edit = new QLineEdit(this);
        edit->setGeometry(200, top, 80, 21);
        this->*box.edit = edit;
        top += 30;
    }
    layout::label(this, QStringLiteral("(0 : sem limite)"), 288, 14 + 3 * 30 + 3);
    layout::label(this, QStringLiteral("(0 : no mesmo dia)"), 288, 14 + 3);
    chkBloquearAtraso =
        new QCheckBox(QStringLiteral("Bloquear empréstimos e renovações de quem tem atraso"), this);
    chkBloquearAtraso->setGeometry(12, top, 380, 21);
    chkSoAdminLibera = new QCheckBox(
        QStringLiteral("Só um usuário ADMIN pode emprestar mesmo assim a quem tem atraso"), this);
    chkSoAdminLibera->setGeometry(12, top + 24, 380, 21);
    btnSalvar = layout::button(this, QStringLiteral("Salvar"));
    btnSalvar->setGeometry(200, 214, 90, 25);
    btnSair = layout::button(this, QStringLiteral("Sair"));
    btnSair->setGeometry(298, 214, 90, 25);
    ui::onClick(btnSalvar, [this] { btnSalvarClick(); });
    ui::onClick(btnSair, [this] { reject(); });
    // The Z39.50 servers the book form copies records from.
    btnCatalogos = layout::button(this, QStringLiteral("Catálogos..."));
    btnCatalogos->setGeometry(12, 190, 100, 25);
    ui::onClick(btnCatalogos, [this] {
        TfrmCatalogos form(modules_, this);
        form.exec();
    });
    btnImportar = layout::button(this, QStringLiteral("Importar..."));
    btnImportar->setGeometry(12, 214, 100, 25);
    ui::onClick(btnImportar, [this] {
        TfrmImportar form(modules_, this);
        form.exec();
    });
    carregar();
    // No loan period set yet: the form opens on it.
    if (edtDiasEmprestimo->text() == QLatin1String("0")) {
        edtDiasEmprestimo->setFocus();
        edtDiasEmprestimo->selectAll();
    }
}

TfrmParametros::~TfrmParametros() {
    DMEmprestimo->cdsParametros.close();
}

void TfrmParametros::carregar() {
    clientdataset::ClientDataSet& rules = DMEmprestimo->cdsParametros;
    rules.close();
    rules.open();
    if (rules.isEmpty()) {
        throw Error(QStringLiteral("O banco de dados não tem a linha de PARAMETROS !"));
    }
    for (const Box& box : Boxes) {
        (this->*box.edit)
            ->setText(QString::number(rules.fieldByName(QLatin1String(box.column)).asInteger()));
    }
    chkBloquearAtraso->setChecked(
        rules.fieldByName(QStringLiteral("BLOQUEAR_ATRASO")).asString().trimmed() ==
        QLatin1String("S"));
    chkSoAdminLibera->setChecked(
        rules.fieldByName(QStringLiteral("LIBERAR_ATRASO")).asString().trimmed() ==
        QLatin1String("ADMIN"));
}

bool TfrmParametros::btnSalvarClick() {
    QList<int> values;
    for (const Box& box : Boxes) {
        QLineEdit* edit = this->*box.edit;
        const QString text = edit->text().trimmed();
        bool whole = false;
        const int value = text.toInt(&whole);
        QString wrong;
        if (text.isEmpty()) {
            wrong = QStringLiteral("Preencha \"%1\" !").arg(caption(box));
        } else if (!whole || value < box.least || value > box.most) {
            wrong = QStringLiteral("\"%1\" deve ser um número inteiro de %2 a %3 !")
                        .arg(caption(box))
                        .arg(box.least)
                        .arg(box.most);
        }
        if (!wrong.isEmpty()) {
            ui::messageBox(wrong, QStringLiteral("Aviso !"), MessageIcon::Warning,
                           MessageButtons::Ok);
            edit->setFocus();
            edit->selectAll();
            return false;
        }
        values.append(value);
    }
    clientdataset::ClientDataSet& rules = DMEmprestimo->cdsParametros;
    rules.edit();
    for (int i = 0; i < values.size(); ++i) {
        rules.fieldByName(QLatin1String(Boxes[i].column)).setAsInteger(values[i]);
    }
    rules.fieldByName(QStringLiteral("BLOQUEAR_ATRASO"))
        .setAsString(chkBloquearAtraso->isChecked() ? QStringLiteral("S") : QStringLiteral("N"));
    rules.fieldByName(QStringLiteral("LIBERAR_ATRASO"))
        .setAsString(chkSoAdminLibera->isChecked() ? QStringLiteral("ADMIN")
                                                   : QStringLiteral("BALCAO"));
    rules.post();
    if (rules.applyUpdates(0) == 0) {
        ui::messageBox(QStringLiteral("Dados salvos com êxito !"), QStringLiteral("Confirmação !"),
                       MessageIcon::Information, MessageButtons::Ok);
        return true;
    }
    QStringList reasons = rules.applyErrors();
    rules.cancelUpdates();
    reasons.prepend(QStringLiteral("Problemas ao salvar ! "));
    reasons.append(QStringLiteral("As regras ficam como estão gravadas."));
    ui::messageBox(reasons.join(QLatin1Char('\r')), QStringLiteral("Erro !"), MessageIcon::Error,
                   MessageButtons::Ok);
    carregar();
    return false;
}

} // namespace folio::client
