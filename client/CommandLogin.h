#pragma once

#include "client/Entrada.h"

namespace folio::client {

// How ClientFolio's command-line modes (--labels, --overdue) log in where
// the server asks for a login, with no window to ask in: the user is
// FOLIO_USER and the password the first line of FOLIO_PASSWORD_FILE, a file
// that only its owner may read (mode 0600 or 0400), as a nightly job keeps
// it. Without FOLIO_USER, and on a terminal, it asks there ("Usuário : ",
// "Senha : " without echo). It tries once: a refusal is the command's
// failure, with the server's reason.
Entrada::Pedir commandLogin();

// Hooks the login to the registration module's connection of principal, as
// ClientProgram does for the desk.
class TDMPrincipal;
void logInOnOpen(TDMPrincipal& principal, Entrada& entrada);

} // namespace folio::client
