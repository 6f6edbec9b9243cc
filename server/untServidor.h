#pragma once

#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/variant/Variant.h"

#include <QLabel>
#include <QWidget>

#include <map>
#include <memory>

namespace folio::server {

// The server's database work: a connection, and the two query operations
// that the modules call on it. The main window is one. Where ServerFolio
// serves each desk's link on a thread of its own, that thread has one of its
// own as well (beginThreadServidor), with its own attachment, so that one
// desk's commit holds up no other desk's fetch. One thread uses it.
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
    // drawn. Never throws.
    qint32 GerarCodigo(const QString& column);
    // GerarCodigo for a record being written: a key that cannot be drawn
    // refuses the record (throws folio::Error) with the reason, never
    // writes -1 as its key.
    qint32 drawnKey(const QString& column);

    db::Connection sqlConexao;

private:
    QString drawFailure_; // why GerarCodigo last answered -1
    // The prepared key draws, by key column; they go before sqlConexao.
    std::map<QString, std::unique_ptr<db::Statement>> keyDraws_;
};

// ServerFolio's main window. It shows that the server runs; its connection
// serves the modules made on the main thread.
class TfrmServidor : public QWidget, public Servidor {
    Q_OBJECT

public:
    explicit TfrmServidor(const db::ConnectionSettings& settings, QWidget* parent = nullptr);
    ~TfrmServidor() override;

    QLabel* Label1;
};

// The program-wide main window, set while it exists.
extern TfrmServidor* frmServidor;

// frmServidor; throws when there is none.
TfrmServidor& mainWindow();

// The Servidor of the calling thread, for the modules made there: its own
// where beginThreadServidor gave it one, else the main window's; throws
// when there is neither.
Servidor& threadServidor();

// Gives the calling thread a Servidor of its own on settings (its
// connection opens on first use), until the answer is dropped, on the same
// thread, after the modules that use it are gone.
std::shared_ptr<void> beginThreadServidor(const db::ConnectionSettings& settings);

} // namespace folio::server
