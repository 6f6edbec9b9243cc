#pragma once

#include "platform/com/LinkLimits.h"
#include "platform/db/Connection.h"

namespace folio::server {

// The database settings of ServerFolio's connection: the shipped defaults,
// overridden by FOLIO_DATABASE, FOLIO_DB_USER (the embedded engine's user)
// and
// FOLIO_LOCK_TIMEOUT (seconds a transaction waits for a row another one
// holds; default 10, 0 waits without end). They hold no password: none is
// built in, and through a Firebird server every link logs in as the
// librarian (Servidor::Entrar). Throws folio::Error for a setting it cannot
// read.
db::ConnectionSettings connectionSettings();

// Whether database ("host:BIBLIOTECA", "host/port:path") is reached through
// a Firebird server, which checks passwords, rather than the embedded engine.
bool throughServer(const QString& database);
// Whether the Firebird server of database listens beyond this machine's
// loopback: another host, or a local server whose RemoteBindAddress in
// configuration is not a loopback address (unset: every address).
bool listensBeyondLoopback(const QString& database, const QString& configuration);
// The message that refuses settings holding the password earlier versions
// built in, on a server that listens beyond loopback; empty when they pass.
// configuration: Firebird's firebird.conf (empty: the system's).
QString oldDefaultPasswordRefusal(const db::ConnectionSettings& settings,
                                  const QString& configuration = QString());

// ServerFolio's own database user, which holds the desk's roles and opens
// every desk's attachment (with the role of the librarian who logged in
// there), and manages the desk's users on an ADMIN's behalf: FOLIO_SERVICE_USER
// (default FOLIO_SERVIDOR) with the password on the first line of the file
// FOLIO_SERVICE_PASSWORD_FILE (default: the credential folio-service-password
// that systemd hands the service, in CREDENTIALS_DIRECTORY, else
// /etc/folio/service.password). The file must be a regular file of root's or
// of this process's user that nobody else may read (mode 0600 or 0400). The
// password is never logged or shown. Throws folio::Error, in Portuguese,
// naming the setting, when the file will not do.
struct ContaDeServico {
    QString usuario;
    QString senha;
};
ContaDeServico contaDeServico();
// The default name of ServerFolio's user.
inline constexpr auto DefaultServiceUser = "FOLIO_SERVIDOR";

// The limits of the desks' links: the defaults, overridden by
// FOLIO_LINK_LIMIT (links at once, default 256), FOLIO_IDLE_TIMEOUT
// (seconds without a request before a link is closed, default 28800: 8
// hours), FOLIO_FRAME_TIMEOUT (seconds a frame may take to arrive whole,
// default 30), FOLIO_LOGIN_TIMEOUT (seconds a link may take to log in,
// default 30) and FOLIO_LOGIN_PENDING_LIMIT (links open at once that have
// not logged in, default 160). Throws folio::Error for a setting it cannot
// read.
com::LinkLimits linkLimits();

// The days ServerFolio keeps the identity and answer of each stored save
// (provider::BatchLedger): FOLIO_LOTE_DIAS, default 7, 0 to 36500. Throws
// folio::Error for a setting it cannot read.
int batchLedgerDays();

// The longest idle and frame timeouts the settings take, in seconds.
inline constexpr int LongestIdleTimeout = 7 * 24 * 3600;
inline constexpr int LongestFrameTimeout = 3600;

} // namespace folio::server
