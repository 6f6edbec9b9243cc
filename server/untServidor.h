#pragma once

#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/variant/Variant.h"

#include <QLabel>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

namespace folio::server {

// The server's database work: a connection, and the two query operations
// that the modules call on it. Each desk's link has one of its own (in its
// LinkContext), with its own attachment, so that one desk's commit holds up
// no other desk's fetch; the main window is one as well. One thread uses it:
// the link's (or the main thread, for the window's).
class LeitorDePapeis;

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
    // de <column>: <reason>", which fails the record's save; a database
    // fault's sentence (the link lost) stays the error's face then, the
    // draw and Firebird's text its details.
    qint32 codigoNovo(const QString& column);

    db::Connection sqlConexao;

    // The login of a desk's link. A link that reaches the database through a
    // Firebird server (beginThreadServidor marks it) serves nothing until it
    // has logged in: its attachment is then opened as the librarian's own
    // Firebird user, with the role granted to them. The embedded engine
    // checks no password, and the main window serves no link: neither asks.
    bool ExigeEntrada() const { return exigeEntrada_; }
    // Logs the link in as usuario with senha and answers the role it works
    // with ("ADMIN", "ACERVO" or "BALCAO", the first one granted), or an
    // empty text where no login is asked. Throws folio::Error with a
    // Portuguese message when the user or the password is wrong, the user
    // has none of the roles, is SYSDBA, or the link logged in already; the
    // link then stays as it was. A name with a control character or longer
    // than Firebird's, and a name or account held after wrong passwords
    // (ControleDeEntrada), are refused before any attachment. The password
    // goes to Firebird only, and is overwritten once the attachment is open.
    QString Entrar(const QString& usuario, const QString& senha);
    // Throws folio::Error, saying that the desk must log in first, while the
    // link asks for a login it has not had.
    void exigirEntrada() const;
    // The roles of later logins are read through leitor, which the
    // process's links share (see LeitorDePapeis); without it each login
    // reads its own.
    void usarLeitorDePapeis(std::shared_ptr<LeitorDePapeis> leitor);
    // The role of the login; empty where none was asked.
    const QString& papel() const { return papel_; }
    void marcarExigeEntrada(bool exige) { exigeEntrada_ = exige; }
    // The local account the link's desk comes from (its uid as text; empty
    // when not known), which the back-off of wrong passwords counts by.
    void marcarConta(const QString& conta) { conta_ = conta; }
    // Called with the user once a login worked (the link's context
    // registers the link under it, see EntradasAbertas).
    void aoEntrar(std::function<void(const QString&)> entrou) { aoEntrar_ = std::move(entrou); }
    // How the link is closed once its attachment was lost: the password is
    // not kept beyond the login, so the desk logs in again on a new link.
    void aoPerderAnexo(std::function<void()> fechar) { aoPerderAnexo_ = std::move(fechar); }

private:
    bool exigeEntrada_ = false;
    QString entrouComo(const QString& papel);
    // The login's attachment itself, after the checks of Entrar.
    QString entrarNoBanco(const QString& nome, const QString& senha);

    QString conta_;
    std::function<void(const QString&)> aoEntrar_;
    std::function<void()> aoPerderAnexo_;

    std::shared_ptr<LeitorDePapeis> leitor_;
    bool entrou_ = false;
    QString papel_;
    // The prepared key draws, by key column; they go before sqlConexao.
    std::map<QString, std::unique_ptr<db::Statement>> keyDraws_;
    QString drawError_;
};

// The widest of the desk's roles (schema::Papeis) granted to usuario, or to
// the attachment's own user where usuario is empty; empty when none is.
QString papelConcedido(db::Connection& connection, const QString& usuario = QString());
// The widest of the desk's roles among those granted; LEITOR_WEB (the web
// catalogue's) where it is granted and none of them is; empty for none.
QString papelMaisAmplo(const QStringList& concedidos);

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
