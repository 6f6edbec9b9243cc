/*
 * Shows the library's one row of circulation rules and notice settings for editing, and stores it
 * through the loan module's cdsParametros. Two tables tie each numeric field to its column,
 * caption and range; the constructor, carregar and btnSalvarClick all loop over them, so a new
 * number is mostly a new table entry. The constructor builds the fields and then has carregar fill
 * them. Saving checks every field before it touches the dataset, and after a refused save the
 * stored values are loaded again.
 */
#include "client/untParametros.h"

#include "client/FormLayout.h"
#include "client/untCatalogos.h"
#include "client/untDMEmprestimo.h"
#include "client/untImportar.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/MessageBox.h"
#include "platform/variant/Error.h"
#include "schema/Contract.h"
#include "schema/ContratoAvisos.h"
#include "schema/ContratoReservas.h"

#include <algorithm>

namespace folio::client {

using ui::MessageButtons;
using ui::MessageIcon;

TfrmParametros* frmParametros = nullptr;

namespace {

// One numeric field of the form. The edit is a pointer to a member of the form, not to a widget,
// so the tables can be constant and exist before any form does; this->*box.edit gives the widget
// of the form at hand.
struct Box {
    QLineEdit* TfrmParametros::*edit;
    const char* column;
    const char* caption;
    // Both limits are themselves allowed values. The lower one is 0 unless an entry gives its own,
    // as DIAS_RETIRADA does.
    int most;
    int least = 0;
};

// The order is the order on the screen, and the constructor places two hints by row number: the
// first row and the fourth. An entry inserted before those moves the fields but not the hints.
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

const Box NoticeBoxes[] = {
    {&TfrmParametros::edtDiasCortesia, "DIAS_CORTESIA", "Aviso de cortesia (dias antes)",
     schema::MaxCourtesyDays},
    {&TfrmParametros::edtAvisoAtraso1, "AVISO_ATRASO1", "1º aviso de atraso (dias depois)",
     schema::MaxReminderDay},
    {&TfrmParametros::edtAvisoAtraso2, "AVISO_ATRASO2", "2º aviso de atraso (dias depois)",
     schema::MaxReminderDay},
    {&TfrmParametros::edtAvisoAtraso3, "AVISO_ATRASO3", "3º aviso de atraso (dias depois)",
     schema::MaxReminderDay},
};

// The captions hold accented letters in UTF-8 and must be decoded as such; the column names are
// plain ASCII, for which QLatin1String is enough.
QString caption(const Box& box) {
    return QString::fromUtf8(box.caption);
}

} // namespace

// The loan module must already be set in modules: its pointer is copied here, and carregar uses it
// without a test.
TfrmParametros::TfrmParametros(const DeskModules& modules, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      DMEmprestimo(modules.emprestimo), modules_(modules) {
    setWindowTitle(QStringLiteral("Parâmetros"));
    setFont(layout::deskFont());
    int top = 14;
    for (const Box& box : Boxes) {
        layout::label(this, caption(box) + QStringLiteral(" : "), 12, top + 3);
        auto* edit = new QLineEdit(this);
        edit->setGeometry(200, top, 80, 21);
        // Stores the new widget in the member that the entry names, which is how the later loops
        // find it.
        this->*box.edit = edit;
        top += 30;
    }
    // Beside the fourth row, "Máximo de exemplares": rows are 30 apart from 14, so its field is at
    // 104, and 3 more brings the label level with the field's text.
    layout::label(this, QStringLiteral("(0 : sem limite)"), 288, 14 + 3 * 30 + 3);
    layout::label(this, QStringLiteral("(0 : no mesmo dia)"), 288, 14 + 3);
    chkBloquearAtraso =
        new QCheckBox(QStringLiteral("Bloquear empréstimos e renovações de quem tem atraso"), this);
    chkBloquearAtraso->setGeometry(12, top, 380, 21);
    chkSoAdminLibera = new QCheckBox(
        QStringLiteral("Só um usuário ADMIN pode emprestar mesmo assim a quem tem atraso"), this);
    chkSoAdminLibera->setGeometry(12, top + 24, 380, 21);
    grpAvisos = new QGroupBox(QStringLiteral("Avisos aos leitores"), this);
    // The height is fixed and the rows inside must fit it: four numbers from 20, 26 apart, then
    // the check box at 124, the library's name at 150 and the e-mail at 176, which ends at 197 of
    // 200.
    grpAvisos->setGeometry(400, 6, 350, 200);
    int noticeTop = 20;
    for (const Box& box : NoticeBoxes) {
        layout::label(grpAvisos, caption(box) + QStringLiteral(" : "), 10, noticeTop + 3);
        auto* edit = new QLineEdit(grpAvisos);
        edit->setGeometry(212, noticeTop, 60, 21);
        this->*box.edit = edit;
        noticeTop += 26;
    }
    layout::label(grpAvisos, QStringLiteral("(0 : nenhum)"), 278, 20 + 3);
    chkAvisoReserva = new QCheckBox(
        QStringLiteral("Avisar quando um exemplar é separado para uma reserva"), grpAvisos);
    chkAvisoReserva->setGeometry(10, noticeTop, 330, 21);
    noticeTop += 26;
    layout::label(grpAvisos, QStringLiteral("Biblioteca : "), 10, noticeTop + 3);
    edtBiblioteca = new QLineEdit(grpAvisos);
    edtBiblioteca->setGeometry(90, noticeTop, 250, 21);
    edtBiblioteca->setMaxLength(100);
    noticeTop += 26;
    layout::label(grpAvisos, QStringLiteral("E-mail : "), 10, noticeTop + 3);
    edtEmailBiblioteca = new QLineEdit(grpAvisos);
    edtEmailBiblioteca->setGeometry(90, noticeTop, 250, 21);
    edtEmailBiblioteca->setMaxLength(schema::PessoaEmailSize);
    // The buttons' row below both the rules and the notices, whatever rules
    // the column holds.
    const int buttonsTop = std::max(top + 24 + 34, grpAvisos->geometry().bottom() + 12);
    // After five rules top is 14 + 5 * 30 = 164, so the left column asks for 164 + 58 = 222 and
    // the group for 205 + 12 = 217. The larger, 222, places the buttons and makes the form 261
    // high.
    setFixedSize(760, buttonsTop + 25 + 14);
    btnSalvar = layout::button(this, QStringLiteral("Salvar"));
    btnSalvar->setGeometry(560, buttonsTop, 90, 25);
    btnSair = layout::button(this, QStringLiteral("Sair"));
    btnSair->setGeometry(658, buttonsTop, 90, 25);
    ui::onClick(btnSalvar, [this] { btnSalvarClick(); });
    // Leaves without asking; what was typed and not saved is lost.
    ui::onClick(btnSair, [this] { reject(); });
    // The Z39.50 servers the book form copies records from.
    btnCatalogos = layout::button(this, QStringLiteral("Catálogos..."));
    btnCatalogos->setGeometry(12, buttonsTop, 100, 25);
    ui::onClick(btnCatalogos, [this] {
        // The form lives on the stack: exec returns only when it is closed, and it is destroyed
        // right after.
        TfrmCatalogos form(modules_, this);
        form.exec();
    });
    btnImportar = layout::button(this, QStringLiteral("Importar..."));
    btnImportar->setGeometry(120, buttonsTop, 100, 25);
    ui::onClick(btnImportar, [this] {
        TfrmImportar form(modules_, this);
        form.exec();
    });
    carregar();
    // No loan period set yet: the form opens on it.
    if (edtDiasEmprestimo->text() == QLatin1String("0")) {
        edtDiasEmprestimo->setFocus();
        // With the 0 selected, the first digit typed replaces it.
        edtDiasEmprestimo->selectAll();
    }
}

TfrmParametros::~TfrmParametros() {
    // The dataset belongs to the loan module and outlives this form, so it is closed here and not
    // left open behind it.
    DMEmprestimo->cdsParametros.close();
}

void TfrmParametros::carregar() {
    clientdataset::ClientDataSet& rules = DMEmprestimo->cdsParametros;
    // Closed first so that open reads the row afresh, also when called again after a refused save.
    rules.close();
    rules.open();
    if (rules.isEmpty()) {
        throw Error(QStringLiteral("O banco de dados não tem a linha de PARAMETROS !"));
    }
    for (const Box& box : Boxes) {
        (this->*box.edit)
            ->setText(QString::number(rules.fieldByName(QLatin1String(box.column)).asInteger()));
    }
    // Only "S" ticks the box; any other value leaves it clear. Trimming keeps blanks around the
    // stored text from spoiling the comparison.
    chkBloquearAtraso->setChecked(
        rules.fieldByName(QStringLiteral("BLOQUEAR_ATRASO")).asString().trimmed() ==
        QLatin1String("S"));
    // The box stands for one of two words: ticked is "ADMIN", and saving it unticked writes
    // "BALCAO".
    chkSoAdminLibera->setChecked(
        rules.fieldByName(QStringLiteral("LIBERAR_ATRASO")).asString().trimmed() ==
        QLatin1String("ADMIN"));
    for (const Box& box : NoticeBoxes) {
        (this->*box.edit)
            ->setText(QString::number(rules.fieldByName(QLatin1String(box.column)).asInteger()));
    }
    chkAvisoReserva->setChecked(
        rules.fieldByName(QStringLiteral("AVISO_RESERVA")).asString().trimmed() ==
        QLatin1String("S"));
    edtBiblioteca->setText(rules.fieldByName(QStringLiteral("BIBLIOTECA")).asString());
    edtEmailBiblioteca->setText(rules.fieldByName(QStringLiteral("EMAIL_BIBLIOTECA")).asString());
}

bool TfrmParametros::btnSalvarClick() {
    QList<int> values;
    // Runs parallel to values: each number that passes is appended in the same order, so values[i]
    // belongs to the column of all[i] when they are written below.
    QList<const Box*> all;
    for (const Box& box : Boxes) {
        all.append(&box);
    }
    for (const Box& box : NoticeBoxes) {
        all.append(&box);
    }
    for (const Box* checked : all) {
        const Box& box = *checked;
        QLineEdit* edit = this->*box.edit;
        const QString text = edit->text().trimmed();
        bool whole = false;
        // whole becomes false for letters, for decimals such as "7,5" and for numbers too large
        // for an int, so all of these get the message about the range.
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
            // Stops at the first wrong field and selects its text; nothing has been written to the
            // dataset yet.
            ui::messageBox(wrong, QStringLiteral("Aviso !"), MessageIcon::Warning,
                           MessageButtons::Ok);
            edit->setFocus();
            edit->selectAll();
            return false;
        }
        values.append(value);
    }
    const QString email = edtEmailBiblioteca->text().trimmed();
    QString wrong;
    QLineEdit* wrongEdit = nullptr;
    if (edtBiblioteca->text().trimmed().isEmpty()) {
        wrong = QStringLiteral("Preencha \"Biblioteca\", o nome com que os avisos são assinados !");
        wrongEdit = edtBiblioteca;
    } else if (!email.isEmpty() && !schema::emailValido(email)) {
        wrong = QStringLiteral("\"E-mail\" da biblioteca: \"%1\" não é um endereço de e-mail !")
                    .arg(email);
        wrongEdit = edtEmailBiblioteca;
    }
    // wrongEdit doubles as the sign that something was wrong. The name is required, while an empty
    // e-mail is accepted.
    if (wrongEdit != nullptr) {
        ui::messageBox(wrong, QStringLiteral("Aviso !"), MessageIcon::Warning, MessageButtons::Ok);
        wrongEdit->setFocus();
        wrongEdit->selectAll();
        return false;
    }
    clientdataset::ClientDataSet& rules = DMEmprestimo->cdsParametros;
    rules.edit();
    for (int i = 0; i < values.size(); ++i) {
        rules.fieldByName(QLatin1String(all[i]->column)).setAsInteger(values[i]);
    }
    rules.fieldByName(QStringLiteral("AVISO_RESERVA"))
        .setAsString(chkAvisoReserva->isChecked() ? QStringLiteral("S") : QStringLiteral("N"));
    rules.fieldByName(QStringLiteral("BIBLIOTECA")).setAsString(edtBiblioteca->text().trimmed());
    // No address is stored as null, not as an empty text.
    if (email.isEmpty()) {
        rules.fieldByName(QStringLiteral("EMAIL_BIBLIOTECA")).clear();
    } else {
        rules.fieldByName(QStringLiteral("EMAIL_BIBLIOTECA")).setAsString(email);
    }
    rules.fieldByName(QStringLiteral("BLOQUEAR_ATRASO"))
        .setAsString(chkBloquearAtraso->isChecked() ? QStringLiteral("S") : QStringLiteral("N"));
    rules.fieldByName(QStringLiteral("LIBERAR_ATRASO"))
        .setAsString(chkSoAdminLibera->isChecked() ? QStringLiteral("ADMIN")
                                                   : QStringLiteral("BALCAO"));
    rules.post();
    // With 0 no error is tolerated, and the result is the number of errors: 0 means the row was
    // stored. The form stays open after a successful save.
    if (rules.applyUpdates(0) == 0) {
        ui::messageBox(QStringLiteral("Dados salvos com êxito !"), QStringLiteral("Confirmação !"),
                       MessageIcon::Information, MessageButtons::Ok);
        return true;
    }
    // The reasons are copied before the dataset is reset and read again. cancelUpdates then drops
    // the refused change, so that it is not still pending at the next attempt.
    QStringList reasons = rules.applyErrors();
    rules.cancelUpdates();
    reasons.prepend(QStringLiteral("Problemas ao salvar ! "));
    reasons.append(QStringLiteral("As regras ficam como estão gravadas."));
    ui::messageBox(reasons.join(QLatin1Char('\r')), QStringLiteral("Erro !"), MessageIcon::Error,
                   MessageButtons::Ok);
    // Puts the stored rules back in the fields, replacing what the user had typed, so the form
    // agrees with the message just shown.
    carregar();
    return false;
}

} // namespace folio::client
