/*
 * Lists the users in a grid and edits the chosen one, or a new one, in boxes below. Grid and boxes
 * meet through the shared cdsUsuarios: its afterScroll event calls mostrar, which copies the
 * current row into the boxes, while novo_ tells whether a save appends a row or edits the current
 * one. A save first copies the boxes, then posts and applies with salvando_ set, which silences
 * mostrar, and reloads by name whether or not it went well.
 */
#include "client/untUsuarios.h"

#include "client/FormLayout.h"
#include "client/untDMPrincipal.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/MessageBox.h"
#include "schema/Contract.h"

#include <QScopedValueRollback>

namespace folio::client {

using clientdataset::ClientDataSet;
using ui::MessageButtons;
using ui::MessageIcon;

TfrmUsuarios* frmUsuarios = nullptr;

namespace {

void aviso(const QString& text) {
    ui::messageBox(text, QStringLiteral("Aviso !"), MessageIcon::Warning, MessageButtons::Ok);
}

} // namespace

TfrmUsuarios::TfrmUsuarios(const DeskModules& modules, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      DMPrincipal(modules.principal) {
    setWindowTitle(QStringLiteral("Usuários"));
    setFont(layout::deskFont());
    setFixedSize(460, 400);

    dsrUsuarios = new ui::DataSource(this);
    dbUsuarios = new ui::DBGrid(this);
    // Without Editing the grid only chooses rows; changes go through the boxes and the checks in
    // btnSalvarClick.
    dbUsuarios->setOptions(ui::DefaultGridOptions & ~ui::GridOptions(ui::GridOption::Editing) &
                           ~ui::GridOptions(ui::GridOption::CancelOnExit));
    dbUsuarios->setColumns({{QStringLiteral("USUARIO"), QStringLiteral("Usuário"), 220},
                            {QStringLiteral("PAPEL"), QStringLiteral("Papel"), 90},
                            {QStringLiteral("ATIVO"), QStringLiteral("Ativo"), 50}});
    dbUsuarios->setDataSource(dsrUsuarios);
    dbUsuarios->setGeometry(12, 12, 436, 200);

    int top = 224;
    layout::label(this, QStringLiteral("Usuário :"), 12, top + 3);
    edtUsuario = new QLineEdit(this);
    edtUsuario->setGeometry(100, top, 220, 21);
    edtUsuario->setMaxLength(schema::MaxUserName);
    top += 30;
    layout::label(this, QStringLiteral("Senha :"), 12, top + 3);
    edtSenha = new QLineEdit(this);
    edtSenha->setGeometry(100, top, 220, 21);
    edtSenha->setEchoMode(QLineEdit::Password);
    edtSenha->setMaxLength(schema::MaxPassword);
    top += 30;
    layout::label(this, QStringLiteral("Papel :"), 12, top + 3);
    cmbPapel = new QComboBox(this);
    cmbPapel->setGeometry(100, top, 120, 21);
    for (const char* papel : schema::Papeis) {
        cmbPapel->addItem(QString::fromLatin1(papel));
    }
    chkAtivo = new QCheckBox(QStringLiteral("Ativo (pode entrar no balcão)"), this);
    chkAtivo->setGeometry(232, top, 220, 21);

    btnNovo = layout::button(this, QStringLiteral("Novo"));
    btnNovo->setGeometry(160, 360, 90, 25);
    btnSalvar = layout::button(this, QStringLiteral("Salvar"));
    btnSalvar->setGeometry(258, 360, 90, 25);
    btnSair = layout::button(this, QStringLiteral("Sair"));
    btnSair->setGeometry(356, 360, 90, 25);
    ui::onClick(btnNovo, [this] { btnNovoClick(); });
    ui::onClick(btnSalvar, [this] { btnSalvarClick(); });
    ui::onClick(btnSair, [this] { reject(); });

    ClientDataSet& usuarios = DMPrincipal->cdsUsuarios;
    // Set before the dataset is opened, so the scrolls of the first load already reach mostrar. It
    // captures this form, while the dataset lives on after it.
    usuarios.events().afterScroll = [this](ClientDataSet&) { mostrar(); };
    dsrUsuarios->setDataSet(&usuarios);
    carregar();
}

TfrmUsuarios::~TfrmUsuarios() {
    ClientDataSet& usuarios = DMPrincipal->cdsUsuarios;
    // Removed before the close: a scroll from here on would call into a form that is being
    // destroyed.
    usuarios.events().afterScroll = nullptr;
    usuarios.close();
}

void TfrmUsuarios::carregar(const QString& escolhido) {
    ClientDataSet& usuarios = DMPrincipal->cdsUsuarios;
    usuarios.close();
    usuarios.open();
    usuarios.first();
    // Record numbers start at 1. The comparison is exact, apart from blanks around the stored
    // name; when no row matches, the loop ends with the last row current, and with an empty
    // escolhido the first row stays current.
    for (int row = 1; !escolhido.isEmpty() && row <= usuarios.recordCount(); ++row) {
        usuarios.setRecNo(row);
        if (usuarios.fieldByName(QStringLiteral("USUARIO")).asString().trimmed() == escolhido) {
            break;
        }
    }
    novo_ = false;
    // Called outright, so that the boxes are filled even if the moves above raised no scroll
    // event, as may be with an empty list.
    mostrar();
}

void TfrmUsuarios::mostrar() {
    // A save's append, post and cancel can scroll the dataset; without this guard they would
    // overwrite the boxes in the middle of it.
    if (salvando_) {
        return;
    }
    const ClientDataSet& usuarios = DMPrincipal->cdsUsuarios;
    novo_ = false;
    // The stored password is not put in the box. An empty box means "unchanged" to btnSalvarClick,
    // so text left over from the previous user would be saved as this one's password.
    edtSenha->clear();
    edtSenha->setPlaceholderText(QStringLiteral("em branco: a senha fica como está"));
    // With no row to edit, the form goes straight to entering a new user.
    if (!usuarios.active() || usuarios.isEmpty()) {
        btnNovoClick();
        return;
    }
    edtUsuario->setText(usuarios.fieldByName(QStringLiteral("USUARIO")).asString().trimmed());
    // The name of an existing user is fixed: btnSalvarClick writes USUARIO only for an appended
    // row.
    edtUsuario->setReadOnly(true);
    const int papel =
        cmbPapel->findText(usuarios.fieldByName(QStringLiteral("PAPEL")).asString().trimmed());
    // A stored role that is not in the list gives -1, which leaves the combo blank, and
    // btnSalvarClick then asks for a role.
    cmbPapel->setCurrentIndex(papel);
    chkAtivo->setChecked(usuarios.fieldByName(QStringLiteral("ATIVO")).asString().trimmed() ==
                         QLatin1String("S"));
}

// Changes only the boxes and novo_; the dataset gets its new row when the save appends it.
// Choosing a row in the grid before that runs mostrar, which drops the entry.
void TfrmUsuarios::btnNovoClick() {
    novo_ = true;
    edtUsuario->setReadOnly(false);
    edtUsuario->clear();
    edtSenha->clear();
    edtSenha->setPlaceholderText(QString());
    cmbPapel->setCurrentIndex(cmbPapel->findText(QStringLiteral("BALCAO")));
    chkAtivo->setChecked(true);
    edtUsuario->setFocus();
}

bool TfrmUsuarios::btnSalvarClick() {
    // What the boxes hold, before the dataset moves (its scrolls fill them).
    const QString usuario = edtUsuario->text().trimmed();
    // Unlike the name, the password is not trimmed, so blanks in it count.
    const QString senha = edtSenha->text();
    const QString papel = cmbPapel->currentText();
    const QString ativo = chkAtivo->isChecked() ? QStringLiteral("S") : QStringLiteral("N");
    // Copied because carregar, below, resets novo_, and the refusal branch still needs to know
    // which kind of save this was.
    const bool novo = novo_;
    if (usuario.isEmpty()) {
        aviso(QStringLiteral("Preencha \"Usuário\" !"));
        edtUsuario->setFocus();
        return false;
    }
    if (novo && senha.isEmpty()) {
        aviso(QStringLiteral("Preencha \"Senha\" para o usuário novo !"));
        edtSenha->setFocus();
        return false;
    }
    if (cmbPapel->currentIndex() < 0) {
        aviso(QStringLiteral("Escolha o \"Papel\" de %1 !").arg(usuario));
        cmbPapel->setFocus();
        return false;
    }
    ClientDataSet& usuarios = DMPrincipal->cdsUsuarios;
    bool saved = false;
    QStringList reasons;
    {
        // Puts salvando_ back at the end of this block, also when the dataset throws. The block
        // ends before carregar, which needs mostrar working again.
        const QScopedValueRollback<bool> saving(salvando_, true);
        if (novo) {
            usuarios.append();
            usuarios.fieldByName(QStringLiteral("USUARIO")).setAsString(usuario);
        } else {
            usuarios.edit();
        }
        // Only what changed goes to the server: it tells two desks' changes apart by them.
        auto set = [&](const char* column, const QString& value) {
            // For a new user both columns are written. For an existing one with only "Ativo"
            // unticked, PAPEL compares equal and is skipped, and ATIVO alone is set to "N".
            clientdataset::Field& field = usuarios.fieldByName(QLatin1String(column));
            if (novo || field.asString().trimmed() != value) {
                field.setAsString(value);
            }
        };
        set("PAPEL", papel);
        set("ATIVO", ativo);
        if (!senha.isEmpty()) {
            usuarios.fieldByName(QStringLiteral("SENHA")).setAsString(senha);
        }
        usuarios.post();
        saved = usuarios.applyUpdates(0) == 0;
        if (!saved) {
            reasons = usuarios.applyErrors();
            usuarios.cancelUpdates();
        }
    }
    // carregar compares exactly, so a name typed as "maria" is looked for as "MARIA".
    const QString escolhido = usuario.toUpper();
    if (saved) {
        ui::messageBox(QStringLiteral("Dados salvos com êxito !"), QStringLiteral("Confirmação !"),
                       MessageIcon::Information, MessageButtons::Ok);
        carregar(escolhido);
        return true;
    }
    reasons.prepend(QStringLiteral("Problemas ao salvar ! "));
    ui::messageBox(reasons.join(QLatin1Char('\r')), QStringLiteral("Erro !"), MessageIcon::Error,
                   MessageButtons::Ok);
    carregar(escolhido);
    if (novo) {
        // The new user was not made: what was typed stays, to be mended.
        btnNovoClick();
        // The reload and btnNovoClick have replaced what was typed, so name, role and "Ativo" come
        // back from the copies taken at the start. The password does not and has to be typed
        // again.
        edtUsuario->setText(usuario);
        cmbPapel->setCurrentIndex(cmbPapel->findText(papel));
        chkAtivo->setChecked(ativo == QLatin1String("S"));
    }
    return false;
}

} // namespace folio::client
