#pragma once

#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/variant/Variant.h"
#include "server/Settings.h"

#include <QLabel>
#include <QWidget>

#include <map>
#include <memory>

namespace folio::server {

// The server's database work: a connection, and the two query operations
// that the modules call on it. Each desk's link has one of its own (in its
// LinkContext), with its own attachment, so that one desk's commit holds up
// no other desk's fetch; the main window is one as well. One thread uses it:
// the link's (or the main thread, for the window's).
class Servidor {
public:
    explicit Servidor(const db::ConnectionSettings& settings);
    virtual ~Servidor();
    Servidor(const Servidor&) = delete;
    Servidor& operator=(const Servidor&) = delete;

    // Runs statement in a transaction of its own (descriptor 1, read
    // committed) and answers the whole result as a data packet (a byte-string
    // variant), or Null when anything failed. Never throws.
    Variant ExecutarConsulta(const QString& statement);
    // The next value of the generator GEN_<column>, drawn in a transaction
    // of its own (descriptor 1, read committed), or -1 when it cannot be
    // drawn (the reason is then in ultimoErroDeGeracao()). Never throws.
    qint32 GerarCodigo(const QString& column);
    // Why the last draw of GerarCodigo answered -1: Firebird's message, or
    // ours when the value drawn is no key; empty after a draw that worked.
    const QString& ultimoErroDeGeracao() const { return drawError_; }
    // The key a record being inserted takes: GerarCodigo's value, or, when
    // the draw failed, throws folio::Error "Não foi possível gerar o código
    // de <column>: <reason>", which fails the record's save.
    qint32 codigoNovo(const QString& column);

    db::Connection sqlConexao;

    // The login of a desk's link. A link that reaches the database through a
    // Firebird server (beginThreadServidor marks it) serves nothing until it
    // has logged in. The librarian's own Firebird user only proves who they
    // are: an attachment as them, closed at once, checks the password and
    // reads their desk role (FOLIO_USUARIO, through FOLIO_PAPEL_DE_ENTRADA).
    // The link's attachment is then opened as ServerFolio's own user
    // (contaDeServico()) with that role, so its rights are the role's, and
    // with the librarian's name in its context, which the audit trail
    // records. The embedded engine checks no password, and the main window
    // serves no link: neither asks.
    bool ExigeEntrada() const { return exigeEntrada_; }
    // Logs the link in as usuario with senha and answers the role it works
    // with ("ADMIN", "ACERVO" or "BALCAO"), or an empty text where no login
    // is asked. Throws folio::Error with a Portuguese message when the user
    // or the password is wrong, the user has no desk role or is disabled at
    // the desk, is SYSDBA or ServerFolio's own user, ServerFolio's user
    // cannot be read or lacks the role, or the link logged in already; the
    // link then stays as it was. The password goes to Firebird only.
    QString Entrar(const QString& usuario, const QString& senha);
    // Throws folio::Error, saying that the desk must log in first, while the
    // link asks for a login it has not had.
    void exigirEntrada() const;
    // ServerFolio's own user for the logins; without it the first login
    // reads it (contaDeServico()).
    void usarContaDeServico(std::shared_ptr<const ContaDeServico> conta);
    // ServerFolio's own user, read now if no login read it yet; throws
    // folio::Error (Portuguese) when it cannot be read.
    const ContaDeServico& contaDeServico();
    // The role of the login; empty where none was asked.
    const QString& papel() const { return papel_; }
    // The librarian logged in, as Firebird keeps the name; empty where no
    // login was asked.
    const QString& usuario() const { return usuario_; }
    void marcarExigeEntrada(bool exige) { exigeEntrada_ = exige; }

private:
    bool exigeEntrada_ = false;
    QString entrouComo(const QString& usuario, const QString& papel);

    std::shared_ptr<const ContaDeServico> conta_;
    bool entrou_ = false;
    QString papel_;
    QString usuario_;
    // The prepared key draws, by key column; they go before sqlConexao.
    std::map<QString, std::unique_ptr<db::Statement>> keyDraws_;
    QString drawError_;
};

// The name under which a desk's attachment carries its librarian in its
// USER_SESSION context, which FOLIO_AUDITORIA_QUEM reads.
inline constexpr auto SessionUser = "FOLIO_USUARIO";

// ServerFolio's main window. It shows that the server runs; the desks'
// modules use their links' own connections, never the window's. Main thread
// only.
class TfrmServidor : public QWidget, public Servidor {
    Q_OBJECT

public:
    explicit TfrmServidor(const db::ConnectionSettings& settings, QWidget* parent = nullptr);
    ~TfrmServidor() override;

    QLabel* Label1;
};

// The program-wide main window, set while it exists; read on the main
// thread only.
extern TfrmServidor* frmServidor;

} // namespace folio::server
