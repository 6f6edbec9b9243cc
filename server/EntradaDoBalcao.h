#pragma once

#include "platform/db/Connection.h"
#include "server/Settings.h"

#include <QString>

#include <functional>
#include <memory>

namespace folio::server {

// The login of one desk's link, from the name typed to the link's own
// attachment, and what the link keeps of it (who, with which role).
//
// A link that reaches the database through a Firebird server serves nothing
// until it has logged in. The librarian's own Firebird user only proves who
// they are: an attachment as them (SRP checks the password) reads their desk
// role from FOLIO_USUARIO through FOLIO_PAPEL_DE_ENTRADA, the one thing that
// user may run. The link's attachment is then opened as ServerFolio's own
// user (ContaDeServico), which holds the three desk roles, with the
// librarian's role, so that its rights are exactly the role's, and with the
// librarian's name in its USER_SESSION context, which the audit trail
// records. The librarian's attachment stays until the link's is open (the
// database stays open on the server meanwhile) and goes then.
//
// Before any attachment: names Firebird would misread or cut, SYSDBA and
// ServerFolio's own user are refused, and a name or local account held after
// wrong passwords is refused at once (ControleDeEntrada). No lock of the
// process is held while Firebird is asked anything: the holds and the open
// links' registry (EntradasAbertas) are in-memory maps under their own short
// locks, so a Firebird server that stalls one login's attachment or read
// stalls neither another desk's login nor the closing of a link.
//
// One thread, the link's, uses it (the link's close may come from others,
// through EntradasAbertas, and touches nothing here).
class EntradaDoBalcao {
public:
    // What a librarian's own attachment learns of them: the name as
    // Firebird keeps it and their row of FOLIO_USUARIO (an empty role when
    // they have none).
    struct Quem {
        QString usuario;
        QString papel;
        bool ativo = false;
    };
    // The proof of a librarian's password: who they are, and their own
    // attachment, kept until the link's attachment is open.
    struct Prova {
        Quem quem;
        std::unique_ptr<db::Connection> anexo;
    };
    // Proves the password of settings (the librarian's own user, no role)
    // and reads who they are; throws db errors as Firebird gives them.
    using Leitor = std::function<Prova(const db::ConnectionSettings& settings)>;

    // conexao is the link's own connection, which the login opens.
    explicit EntradaDoBalcao(db::Connection& conexao);
    ~EntradaDoBalcao();
    EntradaDoBalcao(const EntradaDoBalcao&) = delete;
    EntradaDoBalcao& operator=(const EntradaDoBalcao&) = delete;

    // Whether the link must log in (it reaches a Firebird server).
    bool exigida() const { return exigida_; }
    void marcarExigida(bool exige) { exigida_ = exige; }

    // Logs the link in as usuario with senha and answers the role it works
    // with ("ADMIN", "ACERVO" or "BALCAO"), or an empty text where no login
    // is asked. Throws folio::Error with a Portuguese message when the name
    // will not do, is held after wrong passwords, the user or the password
    // is wrong (after the least time of a refusal), the user has no desk
    // role or is disabled at the desk, is SYSDBA or ServerFolio's own user,
    // ServerFolio's user cannot be read or lacks the role, or the link
    // logged in already; the link then stays as it was. The password goes
    // to Firebird only and no copy of it is kept.
    QString entrar(const QString& usuario, const QString& senha);
    // Throws folio::Error, saying that the desk must log in first, while the
    // link asks for a login it has not had; and, once the link's attachment
    // was lost after its login with no password to open another, that the
    // desk must log in again (the link closes then). A link logged in keeps
    // ServerFolio's password, never the librarian's, and opens its
    // attachment again as it was.
    void exigir() const;

    // The role of the login; empty where none was asked.
    const QString& papel() const { return papel_; }
    // The librarian logged in, as Firebird keeps the name; empty where no
    // login was asked.
    const QString& usuario() const { return usuario_; }

    // ServerFolio's own user for the logins, read once for the process's
    // links; without it the first login reads it.
    void usarContaDeServico(std::shared_ptr<const ContaDeServico> conta);
    // ServerFolio's own user, read now if no login read it yet; throws
    // folio::Error (Portuguese) when it cannot be read.
    const ContaDeServico& contaDeServico();
    // How a password is proven; the default attaches to the database.
    void usarLeitor(Leitor leitor) { leitor_ = std::move(leitor); }
    // The local account the link's desk comes from (its uid as text; empty
    // when not known), which the back-off of wrong passwords counts by.
    void marcarConta(const QString& conta) { conta_ = conta; }
    // Called with the user once a login worked (the link's context
    // registers the link under it, see EntradasAbertas).
    void aoEntrar(std::function<void(const QString&)> entrou) { aoEntrar_ = std::move(entrou); }
    // How the link is closed once its attachment was lost.
    void aoPerderAnexo(std::function<void()> fechar) { aoPerderAnexo_ = std::move(fechar); }

    // The default proof: an attachment as the librarian, reading
    // FOLIO_PAPEL_DE_ENTRADA.
    static Prova provarNoBanco(const db::ConnectionSettings& settings);

private:
    QString entrarNoBanco(const QString& nome, QString senha);

    db::Connection& conexao_;
    bool exigida_ = false;
    bool entrou_ = false;
    QString papel_;
    QString usuario_;
    QString conta_;
    std::shared_ptr<const ContaDeServico> servico_;
    Leitor leitor_;
    std::function<void(const QString&)> aoEntrar_;
    std::function<void()> aoPerderAnexo_;
};

// The name under which a desk's attachment carries its librarian in its
// USER_SESSION context, which FOLIO_AUDITORIA_QUEM reads.
inline constexpr auto SessionUser = "FOLIO_USUARIO";

} // namespace folio::server
