#pragma once

#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/variant/Variant.h"

#include <QLabel>
#include <QWidget>

#include <map>
#include <memory>

namespace folio::server {

// ServerFolio's main window. It shows that the server runs and owns the one
// database connection that every module instance shares.
class TfrmServidor : public QWidget {
    Q_OBJECT

public:
    explicit TfrmServidor(const db::ConnectionSettings& settings, QWidget* parent = nullptr);
    ~TfrmServidor() override;

    // Runs statement in a transaction of its own (descriptor 1, read
    // committed) and answers the whole result as a data packet (a byte-string
    // variant), or Null when anything failed. Never throws.
    Variant ExecutarConsulta(const QString& statement);
    // The next value of the generator GEN_<column>, drawn in a transaction
    // of its own (descriptor 1, read committed), or -1 when it cannot be
    // drawn. Never throws.
    qint32 GerarCodigo(const QString& column);

    db::Connection sqlConexao;
    QLabel* Label1;

private:
    // The prepared key draws, by key column; they go before sqlConexao.
    std::map<QString, std::unique_ptr<db::Statement>> keyDraws_;
};

// The program-wide main window, set while it exists.
extern TfrmServidor* frmServidor;

// frmServidor, for the modules that use its connection; throws when there is none.
TfrmServidor& mainWindow();

} // namespace folio::server
