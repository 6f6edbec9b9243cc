/*
 * Answers the registration desk's requests about one reader: read the card's state, renew the
 * card, or erase the personal data. A request arrives through dspLeitor, is unpacked into a
 * PedidoLeitor and goes to executar, whose answer travels back the same way. A reading returns at
 * once, while a change first locks the person's row, then reads it, then writes. The statements
 * are set up once in the constructor and run again with a new IDPESSOA, all on the one connection,
 * so they share its transaction. The erasing UPDATE is built from the list in colunasPessoais.
 */
#include "server/Leitores.h"

#include "platform/variant/Error.h"
#include "server/DeletionCheck.h"
#include "server/RegrasCirculacao.h"
#include "server/RowLock.h"
#include "server/untServidor.h"

#include <optional>

namespace folio::server {

using schema::AcaoLeitor;
using schema::RespostaLeitor;

namespace {

// The count is of loan lines, not loans, returned or not: one loan of three copies counts 3. ler
// takes the columns by position, so their order here must match its indexes.
const QString Read = QStringLiteral(
    "SELECT PESSOA.VALIDADE_CARTAO, PESSOA.DATA_ANONIMIZACAO, "
    "(SELECT COUNT(*) FROM EMPRESTIMO JOIN EMPRESTIMO_ITEM ON EMPRESTIMO_ITEM.IDEMPRESTIMO = "
    "EMPRESTIMO.IDEMPRESTIMO WHERE EMPRESTIMO.IDPESSOA = PESSOA.IDPESSOA) "
    "FROM PESSOA WHERE PESSOA.IDPESSOA = :IDPESSOA");
// Firebird keeps the row locked until the transaction ends, so what executar reads after it cannot
// be changed by another desk before its own write.
const QString Lock = QStringLiteral(
    "SELECT PESSOA.IDPESSOA FROM PESSOA WHERE PESSOA.IDPESSOA = :IDPESSOA WITH LOCK");
// The card from today, for the library's length; none when that is 0.
const QString Renew = QStringLiteral(
    "UPDATE PESSOA SET VALIDADE_CARTAO = (SELECT CASE WHEN PARAMETROS.MESES_CARTAO > 0 THEN "
    "DATEADD(PARAMETROS.MESES_CARTAO MONTH TO CURRENT_DATE) END FROM PARAMETROS WHERE "
    "PARAMETROS.IDPARAMETROS = 1) WHERE PESSOA.IDPESSOA = :IDPESSOA");

// Pads to six digits, so 42 becomes "000042"; a longer key is shown whole.
QString keyText(qint32 key) {
    return QStringLiteral("%1").arg(key, 6, 10, QLatin1Char('0'));
}

// The statement that erases a person: every personal column set to its mark,
// and the day it was done. The columns and marks are fixed here, never from
// a desk.
QString eraseText() {
    QStringList sets;
    for (const Leitores::ColunaPessoal& column : Leitores::colunasPessoais()) {
        // Column and mark go into the SQL text as they are, giving for instance BAIRRO = '-' or
        // EMAIL = NULL. A mark holding a single quote would break the statement.
        sets << (column.marca ? QStringLiteral("%1 = '%2'")
                                    .arg(QLatin1String(column.coluna), QLatin1String(column.marca))
                              : QStringLiteral("%1 = NULL").arg(QLatin1String(column.coluna)));
    }
    // Nothing more is sent to a reader who is no one: no letter to "-".
    sets << QStringLiteral("AVISO_POR = 'N'");
    sets << QStringLiteral("DATA_ANONIMIZACAO = CURRENT_DATE");
    // The condition on DATA_ANONIMIZACAO lets a person be erased once only: a second run changes
    // no row, and anonimizar tells that from the count.
    return QStringLiteral("UPDATE PESSOA SET ") + sets.join(QStringLiteral(", ")) +
           QStringLiteral(
               " WHERE PESSOA.IDPESSOA = :IDPESSOA AND PESSOA.DATA_ANONIMIZACAO IS NULL");
}

void setInteger(db::SqlDataset& statement, const QString& name, qint32 value) {
    data::Param& param = statement.paramByName(name);
    param.type = data::FieldType::Integer;
    param.value = Variant(value);
}

} // namespace

// eraseText reads this list when the constructor sets up erase_. A nullptr mark writes NULL, so it
// suits only a column that accepts it.
const QList<Leitores::ColunaPessoal>& Leitores::colunasPessoais() {
    // City and state stay: they name no one, and the library counts its
    // readers by them.
    static const QList<ColunaPessoal> columns = {
        {"PESSOA", schema::MarcaAnonimo},
        {"ENDERECO", "-"},
        {"BAIRRO", "-"},
        {"TELEFONE", "-"},
        // No address rather than one that is none.
        {"EMAIL", nullptr},
    };
    return columns;
}

Leitores::Leitores(db::Connection* connection, Servidor& servidor)
    : sqlLeitor(connection, QStringLiteral("sqlLeitor")),
      dspLeitor(QString::fromLatin1(schema::dspLeitorCadastro), &sqlLeitor),
      connection_(connection), servidor_(servidor), read_(connection, QStringLiteral("leitorLer")),
      lock_(connection, QStringLiteral("leitorTrava")),
      renew_(connection, QStringLiteral("leitorCartao")),
      erase_(connection, QStringLiteral("leitorAnonimo")),
      forgetSessions_(connection, QStringLiteral("leitorSemSessoes")),
      forgetPin_(connection, QStringLiteral("leitorSemPin")) {
    read_.setCommandText(Read);
    lock_.setCommandText(Lock);
    renew_.setCommandText(Renew);
    erase_.setCommandText(eraseText());
    // Nobody signs in to the web catalogue as a reader who is no one.
    forgetSessions_.setCommandText(
        QStringLiteral("DELETE FROM LEITOR_SESSAO WHERE LEITOR_SESSAO.IDPESSOA = :IDPESSOA"));
    forgetPin_.setCommandText(
        QStringLiteral("DELETE FROM LEITOR_PIN WHERE LEITOR_PIN.IDPESSOA = :IDPESSOA"));
    // The statement only answers the requests; it delivers no rows.
    sqlLeitor.setCommandText(
        QStringLiteral("SELECT PESSOA.IDPESSOA FROM PESSOA WHERE PESSOA.IDPESSOA = 0"));
    // The handler keeps this object's address, so the object must stay where it was built for as
    // long as dspLeitor may be called.
    dspLeitor.setOnDataRequest([this](provider::DataSetProvider*, const Variant& input) {
        return schema::makeRespostaLeitor(executar(schema::readPedidoLeitor(input)));
    });
}

// Returns false and leaves resposta untouched when the person does not exist. It may run twice on
// the same resposta, as after a change, and then overwrites every field it fills.
bool Leitores::ler(qint32 person, RespostaLeitor& resposta) {
    setInteger(read_, QStringLiteral("IDPESSOA"), person);
    const QList<VariantList> rows = rowsOf(read_);
    if (rows.isEmpty()) {
        return false;
    }
    resposta.existe = true;
    // A Null date becomes an invalid QDate, which means a card that does not expire.
    resposta.validade = rows[0][0].isBlank() ? QDate() : rows[0][0].toDate();
    // The last day still counts: a card valid until the 10th is good on the 10th and expired on
    // the 11th.
    resposta.vencido = resposta.validade.isValid() && resposta.validade < QDate::currentDate();
    resposta.anonimizada = rows[0][1].isBlank() ? QDate() : rows[0][1].toDate();
    resposta.emprestimos = rows[0][2].toInt();
    return true;
}

// Opens a transaction only when none is in force; otherwise the work joins the caller's, which
// decides whether it is kept.
RespostaLeitor Leitores::executar(const schema::PedidoLeitor& pedido) {
    std::optional<db::TransactionGuard> transaction;
    if (!connection_->inTransaction()) {
        transaction.emplace(*connection_,
                            db::TransactionDesc{provider::DataSetProvider::ApplyTransactionId,
                                                db::Isolation::ReadCommitted});
    }
    RespostaLeitor resposta;
    // A missing person is no error here: the result of ler is ignored and the answer goes back
    // unfilled. Nothing was written, so there is nothing to commit.
    if (pedido.acao == AcaoLeitor::Ler) {
        ler(pedido.pessoa, resposta);
        return resposta;
    }
    const QString role = servidor_.papel();
    // An empty role, as on a link where desks do not log in, passes; any other must be ADMIN. Only
    // erasing is restricted, not renewing.
    if (pedido.acao == AcaoLeitor::Anonimizar && !role.isEmpty() &&
        role != QLatin1String("ADMIN")) {
        throw Error(QStringLiteral("Só um usuário ADMIN apaga os dados de uma pessoa (pessoa %1)")
                        .arg(keyText(pedido.pessoa)));
    }
    // The lock comes before the reading, so the checks below rest on values that hold until the
    // write. With no row to lock, ler is not even called.
    setInteger(lock_, QStringLiteral("IDPESSOA"), pedido.pessoa);
    if (lockedRows(lock_).isEmpty() || !ler(pedido.pessoa, resposta)) {
        throw Error(QStringLiteral("A pessoa %1 não existe").arg(keyText(pedido.pessoa)));
    }
    if (resposta.anonimizada.isValid()) {
        throw Error(QStringLiteral("Os dados da pessoa %1 foram apagados a pedido em %2; nada "
                                   "mais muda nela")
                        .arg(keyText(pedido.pessoa),
                             resposta.anonimizada.toString(QStringLiteral("dd/MM/yyyy"))));
    }
    // Whatever is neither Ler nor RenovarCartao falls to the else and erases, so a new action
    // needs a branch of its own before it.
    if (pedido.acao == AcaoLeitor::RenovarCartao) {
        setInteger(renew_, QStringLiteral("IDPESSOA"), pedido.pessoa);
        renew_.close();
        renew_.execSql();
        // The database works out the new date, so it is read back for the answer. With
        // MESES_CARTAO at 12, a renewal on 10 March gives 10 March of the next year; with 0 the
        // date is Null and the second text is used.
        ler(pedido.pessoa, resposta);
        resposta.feito = resposta.validade.isValid()
                             ? QStringLiteral("Cartão da pessoa %1 renovado até %2")
                                   .arg(keyText(pedido.pessoa),
                                        resposta.validade.toString(QStringLiteral("dd/MM/yyyy")))
                             : QStringLiteral("Cartão da pessoa %1 sem validade: pela regra da "
                                              "biblioteca, os cartões não vencem")
                                   .arg(keyText(pedido.pessoa));
    } else {
        anonimizar(pedido.pessoa);
        ler(pedido.pessoa, resposta);
        resposta.feito = QStringLiteral("Os dados pessoais da pessoa %1 foram apagados; os seus "
                                        "%2 empréstimos ficam no histórico, sem o nome")
                             .arg(keyText(pedido.pessoa))
                             .arg(resposta.emprestimos);
    }
    // Only a transaction opened here is committed here. A refusal thrown above skips this line,
    // leaving the change uncommitted.
    if (transaction) {
        transaction->commit();
    }
    return resposta;
}

// Expects the row already locked and a transaction in force, as executar arranges. The check for
// copies and holds runs first, before anything is overwritten.
void Leitores::anonimizar(qint32 person) {
    refuseErasingPersonHolding(*connection_, person);
    setInteger(erase_, QStringLiteral("IDPESSOA"), person);
    erase_.close();
    if (erase_.execSql() != 1) {
        throw Error(QStringLiteral("Os dados da pessoa %1 já foram apagados por outra estação")
                        .arg(keyText(person)));
    }
    // Runs in the same transaction as the erasure, so the sessions and the PIN go with the name or
    // not at all. The counts are not checked, since a reader may have neither.
    for (db::SqlDataset* statement : {&forgetSessions_, &forgetPin_}) {
        setInteger(*statement, QStringLiteral("IDPESSOA"), person);
        statement->close();
        statement->execSql();
    }
}

} // namespace folio::server
