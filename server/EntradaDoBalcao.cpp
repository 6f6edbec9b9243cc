#include "server/EntradaDoBalcao.h"

#include "platform/db/Statement.h"
#include "platform/variant/Error.h"
#include "platform/variant/Wipe.h"
#include "schema/Contract.h"
#include "schema/ContratoLeitor.h"
#include "server/ControleDeEntrada.h"

#include <QElapsedTimer>

namespace folio::server {

namespace {

constexpr qint64 WrongLogin = 335544472; // isc_login

// The role the attachment works with ("NONE" for none).
QString papelDaConexao(db::Connection& connection) {
    db::Statement role(connection, QStringLiteral("SELECT TRIM(CURRENT_ROLE) FROM RDB$DATABASE"));
    VariantList row;
    std::unique_ptr<db::Cursor> cursor = role.open({});
    const QString papel = cursor->fetch(row) ? row.value(0).toString() : QString();
    cursor->close();
    return papel;
}

bool isDeskRole(const QString& papel) {
    for (const char* known : schema::Papeis) {
        if (papel == QLatin1String(known)) {
            return true;
        }
    }
    // The web catalogue's own user logs in like a desk, with its own role.
    return papel == QLatin1String(schema::PapelLeitorWeb);
}

// Closes a connection that nothing of the link uses any more.
void fechar(db::Connection& connection) {
    try {
        connection.close();
    } catch (const Error&) {
        // Nothing of it was in use: a failed detach leaves nothing.
    }
}

} // namespace

EntradaDoBalcao::EntradaDoBalcao(db::Connection& conexao)
    : conexao_(conexao), leitor_(&EntradaDoBalcao::provarNoBanco) {}

EntradaDoBalcao::~EntradaDoBalcao() = default;

EntradaDoBalcao::Prova EntradaDoBalcao::provarNoBanco(const db::ConnectionSettings& settings) {
    Prova prova;
    prova.anexo = std::make_unique<db::Connection>(settings);
    prova.anexo->open();
    db::Statement read(*prova.anexo,
                       QStringLiteral("SELECT TRIM(CURRENT_USER), TRIM(P.PAPEL), P.ATIVO "
                                      "FROM FOLIO_PAPEL_DE_ENTRADA P"));
    VariantList row;
    std::unique_ptr<db::Cursor> cursor = read.open({});
    if (cursor->fetch(row)) {
        prova.quem.usuario = row.value(0).toString();
        prova.quem.papel = row.value(1).isNull() ? QString() : row.value(1).toString();
        prova.quem.ativo = !row.value(2).isNull() && row.value(2).toString() == QLatin1String("S");
    }
    cursor->close();
    return prova;
}

void EntradaDoBalcao::usarContaDeServico(std::shared_ptr<const ContaDeServico> conta) {
    servico_ = std::move(conta);
}

const ContaDeServico& EntradaDoBalcao::contaDeServico() {
    if (!servico_) {
        servico_ = std::make_shared<const ContaDeServico>(server::contaDeServico());
    }
    return *servico_;
}

void EntradaDoBalcao::exigir() const {
    if (exigida_ && entrou_ && !conexao_.isOpen() && conexao_.settings().password.isEmpty()) {
        // The attachment was lost (the Firebird server restarted, the
        // attachment was cut): without the password the link cannot open
        // another, so it closes, and the desk logs in on a new one, which
        // also reads the librarian's role and state anew.
        if (aoPerderAnexo_) {
            aoPerderAnexo_();
        }
        throw Error(QStringLiteral("A ligação com o banco de dados caiu: entre de novo com "
                                   "usuário e senha."));
    }
    if (exigida_ && !entrou_) {
        throw Error(QStringLiteral("É preciso entrar com usuário e senha antes de usar o balcão."));
    }
}

QString EntradaDoBalcao::entrar(const QString& usuario, const QString& senha) {
    if (!exigida_) {
        return QString();
    }
    if (entrou_) {
        throw Error(QStringLiteral("Esta estação já entrou como %1.").arg(usuario_));
    }
    // Nothing of a name Firebird would read otherwise goes to it.
    if (const QString recusa = ControleDeEntrada::recusaDoNome(usuario, senha); !recusa.isEmpty()) {
        throw Error(recusa);
    }
    const QString nome = usuario.trimmed();
    if (nome.isEmpty() || senha.isEmpty()) {
        throw Error(QStringLiteral("Informe o usuário e a senha."));
    }
    if (nome.compare(QLatin1String("SYSDBA"), Qt::CaseInsensitive) == 0) {
        throw Error(QStringLiteral(
            "O usuário SYSDBA não entra no balcão: entre com o seu próprio usuário."));
    }
    const ContaDeServico& conta = contaDeServico();
    if (nome.compare(conta.usuario, Qt::CaseInsensitive) == 0) {
        throw Error(QStringLiteral("O usuário %1 é o do servidor de aplicação e não entra no "
                                   "balcão: entre com o seu próprio usuário.")
                        .arg(conta.usuario));
    }
    ControleDeEntrada& controle = ControleDeEntrada::doProcesso();
    controle.conferir(nome, conta_);
    QElapsedTimer inicio;
    inicio.start();
    QString papel;
    try {
        // A copy of its own, which is overwritten once it has served.
        papel = entrarNoBanco(nome, QString(senha.constData(), senha.size()));
    } catch (const Error& error) {
        if (error.code() == WrongLogin) {
            controle.falhou(nome, conta_);
            controle.esperarPiso(inicio);
        }
        throw;
    }
    controle.entrou(nome);
    if (aoEntrar_) {
        aoEntrar_(usuario_);
    }
    return papel;
}

QString EntradaDoBalcao::entrarNoBanco(const QString& nome, QString senha) {
    const db::ConnectionSettings before = conexao_.settings();
    db::ConnectionSettings settings = before;
    settings.userName = nome;
    settings.password = senha;
    settings.roleName.clear();
    settings.userSession.clear();
    // Whatever fails below leaves the link closed, without a password.
    auto restore = [&] {
        fechar(conexao_);
        conexao_.setSettings(before);
    };
    auto falhou = [&](const Error& error) {
        restore();
        if (error.code() == WrongLogin) {
            return Error(
                QStringLiteral("Usuário ou senha inválidos: o banco não reconhece o usuário "
                               "%1 com essa senha.")
                    .arg(nome),
                WrongLogin);
        }
        return Error(
            QStringLiteral("Não foi possível entrar como %1: %2").arg(nome, error.message()),
            error.code());
    };
    const QString refusal = oldDefaultPasswordRefusal(settings);
    if (!refusal.isEmpty()) {
        wipe(senha);
        throw Error(refusal);
    }
    fechar(conexao_);

    // The password, proven by an attachment as the librarian, which reads
    // their desk role and may do nothing else. It stays until the link's own
    // is open, so that the database stays open meanwhile: a database that
    // nobody holds is opened anew by the next attachment, and Firebird keeps
    // the attachments that race that opening waiting a second. It goes with
    // this call, however it ends.
    Prova prova;
    try {
        prova = leitor_(settings);
    } catch (const Error& error) {
        wipe(senha);
        throw falhou(error);
    }
    // Every copy of the password shares senha's characters: all go at once.
    wipe(senha);
    settings.password = QString();
    if (prova.anexo) {
        prova.anexo->forgetPassword();
    }
    const Quem& quem = prova.quem;
    if (!isDeskRole(quem.papel)) {
        restore();
        throw Error(
            QStringLiteral("O usuário %1 não tem papel no balcão (BALCAO, ACERVO ou ADMIN): "
                           "peça a um administrador.")
                .arg(nome));
    }
    if (!quem.ativo) {
        restore();
        throw Error(QStringLiteral("O usuário %1 está desativado no balcão: peça a um "
                                   "administrador.")
                        .arg(nome));
    }

    // The link's attachment: ServerFolio's user with the librarian's role,
    // whose rights are the role's, working for the librarian.
    const ContaDeServico& conta = contaDeServico();
    settings = before;
    settings.userName = conta.usuario;
    settings.password = QString(conta.senha.constData(), conta.senha.size());
    settings.roleName = quem.papel;
    settings.userSession = {{QString::fromLatin1(SessionUser), quem.usuario}};
    conexao_.setSettings(settings);
    try {
        conexao_.open();
    } catch (const Error& error) {
        restore();
        if (error.code() == WrongLogin) {
            throw Error(QStringLiteral("O servidor de aplicação não entra no banco como %1: a "
                                       "senha de FOLIO_SERVICE_PASSWORD_FILE não é a dele "
                                       "(como root, execute folio-create-service-user).")
                            .arg(conta.usuario));
        }
        throw Error(
            QStringLiteral("Não foi possível entrar como %1: %2").arg(nome, error.message()),
            error.code());
    }
    QString papelAberto;
    try {
        papelAberto = papelDaConexao(conexao_);
    } catch (const Error& error) {
        throw falhou(error);
    }
    // Firebird takes a role its user was not granted as none.
    if (papelAberto != quem.papel) {
        restore();
        throw Error(QStringLiteral("O usuário do servidor de aplicação (%1) não tem o papel %2 "
                                   "no banco: como root, execute folio-create-service-user.")
                        .arg(conta.usuario, quem.papel));
    }
    // The link keeps its copy of ServerFolio's password (never the
    // librarian's): an attachment lost (the Firebird server restarted, the
    // attachment cut) is opened again as it was, with the librarian's role
    // and name, and the desk goes on; it goes with the link.
    entrou_ = true;
    usuario_ = quem.usuario;
    papel_ = quem.papel;
    return papel_;
}

} // namespace folio::server
