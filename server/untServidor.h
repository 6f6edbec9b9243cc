#pragma once

#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/variant/Variant.h"
#include "server/EntradaDoBalcao.h"
#include "server/Settings.h"

#include <QLabel>
#include <QWidget>

#include <map>
#include <memory>

namespace folio::server {

class LeitorDePapeis;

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
    // de <column>: <reason>", which fails the record's save; a database
    // fault's sentence (the link lost) stays the error's face then, the
    // draw and Firebird's text its details.
    qint32 codigoNovo(const QString& column);

    db::Connection sqlConexao;

    // The login of a desk's link (see EntradaDoBalcao). A link that reaches
    // the database through a Firebird server (beginThreadServidor marks it)
    // serves nothing until it has logged in; the embedded engine checks no
    // password, and the main window serves no link: neither asks.
    bool ExigeEntrada() const { return entrada_.exigida(); }
    // Logs the link in (EntradaDoBalcao::entrar): answers the role it works
    // with, or an empty text where no login is asked; throws folio::Error in
    // Portuguese when refused.
    QString Entrar(const QString& usuario, const QString& senha) {
        return entrada_.entrar(usuario, senha);
    }
    // Throws folio::Error while the link has not logged in, or lost its
    // attachment after the login (EntradaDoBalcao::exigir).
    void exigirEntrada() const { entrada_.exigir(); }
    void marcarExigeEntrada(bool exige) { entrada_.marcarExigida(exige); }
    // The role of the login; empty where none was asked.
    const QString& papel() const { return entrada_.papel(); }
    // The librarian logged in, as Firebird keeps the name; empty where no
    // login was asked.
    const QString& usuario() const { return entrada_.usuario(); }
    // ServerFolio's own user (EntradaDoBalcao::contaDeServico).
    const ContaDeServico& contaDeServico() { return entrada_.contaDeServico(); }
    EntradaDoBalcao& entrada() { return entrada_; }

private:
    EntradaDoBalcao entrada_{sqlConexao};
    // The prepared key draws, by key column; they go before sqlConexao.
    std::map<QString, std::unique_ptr<db::Statement>> keyDraws_;
    QString drawError_;
};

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
