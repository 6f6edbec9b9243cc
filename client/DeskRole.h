#pragma once

#include <QString>

namespace folio::client::mesa {

// The role the server gave this desk's login ("ADMIN", "ACERVO" or
// "BALCAO"), set once the desk logged in; empty where no login is asked
// (everything allowed, as before). The server enforces the rights; the desk
// follows them so that nobody is offered what would be refused. Used on the
// user-interface thread.
void definirPapel(const QString& papel);
const QString& papel();

// Whether the desk's role changes the register that provider serves: BALCAO
// the persons and loans, ACERVO the publishers and books, ADMIN all of them.
// Every role reads every register.
bool podeAlterar(const QString& provider);

// Whether this desk may lend or renew past the overdue block, when the
// library lets only ADMIN do it (soAdmin) or any desk user.
bool podeLiberarAtraso(bool soAdmin);

} // namespace folio::client::mesa
