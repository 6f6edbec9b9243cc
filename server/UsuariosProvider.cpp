#include "server/UsuariosProvider.h"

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

const QString AdminRole = QStringLiteral("RDB$ADMIN");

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

// A user or role name as Firebird's DDL takes it, in double quotes.
QString quoted(const QString& name) {
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

// A user name as typed, checked and in capitals, as Firebird keeps it.
QString nomeDeUsuario(const Variant& value) {
    const QString name = textOf(value);
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*$"));
    if (name.isEmpty()) {
        throw Error(QStringLiteral("Informe o nome do usuário."));
    }
    if (name.size() > schema::MaxUserName || !plain.match(name).hasMatch()) {
        throw Error(QStringLiteral("O nome de usuário \"%1\" não serve: use até %2 letras sem "
                                   "acento, números e '_', começando por uma letra.")
                        .arg(name)
                        .arg(schema::MaxUserName));
    }
    const QString upper = name.toUpper();
    if (upper == QLatin1String("SYSDBA")) {
        throw Error(QStringLiteral("O usuário SYSDBA não é um usuário do balcão."));
    }
    return upper;
}

// A password checked and written as a literal of Firebird's DDL. Only the
// characters of a keyboard without accents: the literal travels in the
// connection's character set and the login in another, and these are the
// same bytes in both.
QString senhaLiteral(const QString& usuario, const Variant& value) {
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
    return QLatin1Char('\'') + QString(senha).replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

QString papelDado(const QString& usuario, const Variant& value) {
    const QString papel = textOf(value);
    if (!isDeskRole(papel)) {
        throw Error(QStringLiteral("Escolha o papel de %1: BALCAO, ACERVO ou ADMIN.").arg(usuario));
    }
    return papel;
}

bool ativoDado(const QString& usuario, const Variant& value) {
    const QString text = textOf(value);
    if (text != QLatin1String("S") && text != QLatin1String("N")) {
        throw Error(QStringLiteral("Ativo de %1 deve ser S ou N.").arg(usuario));
    }
    return text == QLatin1String("S");
}

} // namespace

UsuariosProvider::UsuariosProvider(Servidor& servidor)
    : sqlUsuarios(&conexaoUsuarios, QStringLiteral("sqlUsuarios")),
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
        for (const QString& usuario : std::exchange(alterados_, {})) {
            EntradasAbertas::doProcesso().fecharLinksDe(usuario);
        }
    });
}

void UsuariosProvider::admitir() {
    if (servidor_.ExigeEntrada() && servidor_.papel() != QLatin1String("ADMIN")) {
        throw Error(QStringLiteral(
            "Sem permissão para administrar os usuários: só o papel ADMIN tem esse direito."));
    }
    if (!conexaoUsuarios.isOpen()) {
        db::ConnectionSettings settings = servidor_.sqlConexao.settings();
        settings.roleName = AdminRole;
        conexaoUsuarios.setSettings(settings);
        papelVerificado_ = false;
    }
    if (papelVerificado_) {
        return;
    }
    // Firebird opens the attachment without the role when the user lacks it
    // (SYSDBA, on the embedded engine, needs none).
    db::Statement role(conexaoUsuarios,
                       QStringLiteral("SELECT IIF(CURRENT_ROLE = 'RDB$ADMIN' OR "
                                      "CURRENT_USER = 'SYSDBA', 1, 0) FROM RDB$DATABASE"));
    VariantList row;
    std::unique_ptr<db::Cursor> cursor = role.open({});
    const bool found = cursor->fetch(row);
    cursor->close();
    if (!found || row.value(0).toInt64() != 1) {
        const QString usuario = conexaoUsuarios.settings().userName.toUpper();
        conexaoUsuarios.close();
        throw Error(QStringLiteral("O usuário %1 tem o papel ADMIN, mas o Firebird não o deixa "
                                   "administrar usuários: como SYSDBA, execute GRANT RDB$ADMIN "
                                   "TO %1 e ALTER USER %1 GRANT ADMIN ROLE.")
                        .arg(usuario));
    }
    papelVerificado_ = true;
}

void UsuariosProvider::executar(const QString& statement) {
    db::Statement(conexaoUsuarios, statement).execute({});
}

void UsuariosProvider::auditar(const QString& detalhe) {
    db::Statement(conexaoUsuarios,
                  QStringLiteral("INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, DETALHE) "
                                 "VALUES ('USUARIO', 'USUARIOS', ?)"))
        .execute({Variant(detalhe.left(200))});
}

void UsuariosProvider::dspUsuariosBeforeUpdateRecord(provider::DeltaDataSet& DeltaDS,
                                                     UpdateKind UpdateKind, bool& Applied) {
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
        throw Error(QStringLiteral("O usuário %1 não é excluído: desative-o. A auditoria guarda "
                                   "o nome de quem fez cada operação.")
                        .arg(textOf(DeltaDS.fieldByName(QStringLiteral("USUARIO")).oldValue())));
    }
    Applied = true;
}

namespace {

// What Firebird holds of a user now, in the batch's transaction.
struct Estado {
    bool existe = false;
    bool ativo = false;
    QString papel;
};

Estado estadoDe(db::Connection& connection, const QString& usuario) {
    db::Statement user(connection, QStringLiteral("SELECT U.SEC$ACTIVE FROM SEC$USERS U "
                                                  "WHERE U.SEC$USER_NAME = ?"));
    Estado estado;
    VariantList row;
    std::unique_ptr<db::Cursor> cursor = user.open({Variant(usuario)});
    if (cursor->fetch(row)) {
        estado.existe = true;
        estado.ativo = row.value(0).toBool();
    }
    cursor->close();
    estado.papel = papelConcedido(connection, usuario);
    return estado;
}

} // namespace

void UsuariosProvider::criar(provider::DeltaDataSet& DeltaDS) {
    const QString usuario = nomeDeUsuario(DeltaDS.fieldByName(QStringLiteral("USUARIO")).value());
    const QString senha =
        senhaLiteral(usuario, DeltaDS.fieldByName(QStringLiteral("SENHA")).value());
    const QString papel = papelDado(usuario, DeltaDS.fieldByName(QStringLiteral("PAPEL")).value());
    const Variant ativoValue = DeltaDS.fieldByName(QStringLiteral("ATIVO")).value();
    const bool ativo = ativoValue.isNull() || ativoDado(usuario, ativoValue);
    if (estadoDe(conexaoUsuarios, usuario).existe) {
        throw Error(QStringLiteral("O usuário %1 já existe: escolha-o na lista para mudar a "
                                   "senha, o papel ou se está ativo.")
                        .arg(usuario));
    }
    const bool admin = papel == QLatin1String("ADMIN");
    executar(QStringLiteral("CREATE USER %1 PASSWORD %2 %3 USING PLUGIN Srp%4")
                 .arg(quoted(usuario), senha,
                      ativo ? QStringLiteral("ACTIVE") : QStringLiteral("INACTIVE"),
                      admin ? QStringLiteral(" GRANT ADMIN ROLE") : QString()));
    executar(QStringLiteral("GRANT %1 TO %2").arg(quoted(papel), quoted(usuario)));
    if (admin) {
        executar(QStringLiteral("GRANT RDB$ADMIN TO %1").arg(quoted(usuario)));
    }
    auditar(QStringLiteral("%1 criado, papel %2%3")
                .arg(usuario, papel, ativo ? QString() : QStringLiteral(", inativo")));
}

void UsuariosProvider::alterar(provider::DeltaDataSet& DeltaDS) {
    provider::DeltaField nome = DeltaDS.fieldByName(QStringLiteral("USUARIO"));
    const QString usuario = textOf(nome.oldValue()).toUpper();
    if (!nome.newValue().isEmpty() && textOf(nome.newValue()).toUpper() != usuario) {
        throw Error(QStringLiteral("O nome do usuário %1 não muda: crie um usuário novo e "
                                   "desative este.")
                        .arg(usuario));
    }
    const Estado agora = estadoDe(conexaoUsuarios, usuario);
    if (!agora.existe) {
        throw Error(QStringLiteral("O usuário %1 não existe mais.").arg(usuario));
    }
    alterados_.append(usuario);
    const bool proprio = usuario == servidor_.sqlConexao.settings().userName.trimmed().toUpper();

    provider::DeltaField ativoField = DeltaDS.fieldByName(QStringLiteral("ATIVO"));
    provider::DeltaField papelField = DeltaDS.fieldByName(QStringLiteral("PAPEL"));
    provider::DeltaField senhaField = DeltaDS.fieldByName(QStringLiteral("SENHA"));
    // A field the save changes must still hold what this desk was shown.
    if ((!ativoField.newValue().isEmpty() &&
         textOf(ativoField.oldValue()) !=
             (agora.ativo ? QLatin1String("S") : QLatin1String("N"))) ||
        (!papelField.newValue().isEmpty() && textOf(papelField.oldValue()) != agora.papel)) {
        throw Error(RecordChangedElsewhere);
    }

    if (!senhaField.newValue().isEmpty() && !senhaField.newValue().isNull()) {
        executar(QStringLiteral("ALTER USER %1 PASSWORD %2")
                     .arg(quoted(usuario), senhaLiteral(usuario, senhaField.newValue())));
        auditar(QStringLiteral("senha de %1 redefinida").arg(usuario));
    }
    if (!ativoField.newValue().isEmpty()) {
        const bool ativo = ativoDado(usuario, ativoField.newValue());
        if (proprio && !ativo) {
            throw Error(
                QStringLiteral("Você não pode desativar o seu próprio usuário (%1).").arg(usuario));
        }
        if (ativo != agora.ativo) {
            executar(QStringLiteral("ALTER USER %1 %2")
                         .arg(quoted(usuario),
                              ativo ? QStringLiteral("ACTIVE") : QStringLiteral("INACTIVE")));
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
        if (papel != agora.papel) {
            // Every grant of a desk role, and the user management's, whoever made it.
            db::Statement grants(
                conexaoUsuarios,
                QStringLiteral("SELECT TRIM(RDB$RELATION_NAME), TRIM(RDB$GRANTOR) "
                               "FROM RDB$USER_PRIVILEGES WHERE RDB$USER = ? "
                               "AND RDB$USER_TYPE = 8 AND RDB$PRIVILEGE = 'M' AND "
                               "RDB$RELATION_NAME IN ('ADMIN', 'ACERVO', 'BALCAO', 'RDB$ADMIN')"));
            QList<QPair<QString, QString>> revoked;
            VariantList row;
            std::unique_ptr<db::Cursor> cursor = grants.open({Variant(usuario)});
            while (cursor->fetch(row)) {
                revoked.append({row.value(0).toString(), row.value(1).toString()});
            }
            cursor->close();
            for (const auto& [role, grantor] : revoked) {
                executar(QStringLiteral("REVOKE %1 FROM %2 GRANTED BY %3")
                             .arg(quoted(role), quoted(usuario), quoted(grantor)));
            }
            const bool admin = papel == QLatin1String("ADMIN");
            executar(QStringLiteral("GRANT %1 TO %2").arg(quoted(papel), quoted(usuario)));
            if (admin) {
                executar(QStringLiteral("GRANT RDB$ADMIN TO %1").arg(quoted(usuario)));
            }
            if (admin != (agora.papel == QLatin1String("ADMIN"))) {
                executar(QStringLiteral("ALTER USER %1 %2 ADMIN ROLE")
                             .arg(quoted(usuario),
                                  admin ? QStringLiteral("GRANT") : QStringLiteral("REVOKE")));
            }
            auditar(QStringLiteral("papel de %1: %2 para %3")
                        .arg(usuario,
                             agora.papel.isEmpty() ? QStringLiteral("nenhum") : agora.papel,
                             papel));
        }
    }
}

} // namespace folio::server
