#pragma once

#include "platform/db/Connection.h"
#include "platform/db/SqlDataset.h"
#include "platform/provider/DataSetProvider.h"

namespace folio::server {

class Servidor;

// dspUsuarios (schema/Contract.h): the desk's users, served to a link whose
// login has the role ADMIN, or where no login is asked (the embedded engine);
// any other caller is refused before anything is read.
//
// Firebird's user management answers only an attachment with the role
// RDB$ADMIN, so the provider works on an attachment of its own, opened as
// the link's user with that role (the ADMIN user needs RDB$ADMIN granted in
// BIBLIOTECA and the admin role of the security database: GRANT RDB$ADMIN TO
// ANA; ALTER USER ANA GRANT ADMIN ROLE). A save's statements (CREATE USER,
// ALTER USER, GRANT, REVOKE) and the audit rows that say what it did run in
// one transaction of that attachment: all of a save is stored, or none.
//
// A save is refused, naming the user, when a name is not a plain name of
// letters, digits and '_', a password is missing or holds a control
// character, a role is none of the desk's, the user exists already (insert)
// or no longer (modification), another desk changed the user meanwhile, a
// deletion is asked, or the ADMIN would disable or demote their own login.
// Used on its link's thread only.
class UsuariosProvider {
public:
    explicit UsuariosProvider(Servidor& servidor);

    db::Connection conexaoUsuarios;
    db::SqlDataset sqlUsuarios;
    provider::DataSetProvider dspUsuarios;

private:
    void admitir();
    void dspUsuariosBeforeUpdateRecord(provider::DeltaDataSet& DeltaDS, data::UpdateKind UpdateKind,
                                       bool& Applied);
    void criar(provider::DeltaDataSet& DeltaDS);
    void alterar(provider::DeltaDataSet& DeltaDS);
    void executar(const QString& statement);
    void auditar(const QString& detalhe);

    Servidor& servidor_;
    bool papelVerificado_ = false;
    QStringList alterados_; // the users the batch changes
};

} // namespace folio::server
