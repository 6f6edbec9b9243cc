/*
 * Runs the queues of readers waiting for a title and decides who gets a copy that comes free. A
 * hold waits as 'A', has a copy set aside as 'S', and ends as 'T' when lent, 'C' when cancelled or
 * 'X' when expired. Work enters through a loan batch, new copies or a desk's request, and each of
 * these ends in passOn, which gives a free copy to the first fit reader or to the shelf. Copies
 * are locked before holds throughout, and the day, the locked copies and the names read are kept
 * in members for one operation.
 */
#include "server/Reservas.h"

#include "platform/data/Params.h"
#include "platform/variant/Error.h"
#include "schema/KeyFormat.h"
#include "server/RowLock.h"
#include "server/untServidor.h"

#include <algorithm>
#include <optional>

namespace folio::server {

using schema::AcaoReserva;
using schema::RespostaReserva;
using schema::Separado;

namespace {

// holdOf reads these columns by position, so the queries built on this text and that function must
// change together.
const QString HoldColumns =
    QStringLiteral("SELECT RESERVA.IDRESERVA, RESERVA.IDPESSOA, RESERVA.ORDEM, RESERVA.SITUACAO, "
                   "RESERVA.SUSPENSA_ATE, RESERVA.IDLIVRO_ITEM, RESERVA.RETIRAR_ATE FROM RESERVA ");

const QString TitleOfCopy = QStringLiteral(
    "SELECT LIVRO_ITEM.IDLIVRO FROM LIVRO_ITEM WHERE LIVRO_ITEM.IDLIVRO_ITEM = :IDLIVRO_ITEM");
// A copy's title with the copies set aside for its holds, one row each (a
// row with no copy when there are none; no row when the copy is gone).
const QString TitleAndAside = QStringLiteral(
    "SELECT LIVRO_ITEM.IDLIVRO, RESERVA.IDLIVRO_ITEM FROM LIVRO_ITEM "
    "LEFT JOIN RESERVA ON RESERVA.IDLIVRO = LIVRO_ITEM.IDLIVRO AND RESERVA.SITUACAO = 'S' "
    "WHERE LIVRO_ITEM.IDLIVRO_ITEM = :IDLIVRO_ITEM");
const QString ActiveHolds =
    HoldColumns + QStringLiteral("WHERE RESERVA.IDLIVRO = :IDLIVRO AND RESERVA.SITUACAO IN ('A', "
                                 "'S')");
// What a return needs of a queue: the copies set aside, and the first few
// waiting, which the whole queue is read for only when all of them are
// skipped. One statement: a batch reads it for every title it touches.
constexpr int WaitingRead = 8;
// The copies set aside come whole and the waiting holds are limited to 8. The inner SELECT exists
// because FIRST and ORDER BY must apply to the waiting part alone, not to the union. mid(7) drops
// the leading "SELECT " of the shared text, so that its columns can follow "SELECT FIRST 8". The
// union promises no order, so readHolds sorts the rows.
const QString AsideAndFirstWaiting =
    HoldColumns +
    QStringLiteral("WHERE RESERVA.IDLIVRO = :IDLIVRO AND RESERVA.SITUACAO = 'S' UNION ALL "
                   "SELECT FILA.* FROM (SELECT FIRST %1 ")
        .arg(WaitingRead) +
    HoldColumns.mid(7) +
    QStringLiteral("WHERE RESERVA.IDLIVRO = :IDLIVRO AND RESERVA.SITUACAO = 'A' "
                   "ORDER BY RESERVA.ORDEM) FILA");
// Read with the same columns as the queue, so the locked row can replace the hold in memory whole.
const QString LockHold =
    HoldColumns + QStringLiteral("WHERE RESERVA.IDRESERVA = :IDRESERVA WITH LOCK");
const QString OpenLineOfCopy = QStringLiteral(
    "SELECT EMPRESTIMO_ITEM.IDEMPRESTIMO_ITEM, EMPRESTIMO_ITEM.IDEMPRESTIMO, EMPRESTIMO.IDPESSOA "
    "FROM EMPRESTIMO_ITEM JOIN EMPRESTIMO ON EMPRESTIMO.IDEMPRESTIMO = "
    "EMPRESTIMO_ITEM.IDEMPRESTIMO "
    "WHERE EMPRESTIMO_ITEM.IDLIVRO_ITEM = :IDLIVRO_ITEM AND EMPRESTIMO_ITEM.DATA_DEVOLUCAO IS "
    "NULL "
    // The copy's open line through its index, whatever the optimizer makes
    // of the tables' sizes (it scans every loan of a new database).
    "PLAN JOIN (EMPRESTIMO_ITEM INDEX (IX_EMPRESTIMO_ITEM_COPIA), EMPRESTIMO INDEX "
    "(PK_EMPRESTIMO))");
const QString Status = QStringLiteral(
    "UPDATE LIVRO_ITEM SET STATUS = :STATUS WHERE LIVRO_ITEM.IDLIVRO_ITEM = :IDLIVRO_ITEM");
// Only while the hold still waits and is not suspended: another desk may have
// changed it since it was read. The day to pick it up by follows the rule of
// PARAMETROS (7 days where the row is missing), read by the update itself.
const QString SetAside = QStringLiteral(
    "UPDATE RESERVA SET SITUACAO = 'S', IDLIVRO_ITEM = :IDLIVRO_ITEM, DATA_SEPARACAO = :HOJE, "
    "RETIRAR_ATE = CAST(:HOJE AS DATE) + COALESCE((SELECT PARAMETROS.DIAS_RETIRADA FROM "
    "PARAMETROS WHERE PARAMETROS.IDPARAMETROS = 1), 7) "
    "WHERE IDRESERVA = :IDRESERVA AND SITUACAO = 'A' AND "
    "(SUSPENSA_ATE IS NULL OR SUSPENSA_ATE < :HOJE)");
// Left joins, so a hold whose title or person is not found still gives a row with its pick-up
// date.
const QString AsideFor = QStringLiteral(
    "SELECT LIVRO.LIVRO, PESSOA.PESSOA, PESSOA.TELEFONE, RESERVA.RETIRAR_ATE FROM RESERVA "
    "LEFT JOIN LIVRO ON LIVRO.IDLIVRO = RESERVA.IDLIVRO "
    "LEFT JOIN PESSOA ON PESSOA.IDPESSOA = RESERVA.IDPESSOA WHERE RESERVA.IDRESERVA = :IDRESERVA");
const QString End =
    QStringLiteral("UPDATE RESERVA SET SITUACAO = :SITUACAO WHERE IDRESERVA = :IDRESERVA");
// The copy lent is written over the one set aside, as the reader may leave with a different copy
// of the title.
const QString Meet =
    QStringLiteral("UPDATE RESERVA SET SITUACAO = 'T', IDEMPRESTIMO = :IDEMPRESTIMO, "
                   "IDLIVRO_ITEM = :IDLIVRO_ITEM WHERE IDRESERVA = :IDRESERVA");
// ORDEM is not touched, so the hold takes up its old place in the queue.
const QString BackToWaiting =
    QStringLiteral("UPDATE RESERVA SET SITUACAO = 'A', IDLIVRO_ITEM = NULL, DATA_SEPARACAO = NULL, "
                   "RETIRAR_ATE = NULL, SUSPENSA_ATE = :SUSPENSA_ATE WHERE IDRESERVA = :IDRESERVA");
const QString Suspend =
    QStringLiteral("UPDATE RESERVA SET SUSPENSA_ATE = :SUSPENSA_ATE WHERE IDRESERVA = :IDRESERVA");
const QString Reorder =
    QStringLiteral("UPDATE RESERVA SET ORDEM = :ORDEM WHERE IDRESERVA = :IDRESERVA");
const QString Insert = QStringLiteral("INSERT INTO RESERVA (IDRESERVA, IDLIVRO, IDPESSOA, ORDEM) "
                                      "VALUES (:IDRESERVA, :IDLIVRO, :IDPESSOA, :ORDEM)");
// A record of a rule passed over by a desk. The hold and the loan may be null, as an override does
// not have both in every case.
const QString Override = QStringLiteral(
    "INSERT INTO LIBERACAO_RESERVA (IDLIBERACAO_RESERVA, IDRESERVA, IDLIVRO, IDPESSOA, "
    "IDEMPRESTIMO, ESTACAO, MOTIVO) VALUES (GEN_ID(GEN_IDLIBERACAO_RESERVA, 1), :IDRESERVA, "
    ":IDLIVRO, :IDPESSOA, :IDEMPRESTIMO, :ESTACAO, :MOTIVO)");
// Locked: a person deleted meanwhile waits for the hold, or the hold for it.
const QString Person = QStringLiteral(
    "SELECT PESSOA.PESSOA, PESSOA.TELEFONE FROM PESSOA WHERE PESSOA.IDPESSOA = :IDPESSOA");
const QString Title =
    QStringLiteral("SELECT LIVRO.LIVRO FROM LIVRO WHERE LIVRO.IDLIVRO = :IDLIVRO");
// Key order matters: colocar locks the copies in the order these rows come.
const QString CopiesOfTitle =
    QStringLiteral("SELECT LIVRO_ITEM.IDLIVRO_ITEM, LIVRO_ITEM.STATUS FROM LIVRO_ITEM "
                   "WHERE LIVRO_ITEM.IDLIVRO = :IDLIVRO ORDER BY LIVRO_ITEM.IDLIVRO_ITEM");
const QString HeldBy =
    QStringLiteral("SELECT RESERVA.IDRESERVA FROM RESERVA WHERE RESERVA.IDLIVRO = :IDLIVRO AND "
                   "RESERVA.IDPESSOA = :IDPESSOA AND RESERVA.SITUACAO IN ('A', 'S')");
const QString StoredHold =
    QStringLiteral("SELECT RESERVA.IDLIVRO, RESERVA.SITUACAO, RESERVA.IDLIVRO_ITEM FROM RESERVA "
                   "WHERE RESERVA.IDRESERVA = :IDRESERVA");
const QString Expired = QStringLiteral(
    "SELECT RESERVA.IDLIVRO, RESERVA.IDLIVRO_ITEM FROM RESERVA WHERE RESERVA.SITUACAO = 'S' AND "
    "RESERVA.RETIRAR_ATE < CAST(:HOJE AS DATE) ORDER BY RESERVA.IDLIVRO, RESERVA.IDLIVRO_ITEM");

// The list of dspReservas: the active holds, each with its place in its
// title's queue and the days left to pick up a copy set aside.
QString listText(const QString& where) {
    // The text in where follows an existing condition, so it must be empty or start with AND.
    // POSICAO counts the active holds of the title up to this one: with orders 10, 14 and 20 the
    // hold at 14 is second, and it becomes first when the one at 10 ends. DIAS_RESTANTES is 0 on
    // the last day, negative after it, and null for a hold that has no copy set aside.
    return QStringLiteral(
               "SELECT RESERVA.IDRESERVA, RESERVA.IDLIVRO, LIVRO.LIVRO, RESERVA.IDPESSOA, "
               "PESSOA.PESSOA, PESSOA.TELEFONE, CAST(RESERVA.DATA_RESERVA AS DATE) AS "
               "DATA_RESERVA, CAST((SELECT COUNT(*) FROM RESERVA FILA WHERE FILA.IDLIVRO = "
               "RESERVA.IDLIVRO AND FILA.SITUACAO IN ('A', 'S') AND FILA.ORDEM <= RESERVA.ORDEM) "
               "AS INTEGER) AS POSICAO, RESERVA.SITUACAO, RESERVA.SUSPENSA_ATE, "
               "RESERVA.IDLIVRO_ITEM, RESERVA.RETIRAR_ATE, CAST(CASE WHEN RESERVA.SITUACAO = 'S' "
               "THEN DATEDIFF(DAY FROM CURRENT_DATE TO RESERVA.RETIRAR_ATE) END AS INTEGER) AS "
               "DIAS_RESTANTES FROM RESERVA LEFT JOIN LIVRO ON LIVRO.IDLIVRO = RESERVA.IDLIVRO "
               "LEFT JOIN PESSOA ON PESSOA.IDPESSOA = RESERVA.IDPESSOA "
               "WHERE RESERVA.SITUACAO IN ('A', 'S') ") +
           where + QStringLiteral(" ORDER BY LIVRO.LIVRO, RESERVA.IDLIVRO, RESERVA.ORDEM");
}

QString copyText(qint32 copy) {
    return schema::keyText(copy);
}

QString keyText(qint32 key) {
    return schema::keyText(key);
}

QString dayText(const QDate& day) {
    return day.toString(QStringLiteral("dd/MM/yyyy"));
}

void setInteger(db::SqlDataset& statement, const QString& name, qint32 value) {
    data::Param& param = statement.paramByName(name);
    param.type = data::FieldType::Integer;
    param.value = Variant(value);
}

// Zero or less is stored as null: callers pass 0 for "no hold" or "no loan".
void setNullableInteger(db::SqlDataset& statement, const QString& name, qint32 value) {
    data::Param& param = statement.paramByName(name);
    param.type = data::FieldType::Integer;
    param.value = value > 0 ? Variant(value) : Variant::null();
}

void setText(db::SqlDataset& statement, const QString& name, const QString& value) {
    data::Param& param = statement.paramByName(name);
    param.type = data::FieldType::String;
    param.value = Variant(value);
}

// An invalid date is stored as null, which is how a suspension is lifted.
void setDate(db::SqlDataset& statement, const QString& name, const QDate& day) {
    data::Param& param = statement.paramByName(name);
    param.type = data::FieldType::Date;
    param.value = day.isValid() ? Variant(day) : Variant::null();
}

// For statements that return no rows. The close comes first because the statement is kept and may
// have run before with other parameters.
void run(db::SqlDataset& statement) {
    statement.close();
    statement.execSql();
}

// The last day still counts as suspended: a hold suspended until the 10th is skipped on the 10th
// and can get a copy on the 11th. The condition inside the SetAside update draws the same line,
// and the two must agree.
bool suspendedOn(const Reserva& hold, const QDate& day) {
    return hold.suspendedUntil.isValid() && hold.suspendedUntil >= day;
}

// Nulls become the values the rest of the code tests for: copy 0 for none set aside, and an
// invalid date for no suspension or no pick-up day. The state is trimmed and its first letter
// kept; an empty one gives a null character, which matches no state.
Reserva holdOf(const VariantList& row) {
    Reserva hold;
    hold.key = row[0].toInt();
    hold.person = row[1].toInt();
    hold.order = row[2].toInt();
    const QString state = row[3].toString().trimmed();
    hold.state = state.isEmpty() ? QChar() : state[0];
    hold.suspendedUntil = row[4].isBlank() ? QDate() : row[4].toDate();
    hold.copy = row[5].isBlank() ? 0 : row[5].toInt();
    hold.pickUpUntil = row[6].isBlank() ? QDate() : row[6].toDate();
    return hold;
}

// Firebird's answers to a row another transaction changed and committed.
constexpr qint64 FbDeadlock = 335544336;
constexpr qint64 FbUpdateConflict = 335544451;
// Firebird's answer to a row that breaks a unique index.
constexpr qint64 FbUniqueKey = 335544665;
constexpr qint64 FbUniqueIndex = 335544349;

} // namespace

Reservas::Reservas(db::Connection* connection, Servidor& servidor)
    : sqlReservas(connection, QStringLiteral("sqlReservas")),
      dspReservas(QString::fromLatin1(schema::dspReservas), &sqlReservas),
      sqlReservaAcao(connection, QStringLiteral("sqlReservaAcao")),
      dspReservaAcao(QString::fromLatin1(schema::dspReservaAcao), &sqlReservaAcao),
      connection_(connection), servidor_(servidor), regras_(connection),
      titleOfCopy_(connection, QStringLiteral("reservaTituloDoExemplar")),
      titleAndAside_(connection, QStringLiteral("reservaTituloESeparados")),
      activeHolds_(connection, QStringLiteral("reservaFila")),
      lockHold_(connection, QStringLiteral("reservaTrava")),
      asideAndFirstWaiting_(connection, QStringLiteral("reservaSeparadasEPrimeiras")),
      asideFor_(connection, QStringLiteral("reservaSeparadaPara")),
      lockCopy_(connection, QStringLiteral("reservaTravaExemplar")),
      openLine_(connection, QStringLiteral("reservaLinhaAberta")),
      status_(connection, QStringLiteral("reservaStatus")),
      setAside_(connection, QStringLiteral("reservaSepara")),
      end_(connection, QStringLiteral("reservaEncerra")),
      meet_(connection, QStringLiteral("reservaAtende")),
      backToWaiting_(connection, QStringLiteral("reservaVoltaAEsperar")),
      suspend_(connection, QStringLiteral("reservaSuspende")),
      reorder_(connection, QStringLiteral("reservaOrdem")),
      insert_(connection, QStringLiteral("reservaInsere")),
      override_(connection, QStringLiteral("reservaLiberacao")),
      person_(connection, QStringLiteral("reservaPessoa")),
      title_(connection, QStringLiteral("reservaLivro")),
      copiesOfTitle_(connection, QStringLiteral("reservaExemplaresDoTitulo")),
      heldBy_(connection, QStringLiteral("reservaDaPessoa")),
      storedHold_(connection, QStringLiteral("reservaGravada")),
      expired_(connection, QStringLiteral("reservaExpiradas")) {
    titleOfCopy_.setCommandText(TitleOfCopy);
    titleAndAside_.setCommandText(TitleAndAside);
    activeHolds_.setCommandText(ActiveHolds);
    lockHold_.setCommandText(LockHold);
    asideAndFirstWaiting_.setCommandText(AsideAndFirstWaiting);
    asideFor_.setCommandText(AsideFor);
    lockCopy_.setCommandText(LockCopyRow);
    openLine_.setCommandText(OpenLineOfCopy);
    status_.setCommandText(Status);
    // The type is fixed once here because setStatus binds only the value.
    status_.paramByName(QStringLiteral("STATUS")).type = data::FieldType::FixedString;
    setAside_.setCommandText(SetAside);
    end_.setCommandText(End);
    meet_.setCommandText(Meet);
    backToWaiting_.setCommandText(BackToWaiting);
    suspend_.setCommandText(Suspend);
    reorder_.setCommandText(Reorder);
    insert_.setCommandText(Insert);
    override_.setCommandText(Override);
    person_.setCommandText(Person);
    title_.setCommandText(Title);
    copiesOfTitle_.setCommandText(CopiesOfTitle);
    heldBy_.setCommandText(HeldBy);
    storedHold_.setCommandText(StoredHold);
    expired_.setCommandText(Expired);

    // The starting text, for all active holds; a request replaces it with the list it asks for.
    sqlReservas.setCommandText(listText(QString()));
    sqlReservas.setDeclaredFields(schema::reservasLayout());
    dspReservas.setOptions(provider::poIncFieldProps);
    dspReservas.setOnDataRequest([this](provider::DataSetProvider*, const Variant& input) {
        return dspReservasDataRequest(input);
    });
    // An action travels as a data request: the input is unpacked, carried out by executar, and its
    // answer packed for the desk.
    dspReservaAcao.setOnDataRequest([this](provider::DataSetProvider*, const Variant& input) {
        return schema::makeRespostaReserva(executar(schema::readPedidoReserva(input)));
    });
}

Reservas::Reservas(Servidor& servidor) : Reservas(&servidor.sqlConexao, servidor) {}

Variant Reservas::dspReservasDataRequest(const Variant& input) {
    // Chooses the statement for the list asked for and returns nothing of its own. Each case puts
    // fixed text into the statement, and the key goes in as a parameter, never as text.
    const schema::PedidoLista pedido = schema::readListaReservas(input);
    switch (pedido.lista) {
    case schema::ListaReservas::Ativas:
        sqlReservas.setCommandText(listText(QString()));
        break;
    case schema::ListaReservas::DoLivro:
        sqlReservas.setCommandText(listText(QStringLiteral("AND RESERVA.IDLIVRO = :CHAVE")));
        break;
    case schema::ListaReservas::DaPessoa:
        sqlReservas.setCommandText(listText(QStringLiteral("AND RESERVA.IDPESSOA = :CHAVE")));
        break;
    case schema::ListaReservas::ParaRetirar:
        sqlReservas.setCommandText(
            listText(QStringLiteral("AND RESERVA.IDPESSOA = :CHAVE AND RESERVA.SITUACAO = 'S'")));
        break;
    }
    // The list of all active holds has no :CHAVE to bind. The binding comes after the text is set,
    // since the parameter belongs to the new text.
    if (pedido.lista != schema::ListaReservas::Ativas) {
        setInteger(sqlReservas, QStringLiteral("CHAVE"), pedido.chave);
    }
    return {};
}

// --- Locks and small reads ---------------------------------------------------

qint32 Reservas::titleOf(qint32 copy) {
    // The answer is remembered for the operation, including -1 for a copy that does not exist.
    // Each entry point that starts an operation clears the memory, except aposLote, which goes on
    // with what copiasSeparadasDosTitulos gathered.
    auto found = titleOf_.find(copy);
    if (found != titleOf_.end()) {
        return found->second;
    }
    setInteger(titleOfCopy_, QStringLiteral("IDLIVRO_ITEM"), copy);
    qint32 title = -1;
    eachRow(titleOfCopy_, [&](const VariantList& row) { title = row[0].toInt(); });
    titleOf_[copy] = title;
    return title;
}

bool Reservas::lockHold(Reserva& hold) {
    // Takes the row's lock and replaces the hold in memory with what is stored now, so what the
    // caller knew of it may have changed. True means that it is still active, as 'A' or 'S'; a
    // caller that needs one of the two, or a certain copy, must test again afterwards. A hold that
    // is gone gets a null state, so later searches of the queue pass it by.
    setInteger(lockHold_, QStringLiteral("IDRESERVA"), hold.key);
    const QList<VariantList> rows = lockedRows(lockHold_);
    if (rows.isEmpty()) {
        hold.state = QChar();
        return false;
    }
    hold = holdOf(rows[0]);
    return hold.state == QLatin1Char('A') || hold.state == QLatin1Char('S');
}

// Reads a title's active holds in queue order. The short read brings every copy set aside but only
// the first 8 waiting, which is enough when one of the first can be served. No lock is taken, so a
// hold must go through lockHold or a guarded update before it is relied on.
QList<Reserva> Reservas::readHolds(qint32 title, bool whole) {
    QList<Reserva> holds;
    partial_ = false;
    if (whole) {
        setInteger(activeHolds_, QStringLiteral("IDLIVRO"), title);
        for (const VariantList& row : rowsOf(activeHolds_)) {
            holds.append(holdOf(row));
        }
    } else {
        setInteger(asideAndFirstWaiting_, QStringLiteral("IDLIVRO"), title);
        int waiting = 0;
        for (const VariantList& row : rowsOf(asideAndFirstWaiting_)) {
            holds.append(holdOf(row));
            if (holds.back().state == QLatin1Char('A')) {
                ++waiting;
            }
        }
        // Eight waiting holds mean that there may be more behind them. With exactly eight in the
        // queue this is set as well, which costs one more read and changes no result. The flag
        // speaks of the queue read last, and a whole read clears it.
        partial_ = waiting == WaitingRead;
    }
    // Both queries can return the rows in any order, and the search for the next reader depends on
    // the queue's.
    std::sort(holds.begin(), holds.end(),
              [](const Reserva& a, const Reserva& b) { return a.order < b.order; });
    return holds;
}

// False when the copy no longer exists. A locked copy is noted in locked_, and holds with copies
// set aside are expired only where their copy is in that set.
bool Reservas::lockCopy(qint32 copy) {
    setInteger(lockCopy_, QStringLiteral("IDLIVRO_ITEM"), copy);
    const bool found = !lockedRows(lockCopy_).isEmpty();
    if (found) {
        locked_.insert(copy);
    }
    return found;
}

// A line of 0 in the answer means that the copy is not out on loan.
OpenLine Reservas::openLineOf(qint32 copy) {
    setInteger(openLine_, QStringLiteral("IDLIVRO_ITEM"), copy);
    OpenLine open;
    eachRow(openLine_, [&](const VariantList& row) {
        open.line = row[0].toInt();
        open.loan = row[1].toInt();
        open.person = row[2].toInt();
    });
    return open;
}

void Reservas::setStatus(qint32 copy, const char* status) {
    // During a batch the status is only noted, and a later note for the same copy replaces an
    // earlier one, so the batch writes the final status once. Outside a batch the row is updated
    // at once.
    if (batchStatuses_) {
        (*batchStatuses_)[copy] = status[0];
        return;
    }
    status_.paramByName(QStringLiteral("STATUS")).value = Variant(QLatin1String(status));
    setInteger(status_, QStringLiteral("IDLIVRO_ITEM"), copy);
    run(status_);
}

QString Reservas::personName(qint32 person, QString* phone) {
    setInteger(person_, QStringLiteral("IDPESSOA"), person);
    // The key stands in for the name when the person is not found, so a message still tells which
    // one is meant.
    QString name = keyText(person);
    eachRow(person_, [&](const VariantList& row) {
        name = row[0].toString();
        if (phone) {
            *phone = row[1].toString().trimmed();
        }
    });
    return name;
}

QString Reservas::titleName(qint32 title) {
    // Remembered for the operation, as one batch may name the same title in several messages.
    auto known = titleNames_.find(title);
    if (known != titleNames_.end()) {
        return known->second;
    }
    setInteger(title_, QStringLiteral("IDLIVRO"), title);
    QString name = keyText(title);
    eachRow(title_, [&](const VariantList& row) { name = row[0].toString(); });
    titleNames_[title] = name;
    return name;
}

// Builds what the desk is told about a copy just set aside. It also fills in the hold's pick-up
// date, which setAside leaves empty because the update statement works it out from the rules. So
// it must run after setAside, in the same transaction.
Separado Reservas::separado(Reserva& hold, qint32 title) {
    Separado aside;
    aside.exemplar = hold.copy;
    aside.reserva = hold.key;
    aside.livro = keyText(title);
    aside.pessoa = keyText(hold.person);
    setInteger(asideFor_, QStringLiteral("IDRESERVA"), hold.key);
    eachRow(asideFor_, [&](const VariantList& row) {
        // The keys set above stay where the title or the person has no name to show.
        aside.livro = row[0].isBlank() ? aside.livro : row[0].toString();
        aside.pessoa = row[1].isBlank() ? aside.pessoa : row[1].toString();
        aside.telefone = row[2].toString().trimmed();
        hold.pickUpUntil = row[3].isBlank() ? QDate() : row[3].toDate();
    });
    aside.retirarAte = hold.pickUpUntil;
    return aside;
}

// --- Changes of a hold -------------------------------------------------------

bool Reservas::setAside(Reserva& hold, qint32 copy, bool* changedElsewhere) {
    setInteger(setAside_, QStringLiteral("IDLIVRO_ITEM"), copy);
    setDate(setAside_, QStringLiteral("HOJE"), today_);
    setInteger(setAside_, QStringLiteral("IDRESERVA"), hold.key);
    setAside_.close();
    try {
        // The conditions sit in the update itself, so a hold that stopped waiting or was suspended
        // matches no row and the copy stays free for the next reader.
        if (setAside_.execSql() != 1) {
            return false; // no longer waiting, or suspended meanwhile
        }
    } catch (const Error& error) {
        // Only a conflict with another transaction is turned into an answer, and only for a caller
        // that asked to hear of it. Any other failure, or a conflict with no flag given, goes on
        // as an error.
        if (!changedElsewhere || (error.code() != FbUpdateConflict && error.code() != FbDeadlock)) {
            throw;
        }
        *changedElsewhere = true; // by a desk that has committed since
        return false;
    }
    // The hold in memory follows the row, so a second copy handed out from the same list goes to
    // the next reader.
    hold.state = QLatin1Char('S');
    hold.copy = copy;
    hold.pickUpUntil = QDate(); // as stored: read with the reader's name
    setStatus(copy, schema::statusSeparado);
    return true;
}

// Changes the memory as well as the row, so later searches of the same queue skip the hold. Its
// copy and pick-up date stay in memory, where the callers still read them for passing the copy on
// and for messages.
void Reservas::end(Reserva& hold, const char* state) {
    hold.state = QLatin1Char(state[0]);
    setText(end_, QStringLiteral("SITUACAO"), QLatin1String(state));
    setInteger(end_, QStringLiteral("IDRESERVA"), hold.key);
    run(end_);
}

void Reservas::meet(Reserva& hold, qint32 loan, qint32 copy) {
    hold.state = QLatin1Char('T');
    setInteger(meet_, QStringLiteral("IDEMPRESTIMO"), loan);
    setInteger(meet_, QStringLiteral("IDLIVRO_ITEM"), copy);
    setInteger(meet_, QStringLiteral("IDRESERVA"), hold.key);
    run(meet_);
}

// Gives up the copy and keeps the place in the queue. Callers must see to the copy themselves: it
// has to be lent, passed on or returned to the shelf.
void Reservas::backToWaiting(Reserva& hold, const QDate& suspendedUntil) {
    hold.state = QLatin1Char('A');
    hold.copy = 0;
    hold.pickUpUntil = QDate();
    hold.suspendedUntil = suspendedUntil;
    setDate(backToWaiting_, QStringLiteral("SUSPENSA_ATE"), suspendedUntil);
    setInteger(backToWaiting_, QStringLiteral("IDRESERVA"), hold.key);
    run(backToWaiting_);
}

void Reservas::recordOverride(qint32 hold, qint32 title, qint32 person, qint32 loan,
                              const QString& host, const QString& why) {
    setNullableInteger(override_, QStringLiteral("IDRESERVA"), hold);
    setInteger(override_, QStringLiteral("IDLIVRO"), title);
    setInteger(override_, QStringLiteral("IDPESSOA"), person);
    setNullableInteger(override_, QStringLiteral("IDEMPRESTIMO"), loan);
    // The station is cut to 100 characters and the reason to 300.
    setText(override_, QStringLiteral("ESTACAO"), host.left(100));
    setText(override_, QStringLiteral("MOTIVO"), why.left(300));
    run(override_);
}

void Reservas::passOn(qint32 copy, qint32 title, QList<Reserva>& holds,
                      QList<Separado>& separados) {
    // The first try may find that every waiting hold it knows is suspended or was changed by
    // another desk. If the queue was read only in part, the whole of it is read and tried again.
    // The list is replaced then, so a caller must not keep iterators into holds across this call.
    if (!passOnTo(copy, title, holds, separados) && partial_) {
        holds = readHolds(title, true); // every waiting hold read was skipped
        passOnTo(copy, title, holds, separados);
    }
}

bool Reservas::passOnTo(qint32 copy, qint32 title, QList<Reserva>& holds,
                        QList<Separado>& separados) {
    auto waiting = [this](const Reserva& hold) {
        return hold.state == QLatin1Char('A') && !suspendedOn(hold, today_);
    };
    // The list is in queue order, so the first hold that can take the copy is the reader who has
    // waited longest among those not suspended.
    for (Reserva& hold : holds) {
        if (!waiting(hold)) {
            continue;
        }
        // Another desk may have changed the hold since it was read: then it
        // is read again, locked, and taken only when it still waits.
        bool changed = false;
        // The first try goes ahead without a lock, which spares a read in the usual case. After a
        // conflict the row is locked and read again, so the second try needs no flag: a conflict
        // there is a true error.
        if (setAside(hold, copy, &changed) ||
            (changed && lockHold(hold) && waiting(hold) && setAside(hold, copy, nullptr))) {
            separados.append(separado(hold, title));
            return true;
        }
    }
    // Nobody can take the copy, so it goes to the shelf as 'D'. When passOn then tries the whole
    // queue and finds a reader, the status is set over this one.
    setStatus(copy, "D");
    return false;
}

// --- A loan or renewal batch -------------------------------------------------

std::set<qint32> Reservas::copiasSeparadasDosTitulos(const std::set<qint32>& copies) {
    // First half of a batch: it starts the operation's memory afresh and tells which further
    // copies the batch must lock before it calls aposLote. They are copies set aside for the same
    // titles that the batch does not touch itself, because an expired hold or a reader taking
    // another copy may free them. If the batch touches copy 5 and its title has 5 and 9 set aside,
    // the answer is 9.
    titleOf_.clear();
    locked_.clear();
    titleNames_.clear();
    std::set<qint32> aside;
    for (qint32 copy : copies) {
        qint32 title = -1;
        setInteger(titleAndAside_, QStringLiteral("IDLIVRO_ITEM"), copy);
        eachRow(titleAndAside_, [&](const VariantList& row) {
            title = row[0].toInt();
            if (!row[1].isBlank() && copies.count(row[1].toInt()) == 0) {
                aside.insert(row[1].toInt());
            }
        });
        // Kept even when it is -1, so aposLote finds the title without another read.
        titleOf_[copy] = title;
    }
    // The batch locks them before it comes back to aposLote.
    locked_ = aside;
    return aside;
}

void Reservas::aposLote(LoteReservas& lote) {
    // The statuses of this batch's copies are written by the batch, each
    // once, after this.
    batchStatuses_ = &lote.statuses;
    // Clears the pointer on every way out, a refusal thrown halfway included. Left set, it would
    // point into a batch that has ended, and later statuses would go there instead of to the
    // database.
    struct Leave {
        std::map<qint32, char>*& statuses;
        ~Leave() { statuses = nullptr; }
    } leave{batchStatuses_};
    today_ = QDate::currentDate();
    // The batch locked every copy it touched and the extra ones asked for.
    locked_.insert(lote.copies.begin(), lote.copies.end());
    // Grouped by title so each queue is read once, and in key order, so two batches take the
    // titles in the same order. Copies without a title are left out.
    std::map<qint32, std::set<qint32>> byTitle;
    for (qint32 copy : lote.copies) {
        const qint32 title = titleOf(copy);
        if (title > 0) {
            byTitle[title].insert(copy);
        }
    }
    std::map<qint32, QList<LoteReservas::Renovacao>> renewals;
    for (const LoteReservas::Renovacao& renewal : lote.renewals) {
        renewals[titleOf(renewal.copy)].append(renewal);
    }
    QList<Separado> separados;
    // The reason goes into the owner data besides the error, under an option the desk can
    // recognise as a refusal over holds, and the throw ends the batch's work here.
    auto refuse = [&](const QString& why) {
        if (lote.ownerData) {
            data::setOption(*lote.ownerData, QString::fromLatin1(schema::optionReserva),
                            Variant(why));
        }
        throw Error(why);
    };
    for (const auto& [title, copies] : byTitle) {
        QList<Reserva> holds = readHolds(title, false);
        if (holds.isEmpty()) {
            continue; // nobody waits: the statuses the batch wrote stand
        }
        // A copy may be picked up on its last day: with a date of the 10th the hold expires on the
        // 11th. A hold whose copy is not locked is left alone, as the copy could be changing hands
        // at another desk.
        auto expired = [&](const Reserva& hold) {
            return hold.state == QLatin1Char('S') && hold.pickUpUntil < today_ &&
                   locked_.count(hold.copy) != 0;
        };
        std::set<qint32> freed;
        for (Reserva& hold : holds) {
            // Tested, locked and tested again: the lock reads the row afresh, and the hold may
            // have been met, cancelled or given another date since the queue was read.
            if (expired(hold) && lockHold(hold) && expired(hold)) {
                end(hold, "X");
                freed.insert(hold.copy);
            }
        }
        // The copies out on loan after this batch. They are kept apart because a copy can be in
        // freed and lent as well, as when an expired hold's copy goes straight to another reader.
        std::set<qint32> out;
        for (qint32 copy : copies) {
            const auto found = lote.openLines.find(copy);
            // A copy with no entry gets an empty line, whose 0 means that it is in the library.
            const OpenLine line = found == lote.openLines.end() ? OpenLine() : found->second;
            auto aside = std::find_if(holds.begin(), holds.end(), [&](const Reserva& hold) {
                return hold.state == QLatin1Char('S') && hold.copy == copy;
            });
            if (line.line == 0) {
                // A copy that is back and still set aside keeps that status, whatever the batch
                // noted for it. One with no such hold is free for the next reader. A hold that
                // expired above no longer counts, as its state in memory is 'X'.
                if (aside != holds.end()) {
                    setStatus(copy, schema::statusSeparado); // still waiting for its reader
                } else {
                    freed.insert(copy);
                }
                continue;
            }
            out.insert(copy);
            // The copy was already out and is not lent by this batch, so it neither breaks nor
            // meets a hold.
            if (lote.lentLines.count(line.line) == 0) {
                continue;
            }
            // Set aside for someone else. The lock may show that the hold ended or changed copies
            // in the meantime, so the state and the copy are tested again before a loan is refused
            // over it.
            if (aside != holds.end() && aside->person != line.person && lockHold(*aside) &&
                aside->state == QLatin1Char('S') && aside->copy == copy) {
                const QString reader = personName(aside->person);
                if (lote.liberar.isEmpty()) {
                    refuse(QStringLiteral("O exemplar %1 (%2) está separado para %3 (reserva %4, "
                                          "retirar até %5) e não pode ser emprestado a %6")
                               .arg(copyText(copy), titleName(title), reader, keyText(aside->key),
                                    dayText(aside->pickUpUntil), personName(line.person)));
                }
                // The desk has a release to go on, so the loan stands, the override is recorded
                // with the hold it passed over, and the other reader returns to waiting in the
                // same place, with any suspension kept.
                recordOverride(aside->key, title, line.person, line.loan, lote.liberar,
                               QStringLiteral("emprestado o exemplar %1 separado para %2")
                                   .arg(copyText(copy), reader));
                backToWaiting(*aside, aside->suspendedUntil);
            }
            // The reader's own hold on the title is met by this loan whichever copy it is, even
            // while the hold is suspended.
            auto own = std::find_if(holds.begin(), holds.end(), [&](const Reserva& hold) {
                return hold.person == line.person &&
                       (hold.state == QLatin1Char('A') || hold.state == QLatin1Char('S'));
            });
            if (own == holds.end() && partial_) {
                // Further down the queue than was read.
                setInteger(heldBy_, QStringLiteral("IDLIVRO"), title);
                // Only the key is filled in; lockHold reads the rest. The iterator is taken again
                // after the append, which may move the list's storage and leave older iterators
                // useless.
                setInteger(heldBy_, QStringLiteral("IDPESSOA"), line.person);
                for (const VariantList& row : rowsOf(heldBy_)) {
                    Reserva further;
                    further.key = row[0].toInt();
                    holds.append(further);
                    own = holds.end() - 1;
                }
            }
            if (own != holds.end() && lockHold(*own)) {
                // A reader with copy 9 set aside who borrows copy 5 instead no longer needs 9, so
                // it goes to the next in the queue while the hold is closed with 5.
                if (own->state == QLatin1Char('S') && own->copy != copy &&
                    locked_.count(own->copy) != 0) {
                    freed.insert(own->copy);
                }
                meet(*own, line.loan, copy);
            }
        }
        // A renewal is refused while another reader waits. Holds with a copy already set aside do
        // not count against it, nor do suspended ones or the borrower's own. By now the batch's
        // loans have met their holds, so a reader just served does not stand in the way.
        for (const LoteReservas::Renovacao& renewal : renewals[title]) {
            auto wanting = [&](const Reserva& hold) {
                return hold.state == QLatin1Char('A') && !suspendedOn(hold, today_) &&
                       hold.person != renewal.person;
            };
            auto waiting = std::find_if(holds.begin(), holds.end(), wanting);
            // No one suitable among the first waiting, but more may stand behind them, so the
            // answer is not settled until the whole queue has been read.
            if (waiting == holds.end() && partial_) {
                holds = readHolds(title, true);
                waiting = std::find_if(holds.begin(), holds.end(), wanting);
            }
            if (waiting == holds.end()) {
                continue;
            }
            const QString reader = personName(waiting->person);
            if (lote.liberar.isEmpty()) {
                refuse(QStringLiteral("O exemplar %1 (%2) não pode ser renovado: %3 espera por "
                                      "este livro (reserva %4)")
                           .arg(copyText(renewal.copy), titleName(title), reader,
                                keyText(waiting->key)));
            }
            // The 0 leaves the loan null in the record; the copy is named in the reason.
            recordOverride(waiting->key, title, renewal.person, 0, lote.liberar,
                           QStringLiteral("renovado o exemplar %1 com reserva de %2 em espera")
                               .arg(copyText(renewal.copy), reader));
        }
        for (qint32 copy : freed) {
            // A copy freed by one hold and lent in the same batch is out of the library. Passing
            // it on would promise a reader a copy that has just left.
            if (out.count(copy) == 0) {
                passOn(copy, title, holds, separados);
            }
        }
    }
    // Copies set aside are reported once for the whole batch, so the desk knows for whom to keep
    // them.
    if (!separados.isEmpty() && lote.ownerData) {
        data::setOption(*lote.ownerData, QString::fromLatin1(schema::optionSeparados),
                        schema::makeSeparados(separados));
    }
}

void Reservas::novosExemplares(const std::set<qint32>& copies, Variant* ownerData) {
    if (copies.empty()) {
        return;
    }
    // A fresh operation with its own memory. No batch collects the statuses here, so each one is
    // written to its copy at once.
    today_ = QDate::currentDate();
    titleOf_.clear();
    locked_.clear();
    titleNames_.clear();
    QList<Separado> separados;
    std::map<qint32, QList<Reserva>> queues;
    for (qint32 copy : copies) {
        // Taken in key order, like every other set of copies here. A copy that cannot be locked no
        // longer exists and is left out.
        if (!lockCopy(copy)) {
            continue;
        }
        const qint32 title = titleOf(copy);
        // A copy with an open loan line is not free to give to anyone.
        if (title <= 0 || openLineOf(copy).line != 0) {
            continue;
        }
        // The queue is shared by the copies of one title and remembers who was served. With
        // readers 3 and 4 waiting, new copies 21 and 22 go to 3 and 4 in turn, not both to 3.
        auto queue = queues.find(title);
        if (queue == queues.end()) {
            queue = queues.emplace(title, readHolds(title, false)).first;
        }
        // With nobody waiting the copy keeps the status it was stored with. A suspended hold
        // counts as waiting here, but passOn skips it.
        const bool waits =
            std::any_of(queue->second.begin(), queue->second.end(),
                        [](const Reserva& hold) { return hold.state == QLatin1Char('A'); });
        if (waits) {
            passOn(copy, title, queue->second, separados);
        }
    }
    if (!separados.isEmpty() && ownerData) {
        data::setOption(*ownerData, QString::fromLatin1(schema::optionSeparados),
                        schema::makeSeparados(separados));
    }
}

// --- Hold requests -----------------------------------------------------------

RespostaReserva Reservas::executar(const schema::PedidoReserva& pedido) {
    // Opens a transaction of its own only where none is open. Inside a caller's transaction the
    // commit or rollback is left to the caller, whatever the answer says.
    std::optional<db::TransactionGuard> transaction;
    if (!connection_->inTransaction()) {
        transaction.emplace(*connection_,
                            db::TransactionDesc{provider::DataSetProvider::ApplyTransactionId,
                                                db::Isolation::ReadCommitted});
    }
    // The day is fixed once, so a request that runs across midnight judges every date by the same
    // day. What an earlier operation locked or read no longer holds and is cleared.
    today_ = QDate::currentDate();
    titleOf_.clear();
    locked_.clear();
    titleNames_.clear();
    RespostaReserva resposta;
    switch (pedido.acao) {
    case AcaoReserva::Colocar:
        resposta = colocar(pedido);
        break;
    case AcaoReserva::Expirar:
        resposta = expirar();
        break;
    default:
        resposta = mudar(pedido);
        break;
    }
    if (transaction) {
        // A refusal is an ordinary answer and not an error, so it has to be undone here by name;
        // this also gives back the locks taken while checking.
        if (resposta.recusa.isEmpty()) {
            transaction->commit();
        } else {
            transaction->rollback();
        }
    }
    return resposta;
}

RespostaReserva Reservas::colocar(const schema::PedidoReserva& pedido) {
    RespostaReserva resposta;
    db::SqlDataset lockPerson(connection_, QStringLiteral("reservaTravaPessoa"));
    lockPerson.setCommandText(LockPersonRow);
    setInteger(lockPerson, QStringLiteral("IDPESSOA"), pedido.pessoa);
    // The person is locked before the title's copies. Two requests for the same reader therefore
    // go one after the other, and the second finds the hold of the first.
    if (lockedRows(lockPerson).isEmpty()) {
        throw Error(QStringLiteral("A pessoa %1 não existe").arg(keyText(pedido.pessoa)));
    }
    setInteger(title_, QStringLiteral("IDLIVRO"), pedido.livro);
    if (rowsOf(title_).isEmpty()) {
        throw Error(QStringLiteral("O livro %1 não existe").arg(keyText(pedido.livro)));
    }
    const QString reader = personName(pedido.pessoa);
    const QString book = titleName(pedido.livro);
    // Every copy of the title, in key order, as a return locks its copy: a
    // copy that comes back meanwhile is seen, and sets itself aside for
    // this hold once it is stored.
    setInteger(copiesOfTitle_, QStringLiteral("IDLIVRO"), pedido.livro);
    QList<qint32> shelf;
    // Locks alone in this pass. The statuses in these rows were read before the locks, so they are
    // not used.
    for (const VariantList& row : rowsOf(copiesOfTitle_)) {
        lockCopy(row[0].toInt());
    }
    // Read again now that the copies are locked. Under read committed this shows what other desks
    // have stored, and a status of 'D' cannot change until this transaction ends.
    for (const VariantList& row : rowsOf(copiesOfTitle_)) {
        if (row[1].toString().trimmed() == QLatin1String("D")) {
            shelf.append(row[0].toInt());
        }
    }
    setInteger(heldBy_, QStringLiteral("IDLIVRO"), pedido.livro);
    setInteger(heldBy_, QStringLiteral("IDPESSOA"), pedido.pessoa);
    const QList<VariantList> held = rowsOf(heldBy_);
    if (!held.isEmpty()) {
        throw Error(QStringLiteral("%1 já tem uma reserva de %2 (reserva %3)")
                        .arg(reader, book, keyText(held[0][0].toInt())));
    }
    QStringList overrides;
    if (!shelf.isEmpty()) {
        QStringList keys;
        for (qint32 copy : shelf) {
            keys << copyText(copy);
        }
        const QString which = keys.join(QStringLiteral(", "));
        // The refusal names in liberavel which rule can be passed over, so the desk can send the
        // request again with a release. The rule on overdue copies has a release of its own, and
        // one does not serve for the other.
        if (pedido.liberar.isEmpty()) {
            resposta.recusa = QStringLiteral("%1 tem %2 na estante (exemplar %3): empreste-o a %4 "
                                             "em vez de reservar")
                                  .arg(book,
                                       shelf.size() == 1 ? QStringLiteral("um exemplar")
                                                         : QStringLiteral("exemplares"),
                                       which, reader);
            resposta.liberavel = QString::fromLatin1(schema::recusaPrateleira);
            return resposta;
        }
        overrides << QStringLiteral("reservado com o exemplar %1 na estante").arg(which);
    }
    const Regras regras = regras_.ler();
    // Overdue copies matter only where the rules block for them.
    if (regras.bloquearAtraso) {
        const QList<Atraso> late = regras_.atrasos(pedido.pessoa, today_);
        if (!late.isEmpty()) {
            const QString what = RegrasCirculacao::describe(late);
            if (pedido.liberarAtraso.isEmpty()) {
                resposta.recusa = QStringLiteral("A pessoa %1 (%2) tem exemplares em atraso: %3; "
                                                 "não pode reservar %4 enquanto não os devolver")
                                      .arg(keyText(pedido.pessoa), reader, what, book);
                resposta.liberavel = QString::fromLatin1(schema::recusaAtraso);
                return resposta;
            }
            overrides << QStringLiteral("reservado com exemplares em atraso: %1").arg(what);
        }
    }
    // Drawn after the checks, so a refused request uses up no key. The key serves as ORDEM too,
    // which puts a hold behind those with lower keys until the queue is rearranged.
    const qint32 key = servidor_.codigoNovo(QStringLiteral("IDRESERVA"));
    setInteger(insert_, QStringLiteral("IDRESERVA"), key);
    setInteger(insert_, QStringLiteral("IDLIVRO"), pedido.livro);
    setInteger(insert_, QStringLiteral("IDPESSOA"), pedido.pessoa);
    setInteger(insert_, QStringLiteral("ORDEM"), key);
    try {
        run(insert_);
    } catch (const Error& error) {
        if (error.code() == FbUniqueKey || error.code() == FbUniqueIndex) {
            // Another desk placed the same hold a moment ago.
            throw Error(QStringLiteral("%1 já tem uma reserva de %2").arg(reader, book));
        }
        throw;
    }
    // Recorded only now because each record carries the hold's key. The word "atraso" in the
    // reason decides which release is written down, so a change to these texts must keep it in the
    // overdue reason and out of the shelf one.
    for (const QString& why : overrides) {
        recordOverride(
            key, pedido.livro, pedido.pessoa, 0,
            why.contains(QStringLiteral("atraso")) ? pedido.liberarAtraso : pedido.liberar, why);
    }
    resposta.reserva = key;
    resposta.feitos << QStringLiteral("Reserva %1 de %2 para %3").arg(keyText(key), book, reader);
    return resposta;
}

// A first look without a lock, to learn which title and copy must be locked before the hold
// itself. Nothing may be decided from it, as the hold can change until it is locked. The title is
// -1 when the hold does not exist.
Reserva Reservas::stored(qint32 key, qint32* title) {
    setInteger(storedHold_, QStringLiteral("IDRESERVA"), key);
    Reserva hold;
    hold.key = key;
    *title = -1;
    eachRow(storedHold_, [&](const VariantList& row) {
        *title = row[0].toInt();
        hold.state =
            row[1].toString().trimmed().isEmpty() ? QChar() : row[1].toString().trimmed()[0];
        hold.copy = row[2].isBlank() ? 0 : row[2].toInt();
    });
    return hold;
}

RespostaReserva Reservas::mudar(const schema::PedidoReserva& pedido) {
    qint32 title = -1;
    const Reserva before = stored(pedido.reserva, &title);
    if (title < 0) {
        throw Error(QStringLiteral("A reserva %1 não existe").arg(keyText(pedido.reserva)));
    }
    // The copy set aside first, as a return locks it, then the queue.
    if (before.state == QLatin1Char('S')) {
        lockCopy(before.copy);
    }
    // The whole queue is read, not just its start: the hold may stand anywhere in it, and moving
    // it down needs those behind it.
    QList<Reserva> holds = readHolds(title, true);
    auto hold = std::find_if(holds.begin(), holds.end(),
                             [&](const Reserva& h) { return h.key == pedido.reserva; });
    const QString book = titleName(title);
    // Not in the active queue, or ended between the read and the lock; either way there is nothing
    // left to change.
    if (hold == holds.end() || !lockHold(*hold)) {
        throw Error(QStringLiteral("A reserva %1 de %2 já foi encerrada")
                        .arg(keyText(pedido.reserva), book));
    }
    // A copy was set aside for the hold after the first look, so that copy is not locked. Locking
    // it now would take the hold before the copy, against the order used elsewhere, and two desks
    // could block each other. The desk is asked to try again.
    if (hold->state == QLatin1Char('S') && locked_.count(hold->copy) == 0) {
        throw Error(QStringLiteral("A reserva %1 de %2 mudou enquanto era alterada; tente de novo")
                        .arg(keyText(pedido.reserva), book));
    }
    const QString reader = personName(hold->person);
    RespostaReserva resposta;
    resposta.reserva = hold->key;
    // Noted before the change, since backToWaiting clears the copy in the hold.
    const qint32 aside = hold->state == QLatin1Char('S') ? hold->copy : 0;
    switch (pedido.acao) {
    case AcaoReserva::Cancelar:
        end(*hold, "C");
        resposta.feitos << QStringLiteral("Reserva %1 de %2 (%3) cancelada")
                               .arg(keyText(hold->key), reader, book);
        break;
    case AcaoReserva::Suspender:
        // Today is accepted and skips the hold for the rest of the day. An invalid date asks for
        // the suspension to be lifted and is not a date in the past.
        if (pedido.ate.isValid() && pedido.ate < today_) {
            throw Error(QStringLiteral("A reserva %1 de %2 não pode ser suspensa até %3: a data já "
                                       "passou")
                            .arg(keyText(hold->key), reader, dayText(pedido.ate)));
        }
        // A hold suspended with a copy set aside has to give it up. Lifting the suspension of such
        // a hold takes the other branch, which leaves its state and its copy as they are.
        if (aside != 0 && pedido.ate.isValid()) {
            backToWaiting(*hold, pedido.ate);
        } else {
            hold->suspendedUntil = pedido.ate;
            setDate(suspend_, QStringLiteral("SUSPENSA_ATE"), pedido.ate);
            setInteger(suspend_, QStringLiteral("IDRESERVA"), hold->key);
            run(suspend_);
        }
        resposta.feitos << (pedido.ate.isValid()
                                ? QStringLiteral("Reserva %1 de %2 suspensa até %3")
                                      .arg(keyText(hold->key), reader, dayText(pedido.ate))
                                : QStringLiteral("Reserva %1 de %2 não está mais suspensa")
                                      .arg(keyText(hold->key), reader));
        break;
    case AcaoReserva::Descer: {
        if (hold->state != QLatin1Char('A')) {
            throw Error(
                QStringLiteral("A reserva %1 de %2 já tem o exemplar %3 separado: cancele-a "
                               "ou suspenda-a em vez de descê-la na fila")
                    .arg(keyText(hold->key), reader, copyText(hold->copy)));
        }
        // Finds the next hold that still waits, locking each candidate to be sure of it. One that
        // has ended or received a copy meanwhile is passed over, and the lock refreshes its ORDEM
        // for the swap.
        auto next = std::find_if(hold + 1, holds.end(), [this](Reserva& h) {
            return h.state == QLatin1Char('A') && lockHold(h) && h.state == QLatin1Char('A');
        });
        if (next == holds.end()) {
            throw Error(QStringLiteral("A reserva %1 de %2 já é a última da fila de %3")
                            .arg(keyText(hold->key), reader, book));
        }
        // The two holds exchange their orders: with 10, 14 and 20, moving the first down gives it
        // 14 and the second 10, while the third stays. Between the two updates both rows hold 14,
        // which the table has to allow.
        const qint32 mine = hold->order;
        setInteger(reorder_, QStringLiteral("ORDEM"), next->order);
        setInteger(reorder_, QStringLiteral("IDRESERVA"), hold->key);
        run(reorder_);
        setInteger(reorder_, QStringLiteral("ORDEM"), mine);
        setInteger(reorder_, QStringLiteral("IDRESERVA"), next->key);
        run(reorder_);
        resposta.feitos << QStringLiteral("Reserva %1 de %2 desceu na fila de %3, depois de %4")
                               .arg(keyText(hold->key), reader, book, personName(next->person));
        break;
    }
    default:
        throw Error(QStringLiteral("Pedido de reserva desconhecido"));
    }
    // A copy the hold gave up goes to the next reader, or to the shelf.
    if (aside != 0 && hold->state != QLatin1Char('S')) {
        passOn(aside, title, holds, resposta.separados);
    }
    return resposta;
}

RespostaReserva Reservas::expirar() {
    RespostaReserva resposta;
    // Only finds the candidates, without a lock; each hold is tested again below.
    setDate(expired_, QStringLiteral("HOJE"), today_);
    std::map<qint32, std::set<qint32>> byTitle;
    for (const VariantList& row : rowsOf(expired_)) {
        byTitle[row[0].toInt()].insert(row[1].toInt());
    }
    // The copies of every title first, in key order, then each title's queue.
    std::set<qint32> copies;
    // Gathered across all titles before the first lock, so the copies are taken in one ascending
    // order. Locking title by title could take copy 9 before copy 5, and cross with a desk going
    // the other way.
    for (const auto& [title, aside] : byTitle) {
        copies.insert(aside.begin(), aside.end());
    }
    for (qint32 copy : copies) {
        lockCopy(copy);
    }
    for (const auto& [title, aside] : byTitle) {
        QList<Reserva> holds = readHolds(title, true);
        const QString book = titleName(title);
        std::set<qint32> freed;
        // Copies not locked above are left for a later run, even if their hold has run out by now.
        auto expired = [&](const Reserva& hold) {
            return hold.state == QLatin1Char('S') && hold.pickUpUntil < today_ &&
                   locked_.count(hold.copy) != 0;
        };
        for (Reserva& hold : holds) {
            // The second test works on the locked row: the reader may have collected the copy
            // since the list was made.
            if (expired(hold) && lockHold(hold) && expired(hold)) {
                // Every expired hold of the title is closed before any copy is passed on, and its
                // reader does not return to the queue.
                end(hold, "X");
                freed.insert(hold.copy);
                resposta.feitos << QStringLiteral("Reserva %1 de %2 (%3) expirou: o exemplar %4 "
                                                  "não foi retirado até %5")
                                       .arg(keyText(hold.key), personName(hold.person), book,
                                            copyText(hold.copy), dayText(hold.pickUpUntil));
            }
        }
        for (qint32 copy : freed) {
            // passOn gives no result, so a longer list is the sign that a reader was found, and
            // that reader is then the last in it. Otherwise the copy went to the shelf.
            const int before = resposta.separados.size();
            passOn(copy, title, holds, resposta.separados);
            resposta.feitos
                << (resposta.separados.size() > before
                        ? QStringLiteral("  exemplar %1 separado para %2 até %3")
                              .arg(copyText(copy), resposta.separados.last().pessoa,
                                   dayText(resposta.separados.last().retirarAte))
                        : QStringLiteral("  exemplar %1 volta à estante").arg(copyText(copy)));
        }
    }
    return resposta;
}

} // namespace folio::server
