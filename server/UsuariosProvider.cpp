/*
 * Keeps each desk user in two places: a row of FOLIO_USUARIO with the role and the active flag,
 * written on the link's own connection, and a Firebird user with the password, handled through the
 * services API. The provider's callbacks drive the work: admission checks the caller's role, the
 * before-update handler sends each record to criar or alterar, and two lists filled there are
 * acted on when the batch ends. The services calls lie outside the batch's transaction, so a
 * rollback does not undo them; that is why criados_ records which users to drop.
 */
#include "server/UsuariosProvider.h"

#include "platform/db/Services.h"
#include "platform/db/Statement.h"
#include "platform/variant/Error.h"
#include "schema/Contract.h"
#include "server/ChangedFields.h"
#include "server/EntradasAbertas.h"
#include "server/untServidor.h"

#include <QRegularExpression>

#include <utility>

namespace folio::server {

using data::UpdateKind;

namespace {

// The comparison is exact: a role in small letters is not found and is refused by papelDado.
bool isDeskRole(const QString& papel) {
    for (const char* known : schema::Papeis) {
        if (papel == QLatin1String(known)) {
            return true;
        }
    }
    return false;
}

// A value of the change as text, trimmed; empty for Null and for no value.
QString textOf(const Variant& value) {
    return value.isNull() || value.isEmpty() ? QString() : value.toString().trimmed();
}

// A password checked: only the characters of a keyboard without accents,
// which are the same bytes in every character set.
QString senhaDada(const QString& usuario, const Variant& value) {
    // The password is not trimmed, unlike the other values: a blank is 0x20, passes the check
    // below and counts as a character at either end. A missing password becomes a text of size 0,
    // which the length check refuses.
    const QString senha = value.isNull() || value.isEmpty() ? QString() : value.toString();
    if (senha.size() < 6 || senha.size() > schema::MaxPassword) {
        throw Error(QStringLiteral("A senha de %1 deve ter de 6 a %2 caracteres.")
                        .arg(usuario)
                        .arg(schema::MaxPassword));
    }
    for (QChar c : senha) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e) {
            throw Error(QStringLiteral("A senha de %1 só pode ter letras sem acento, números e os "
                                       "sinais do teclado.")
                            .arg(usuario));
        }
    }
    return senha;
}

QString papelDado(const QString& usuario, const Variant& value) {
    const QString papel = textOf(value);
    if (!isDeskRole(papel)) {
        throw Error(QStringLiteral("Escolha o papel de %1: BALCAO, ACERVO ou ADMIN.").arg(usuario));
    }
    return papel;
}

// Only a capital S or N passes, so an absent or Null value throws here; criar handles Null before
// it calls this.
bool ativoDado(const QString& usuario, const Variant& value) {
    const QString text = textOf(value);
    if (text != QLatin1String("S") && text != QLatin1String("N")) {
        throw Error(QStringLiteral("Ativo de %1 deve ser S ou N.").arg(usuario));
    }
    return text == QLatin1String("S");
}

} // namespace

// The dataset is declared before the provider that holds its address, and both before servidor_,
// so the initialisers use the parameter and not the member. The callbacks capture this, so the
// object must stay where it was built.
UsuariosProvider::UsuariosProvider(Servidor& servidor)
    : sqlUsuarios(&servidor.sqlConexao, QStringLiteral("sqlUsuarios")),
      dspUsuarios(QString::fromLatin1(schema::dspUsuarios), &sqlUsuarios), servidor_(servidor) {
    sqlUsuarios.setCommandText(schema::sqlUsuariosText());
    sqlUsuarios.setDeclaredFields(schema::usuariosLayout());
    dspUsuarios.setAdmission([this] { admitir(); });
    dspUsuarios.setBeforeUpdateRecord(
        [this](provider::DataSetProvider*, db::SqlDataset*, provider::DeltaDataSet& delta,
               UpdateKind kind,
               bool& applied) { dspUsuariosBeforeUpdateRecord(delta, kind, applied); });
    // A user changed (a password, a role, no longer active) loses every link
    // logged in as them once the change is stored: their desks log in anew.
    dspUsuarios.setBeforeApplyUpdates([this](provider::DataSetProvider*) { alterados_.clear(); });
    dspUsuarios.setAfterCommit([this](provider::DataSetProvider*) {
        // The list is emptied as it is taken, so no name is left for a later commit. A user
        // changed by two records of the batch is in it twice.
        for (const QString& usuario : std::exchange(alterados_, {})) {
            EntradasAbertas::doProcesso().fecharLinksDe(usuario);
        }
    });
    // A Firebird user made for a save that was then not stored (a later
    // record or the commit failed) goes again: no user is left without its
    // row of the desk.
    dspUsuarios.setOnBatchEnded([this](provider::DataSetProvider*, bool stored) {
        // Each deletion has its own try, so that one that fails does not keep the others from
        // being dropped.
        if (!stored) {
            for (const QString& usuario : criados_) {
                try {
                    db::deleteUser(administrador(), usuario);
                } catch (const Error&) {
                    // Left to the administrator: the name is refused as
                    // taken until SYSDBA drops it.
                }
            }
        }
        // Cleared after a stored batch too: otherwise a later batch that fails would drop users
        // whose rows are already committed.
        criados_.clear();
    });
}

void UsuariosProvider::admitir() {
    // Where no login is asked there is no role to check, and every caller passes.
    if (servidor_.ExigeEntrada() && servidor_.papel() != QLatin1String("ADMIN")) {
        throw Error(QStringLiteral(
            "Sem permissão para administrar os usuários: só o papel ADMIN tem esse direito."));
    }
}

db::ConnectionSettings UsuariosProvider::administrador() {
    // Starts from a copy of the link's settings, so the services call reaches the same database
    // server. Where no login is asked, the link's user and password stay in it.
    db::ConnectionSettings settings = servidor_.sqlConexao.settings();
    if (servidor_.ExigeEntrada()) {
        const ContaDeServico& conta = servidor_.contaDeServico();
        settings.userName = conta.usuario;
        // A copy of its own, which nothing wipes but the settings' end.
        settings.password = QString(conta.senha.constData(), conta.senha.size());
    }
    // The role and the session belong to the link's own login; the administering call is made
    // without them.
    settings.roleName.clear();
    settings.userSession.clear();
    return settings;
}

QString UsuariosProvider::nomeDeUsuario(const Variant& value) {
    const QString name = textOf(value);
    // In this pattern '$' would also match before a final line break, but textOf has already
    // trimmed the name.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*$"));
    if (name.isEmpty()) {
        throw Error(QStringLiteral("Informe o nome do usuário."));
    }
    if (name.size() > schema::MaxUserName || !plain.match(name).hasMatch()) {
        // An overlong name is cut to ten characters past the limit, so that the message shows it
        // is too long without repeating all of it.
        throw Error(QStringLiteral("O nome de usuário \"%1\" não serve: use até %2 letras sem "
                                   "acento, números e '_', começando por uma letra.")
                        .arg(name.left(schema::MaxUserName + 10))
                        .arg(schema::MaxUserName));
    }
    // Capitals come before the comparisons below and before any use as a key, so that "maria" and
    // "MARIA" are one user. The callers use the returned name, not the text that was sent.
    const QString upper = name.toUpper();
    if (upper == QLatin1String("SYSDBA")) {
        throw Error(QStringLiteral("O usuário SYSDBA não é um usuário do balcão."));
    }
    if (servidor_.ExigeEntrada() && upper == servidor_.contaDeServico().usuario) {
        throw Error(QStringLiteral("O usuário %1 é o do servidor de aplicação, não um usuário do "
                                   "balcão.")
                        .arg(upper));
    }
    return upper;
}

// Uses the link's connection, so the audit row is stored or rolled back together with the change
// it describes. The detail is cut to 200 characters.
void UsuariosProvider::auditar(const QString& detalhe) {
    db::Statement(servidor_.sqlConexao,
                  QStringLiteral("INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, DETALHE) "
                                 "VALUES ('USUARIO', 'USUARIOS', ?)"))
        .execute({Variant(detalhe.left(200))});
}

void UsuariosProvider::dspUsuariosBeforeUpdateRecord(provider::DeltaDataSet& DeltaDS,
                                                     UpdateKind UpdateKind, bool& Applied) {
    // Before '::' the language looks up only types and namespaces, so the case labels mean the
    // enumeration although the parameter has the same name.
    switch (UpdateKind) {
    case UpdateKind::Insert:
        criar(DeltaDS);
        break;
    case UpdateKind::Modify:
        alterar(DeltaDS);
        break;
    case UpdateKind::Unmodified:
        return;
    case UpdateKind::Delete:
        // Throws before anything of the record is written.
        throw Error(QStringLiteral("O usuário %1 não é excluído: desative-o. A auditoria guarda "
                                   "o nome de quem fez cada operação.")
                        .arg(textOf(DeltaDS.fieldByName(QStringLiteral("USUARIO")).oldValue())
                                 .left(schema::MaxUserName)));
    }
    // Tells the provider that the record has been written here. Reached only when criar or alterar
    // returned without an Error.
    Applied = true;
}

namespace {

// A desk user's row of FOLIO_USUARIO, locked for the batch's transaction;
// nothing when the user is none of the desk's.
struct Estado {
    bool existe = false;
    bool ativo = false;
    QString papel;
};

// WITH LOCK holds the row until the transaction ends, so what alterar compares with this state
// cannot be changed by another desk before the batch is stored. With no matching row, existe stays
// false and nothing is locked.
Estado estadoDe(db::Connection& connection, const QString& usuario) {
    // The web catalogue's user has a row too, with a role no desk has: it is
    // none of the desk's.
    db::Statement user(connection,
                       QStringLiteral("SELECT TRIM(PAPEL), ATIVO FROM FOLIO_USUARIO "
                                      "WHERE USUARIO = ? AND PAPEL IN ('ADMIN', 'ACERVO', "
                                      "'BALCAO') WITH LOCK"));
    Estado estado;
    VariantList row;
    std::unique_ptr<db::Cursor> cursor = user.open({Variant(usuario)});
    if (cursor->fetch(row)) {
        estado.existe = true;
        estado.papel = row.value(0).toString();
        estado.ativo = row.value(1).toString() == QLatin1String("S");
    }
    cursor->close();
    return estado;
}

constexpr qint64 DuplicateKey = 335544665; // isc_unique_key_violation

} // namespace

// All four values are checked before the first write, so a bad role or password costs no
// statement. Then come the row, its audit line and, last, the Firebird user.
void UsuariosProvider::criar(provider::DeltaDataSet& DeltaDS) {
    const QString usuario = nomeDeUsuario(DeltaDS.fieldByName(QStringLiteral("USUARIO")).value());
    QString senha = senhaDada(usuario, DeltaDS.fieldByName(QStringLiteral("SENHA")).value());
    const QString papel = papelDado(usuario, DeltaDS.fieldByName(QStringLiteral("PAPEL")).value());
    const Variant ativoValue = DeltaDS.fieldByName(QStringLiteral("ATIVO")).value();
    // Null means active; a value that is given must be S or N.
    const bool ativo = ativoValue.isNull() || ativoDado(usuario, ativoValue);
    const QString existe = QStringLiteral("O usuário %1 já existe: escolha-o na lista para mudar a "
                                          "senha, o papel ou se está ativo.")
                               .arg(usuario);
    // No query looks for the name first: the table's unique key decides, which also holds when two
    // desks create the same user at once.
    try {
        db::Statement(servidor_.sqlConexao,
                      QStringLiteral("INSERT INTO FOLIO_USUARIO (USUARIO, PAPEL, ATIVO) "
                                     "VALUES (?, ?, ?)"))
            .execute({Variant(usuario), Variant(papel),
                      Variant(ativo ? QStringLiteral("S") : QStringLiteral("N"))});
    } catch (const Error& error) {
        if (error.code() == DuplicateKey) {
            throw Error(existe);
        }
        throw;
    }
    auditar(QStringLiteral("%1 criado, papel %2%3")
                .arg(usuario, papel, ativo ? QString() : QStringLiteral(", inativo")));
    // Last: a Firebird user of that name outside the desk refuses it, and
    // the rows above go with the batch.
    try {
        db::addUser(administrador(), usuario, senha);
    } catch (const Error& error) {
        senha.fill(QLatin1Char('\0'));
        // A taken name is recognised by its code or by the wording of the message, and the user is
        // told to choose another. Other failures keep Firebird's message and code.
        if (error.code() == DuplicateKey ||
            error.message().contains(QLatin1String("violation of PRIMARY or UNIQUE KEY")) ||
            error.message().contains(QLatin1String("already exists"))) {
            throw Error(QStringLiteral("O usuário %1 já existe no servidor Firebird, fora do "
                                       "balcão: escolha outro nome.")
                            .arg(usuario));
        }
        throw Error(QStringLiteral("Não foi possível criar o usuário %1 no Firebird: %2")
                        .arg(usuario, error.message()),
                    error.code());
    }
    senha.fill(QLatin1Char('\0'));
    // Recorded only after addUser succeeded. Recorded earlier, a name refused as taken would make
    // the failed batch drop a Firebird user that this save did not make.
    criados_.append(usuario);
}

// Checks the name, locks the user's row, compares it with what the desk was shown, and then writes
// only the fields the save changes: active flag, role and password, in that order.
void UsuariosProvider::alterar(provider::DeltaDataSet& DeltaDS) {
    provider::DeltaField nome = DeltaDS.fieldByName(QStringLiteral("USUARIO"));
    // The old name passes the same checks as a new user's.
    const QString usuario = nomeDeUsuario(nome.oldValue());
    // An empty new value means the save leaves the name alone. The same name in other letter case
    // passes, but a Null is refused as a change of name.
    if (!nome.newValue().isEmpty() && textOf(nome.newValue()).toUpper() != usuario) {
        throw Error(QStringLiteral("O nome do usuário %1 não muda: crie um usuário novo e "
                                   "desative este.")
                        .arg(usuario));
    }
    const Estado agora = estadoDe(servidor_.sqlConexao, usuario);
    if (!agora.existe) {
        throw Error(QStringLiteral("O usuário %1 não é um usuário do balcão: o formulário "
                                   "\"Usuários\" não o muda.")
                        .arg(usuario));
    }
    // Noted before the writes, but acted on only after the commit; if the batch fails, the next
    // one clears the list before it starts.
    alterados_.append(usuario);
    // Without a login there is no user of one's own, so the two refusals that protect the ADMIN's
    // own login do not apply.
    const bool proprio = servidor_.ExigeEntrada() && usuario == servidor_.usuario();

    provider::DeltaField ativoField = DeltaDS.fieldByName(QStringLiteral("ATIVO"));
    provider::DeltaField papelField = DeltaDS.fieldByName(QStringLiteral("PAPEL"));
    provider::DeltaField senhaField = DeltaDS.fieldByName(QStringLiteral("SENHA"));
    // A field the save changes must still hold what this desk was shown.
    if ((!ativoField.newValue().isEmpty() &&
         textOf(ativoField.oldValue()) !=
             (agora.ativo ? QLatin1String("S") : QLatin1String("N"))) ||
        (!papelField.newValue().isEmpty() && textOf(papelField.oldValue()) != agora.papel)) {
        // For example, the desk was shown S and another desk has since stored N: a save that
        // changes ATIVO stops here. One that changes only the role goes on, as the flag is not
        // compared then.
        throw Error(RecordChangedElsewhere);
    }

    if (!ativoField.newValue().isEmpty()) {
        const bool ativo = ativoDado(usuario, ativoField.newValue());
        if (proprio && !ativo) {
            throw Error(
                QStringLiteral("Você não pode desativar o seu próprio usuário (%1).").arg(usuario));
        }
        // A value equal to the stored one writes neither an update nor an audit line.
        if (ativo != agora.ativo) {
            db::Statement(servidor_.sqlConexao,
                          QStringLiteral("UPDATE FOLIO_USUARIO SET ATIVO = ? WHERE USUARIO = ?"))
                .execute(
                    {Variant(ativo ? QStringLiteral("S") : QStringLiteral("N")), Variant(usuario)});
            auditar(QStringLiteral("%1 %2").arg(usuario, ativo ? QStringLiteral("ativado")
                                                               : QStringLiteral("desativado")));
        }
    }
    if (!papelField.newValue().isEmpty()) {
        const QString papel = papelDado(usuario, papelField.newValue());
        if (proprio && papel != QLatin1String("ADMIN")) {
            throw Error(
                QStringLiteral("Você não pode tirar o papel ADMIN do seu próprio usuário (%1).")
                    .arg(usuario));
        }
        // The audit line gives both roles, the old one from the locked row: "papel de MARIA:
        // BALCAO para ACERVO".
        if (papel != agora.papel) {
            db::Statement(servidor_.sqlConexao,
                          QStringLiteral("UPDATE FOLIO_USUARIO SET PAPEL = ? WHERE USUARIO = ?"))
                .execute({Variant(papel), Variant(usuario)});
            auditar(QStringLiteral("papel de %1: %2 para %3").arg(usuario, agora.papel, papel));
        }
    }
    // Last, once the rest of the record is written.
    if (!senhaField.newValue().isEmpty() && !senhaField.newValue().isNull()) {
        QString senha = senhaDada(usuario, senhaField.newValue());
        // The audit line precedes the services call: if the call fails, the line is rolled back
        // with the batch, while in the other order a failed insert would leave a new password
        // without a trace. It names the user, not the password.
        auditar(QStringLiteral("senha de %1 redefinida").arg(usuario));
        try {
            db::changePassword(administrador(), usuario, senha);
        } catch (const Error& error) {
            senha.fill(QLatin1Char('\0'));
            throw Error(QStringLiteral("Não foi possível mudar a senha de %1 no Firebird: %2")
                            .arg(usuario, error.message()),
                        error.code());
        }
        senha.fill(QLatin1Char('\0'));
    }
}

} // namespace folio::server
