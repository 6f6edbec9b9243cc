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
// The desk's users are those of FOLIO_USUARIO: SYSDBA, ServerFolio's own
// user and every other Firebird user of the server are neither listed nor
// changed, on any path. A user's role and whether they may log in are rows of
// FOLIO_USUARIO, written on the link's own attachment in the batch's
// transaction with the audit rows that say what changed. The Firebird user
// itself (a new one, a new password) is made through Firebird's services API
// as ServerFolio's own user, the one that may manage the server's users, on
// the ADMIN's behalf: the password never travels in the text of a statement.
// That call comes last in the record, once everything else of it is written;
// a user made for a save that is then not stored is dropped again (a new
// password of such a save stays: Firebird keeps no old one to put back).
//
// A save is refused, naming the user, when a name (the new one of an insert,
// the old one of a change) is not a plain name of letters, digits and '_', is
// SYSDBA or ServerFolio's own user, a password is missing or holds a control
// character, a role is none of the desk's, the user exists already (insert:
// at the desk or in Firebird) or is no desk user (change), another desk
// changed the user meanwhile, a deletion is asked, or the ADMIN would disable
// or demote their own login. Used on its link's thread only.
class UsuariosProvider {
public:
    explicit UsuariosProvider(Servidor& servidor);

    db::SqlDataset sqlUsuarios;
    provider::DataSetProvider dspUsuarios;

private:
    void admitir();
    void dspUsuariosBeforeUpdateRecord(provider::DeltaDataSet& DeltaDS, data::UpdateKind UpdateKind,
                                       bool& Applied);
    void criar(provider::DeltaDataSet& DeltaDS);
    void alterar(provider::DeltaDataSet& DeltaDS);
    void auditar(const QString& detalhe);
    // Who manages the server's users: ServerFolio's user, or, where no login
    // is asked, the link's own user.
    db::ConnectionSettings administrador();
    // A user name checked and in capitals; throws for names no desk user has.
    QString nomeDeUsuario(const Variant& value);

    Servidor& servidor_;
    // The users the batch changes, whose open links close once it is stored.
    QStringList alterados_;
    // The Firebird users the batch being applied made.
    QStringList criados_;
};

} // namespace folio::server
