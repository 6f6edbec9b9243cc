/*
 * Sets or removes a reader's PIN on request from the desk. The provider delivers no rows: its
 * request hook takes a person and a PIN, and an admission hook first turns away the roles that may
 * not do this. The request is checked and the PIN hashed before the transaction opens; inside it
 * the person is locked, the PIN row written or deleted and the reader's web sessions deleted, all
 * under one commit.
 */
#include "server/PinLeitorProvider.h"

#include "platform/variant/Error.h"
#include "platform/variant/Wipe.h"
#include "schema/ContratoLeitor.h"
#include "server/LeitorWeb.h"
#include "server/RowLock.h"
#include "server/untServidor.h"

namespace folio::server {

namespace {

void setInt(db::SqlDataset& dataset, qint32 value) {
    data::Param& param = dataset.paramByName(QStringLiteral("IDPESSOA"));
    param.type = data::FieldType::Integer;
    param.value = Variant(value);
}

} // namespace

PinLeitorProvider::PinLeitorProvider(Servidor& servidor)
    : dspPinLeitor(QString::fromLatin1(schema::dspPinLeitor), &sqlNada_), servidor_(servidor),
      sqlNada_(&servidor.sqlConexao, QStringLiteral("sqlPinLeitor")),
      person_(&servidor.sqlConexao, QStringLiteral("pinPessoa")),
      set_(&servidor.sqlConexao, QStringLiteral("pinDefinir")),
      remove_(&servidor.sqlConexao, QStringLiteral("pinRemover")),
      sessions_(&servidor.sqlConexao, QStringLiteral("pinSessoes")) {
    // A query that can return no row: the provider needs a dataset to stand on, while the work is
    // done by the request hook.
    sqlNada_.setCommandText(
        QStringLiteral("SELECT CAST(NULL AS INTEGER) AS NADA FROM RDB$DATABASE WHERE 1 = 0"));
    // The lock on the person makes two desks changing the same reader's PIN go one after the
    // other.
    person_.setCommandText(QStringLiteral(
        "SELECT PESSOA.IDPESSOA FROM PESSOA WHERE PESSOA.IDPESSOA = :IDPESSOA WITH LOCK"));
    // One statement serves the first PIN and a new one. Either way the count of wrong tries
    // returns to 0 and the block is lifted.
    set_.setCommandText(QStringLiteral(
        "UPDATE OR INSERT INTO LEITOR_PIN (IDPESSOA, PIN_HASH, DEFINIDO_EM, TENTATIVAS, "
        "BLOQUEADO_ATE) VALUES (:IDPESSOA, :PIN_HASH, CURRENT_TIMESTAMP, 0, NULL) "
        "MATCHING (IDPESSOA)"));
    remove_.setCommandText(QStringLiteral("DELETE FROM LEITOR_PIN WHERE IDPESSOA = :IDPESSOA"));
    sessions_.setCommandText(
        QStringLiteral("DELETE FROM LEITOR_SESSAO WHERE IDPESSOA = :IDPESSOA"));
    dspPinLeitor.setOnDataRequest(
        [this](provider::DataSetProvider*, const Variant& input) { return definir(input); });
    dspPinLeitor.setAdmission([this] {
        const QString& papel = servidor_.papel();
        // An empty role passes, as happens on a link that is not asked to log in.
        if (!papel.isEmpty() && papel != QLatin1String("BALCAO") &&
            papel != QLatin1String("ADMIN")) {
            throw Error(QStringLiteral("Sem permissão para definir o PIN de um leitor: só os "
                                       "papéis BALCAO e ADMIN têm esse direito."));
        }
    });
}

Variant PinLeitorProvider::definir(const Variant& input) {
    if (input.type() != Variant::Type::Array || input.toList().size() != 2 ||
        !input.toList()[0].isInteger() || input.toList()[1].type() != Variant::Type::String) {
        throw Error(QStringLiteral("Pedido de PIN inválido: a pessoa e o PIN"));
    }
    const qint32 pessoa = input.toList()[0].toInt();
    QString pin = input.toList()[1].toString();
    // An empty PIN is a request to remove it, so the rules for a PIN's form are not applied to it.
    const QString recusa = pin.isEmpty() ? QString() : schema::pinRecusado(pin);
    if (!recusa.isEmpty()) {
        wipe(pin);
        throw Error(recusa);
    }
    // Argon2id is slow by design, so the hash is made before the person's row is locked. The plain
    // PIN is wiped as soon as it is no longer needed, on the refusal above as well.
    const QString hash = pin.isEmpty() ? QString() : LeitorWeb::hashPin(pin);
    wipe(pin);
    db::TransactionGuard transaction(
        servidor_.sqlConexao, db::TransactionDesc{provider::DataSetProvider::ApplyTransactionId,
                                                  db::Isolation::ReadCommitted});
    setInt(person_, pessoa);
    if (lockedRows(person_).isEmpty()) {
        throw Error(QStringLiteral("A pessoa %1 não existe").arg(pessoa, 6, 10, QLatin1Char('0')));
    }
    // An empty hash stands for removal from here on. Deleting a PIN the reader never had changes
    // no row and is no error.
    if (hash.isEmpty()) {
        setInt(remove_, pessoa);
        remove_.execSql();
    } else {
        setInt(set_, pessoa);
        data::Param& param = set_.paramByName(QStringLiteral("PIN_HASH"));
        param.type = data::FieldType::String;
        param.value = Variant(hash);
        set_.execSql();
    }
    // A PIN changed ends the sessions opened with the old one.
    setInt(sessions_, pessoa);
    sessions_.execSql();
    transaction.commit();
    return Variant::null();
}

} // namespace folio::server
