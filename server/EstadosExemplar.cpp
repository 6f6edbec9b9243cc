/*
 * Changes the circulation state of a copy and pages through loan histories, behind two providers.
 * A state request goes to executar, which for a change locks the copy, reads it with ler, hands
 * over to mudar (a state chosen by hand) or extraviar (an open loan line closed as lost) and reads
 * it again for the answer. Both write through gravar, which sets the status and adds a row to the
 * state history. A history request only aims its dataset at a page and answers the total. The
 * statements are members reused between requests, so each run must set its parameters anew.
 */
#include "server/EstadosExemplar.h"

#include "platform/data/Params.h"
#include "platform/variant/Error.h"
#include "server/RegrasCirculacao.h"
#include "server/RowLock.h"
#include "server/untServidor.h"

#include <optional>

namespace folio::server {

using schema::AcaoEstado;
using schema::RespostaEstado;

namespace {

// ler reads these columns by position. The LEFT JOIN still finds a copy whose book row is missing.
const QString CopyRow = QStringLiteral(
    "SELECT LIVRO_ITEM.IDLIVRO_ITEM, LIVRO_ITEM.IDLIVRO, LIVRO_ITEM.STATUS, LIVRO.LIVRO "
    "FROM LIVRO_ITEM LEFT JOIN LIVRO ON LIVRO.IDLIVRO = LIVRO_ITEM.IDLIVRO "
    "WHERE LIVRO_ITEM.IDLIVRO_ITEM = :IDLIVRO_ITEM");
// Kept apart from CopyRow because Firebird allows WITH LOCK only on a select from a single table,
// without joins.
const QString LockCopy = QStringLiteral("SELECT LIVRO_ITEM.IDLIVRO_ITEM FROM LIVRO_ITEM "
                                        "WHERE LIVRO_ITEM.IDLIVRO_ITEM = :IDLIVRO_ITEM WITH LOCK");
// The newest row is the one with the highest key, not the latest date: a loss may be dated back.
// If row 11 says 5 May and row 12, recorded later, says 3 May, row 12 is the current one.
const QString Latest =
    QStringLiteral("SELECT FIRST 1 LIVRO_ITEM_ESTADO.DATA_ESTADO, LIVRO_ITEM_ESTADO.MOTIVO "
                   "FROM LIVRO_ITEM_ESTADO WHERE LIVRO_ITEM_ESTADO.IDLIVRO_ITEM = :IDLIVRO_ITEM "
                   "ORDER BY LIVRO_ITEM_ESTADO.IDLIVRO_ITEM_ESTADO DESC");
// Starts from the copy's own lines and reaches the loan by its primary key. mudar needs only the
// loan's number; extraviar uses all three columns.
const QString OpenLineOfCopy = QStringLiteral(
    "SELECT EMPRESTIMO_ITEM.IDEMPRESTIMO_ITEM, EMPRESTIMO_ITEM.IDEMPRESTIMO, "
    "EMPRESTIMO.DATA_EMPRESTIMO FROM EMPRESTIMO_ITEM "
    "JOIN EMPRESTIMO ON EMPRESTIMO.IDEMPRESTIMO = EMPRESTIMO_ITEM.IDEMPRESTIMO "
    "WHERE EMPRESTIMO_ITEM.IDLIVRO_ITEM = :IDLIVRO_ITEM AND EMPRESTIMO_ITEM.DATA_DEVOLUCAO IS "
    "NULL PLAN JOIN (EMPRESTIMO_ITEM INDEX (IX_EMPRESTIMO_ITEM_COPIA), EMPRESTIMO INDEX "
    "(PK_EMPRESTIMO))");
const QString Aside =
    QStringLiteral("SELECT RESERVA.IDRESERVA FROM RESERVA WHERE RESERVA.IDLIVRO_ITEM = "
                   ":IDLIVRO_ITEM AND RESERVA.SITUACAO = 'S'");
const QString Status = QStringLiteral(
    "UPDATE LIVRO_ITEM SET STATUS = :STATUS WHERE LIVRO_ITEM.IDLIVRO_ITEM = :IDLIVRO_ITEM");
// The key comes from a generator, which works outside transactions: a rolled back change leaves a
// gap, so keys rise but need not be consecutive.
const QString Record = QStringLiteral(
    "INSERT INTO LIVRO_ITEM_ESTADO (IDLIVRO_ITEM_ESTADO, IDLIVRO_ITEM, ANTERIOR, ESTADO, "
    "DATA_ESTADO, MOTIVO, IDEMPRESTIMO_ITEM) VALUES (GEN_ID(GEN_IDLIVRO_ITEM_ESTADO, 1), "
    ":IDLIVRO_ITEM, :ANTERIOR, :ESTADO, :DATA_ESTADO, :MOTIVO, :IDEMPRESTIMO_ITEM)");
// Only while the line is still open: a return saved meanwhile wins.
const QString Lose =
    QStringLiteral("UPDATE EMPRESTIMO_ITEM SET DATA_DEVOLUCAO = :DIA, EXTRAVIADO = 'S' "
                   "WHERE EMPRESTIMO_ITEM.IDEMPRESTIMO_ITEM = :IDEMPRESTIMO_ITEM AND "
                   "EMPRESTIMO_ITEM.DATA_DEVOLUCAO IS NULL");

// The lines of a history, newest first, one page: every value bound.
const QString HistoryColumns = QStringLiteral(
    "SELECT FIRST (:PRIMEIROS) SKIP (:PULADOS) EMPRESTIMO_ITEM.IDEMPRESTIMO_ITEM, "
    "EMPRESTIMO_ITEM.IDEMPRESTIMO, EMPRESTIMO_ITEM.IDLIVRO_ITEM, LIVRO.LIVRO, "
    "EMPRESTIMO.IDPESSOA, PESSOA.PESSOA, EMPRESTIMO.DATA_EMPRESTIMO, "
    "EMPRESTIMO_ITEM.DATA_PREVISTA, EMPRESTIMO_ITEM.DATA_DEVOLUCAO, "
    "CAST(CASE WHEN COALESCE(EMPRESTIMO_ITEM.DATA_DEVOLUCAO, CAST(:DIA AS DATE)) > "
    "EMPRESTIMO_ITEM.DATA_PREVISTA THEN DATEDIFF(DAY FROM EMPRESTIMO_ITEM.DATA_PREVISTA TO "
    "COALESCE(EMPRESTIMO_ITEM.DATA_DEVOLUCAO, CAST(:DIA AS DATE))) ELSE 0 END AS INTEGER) AS "
    "DIAS_ATRASO, EMPRESTIMO_ITEM.EXTRAVIADO, EMPRESTIMO_ITEM.RENOVACOES "
    "FROM EMPRESTIMO_ITEM "
    "JOIN EMPRESTIMO ON EMPRESTIMO.IDEMPRESTIMO = EMPRESTIMO_ITEM.IDEMPRESTIMO "
    "LEFT JOIN PESSOA ON PESSOA.IDPESSOA = EMPRESTIMO.IDPESSOA "
    "LEFT JOIN LIVRO_ITEM ON LIVRO_ITEM.IDLIVRO_ITEM = EMPRESTIMO_ITEM.IDLIVRO_ITEM "
    "LEFT JOIN LIVRO ON LIVRO.IDLIVRO = LIVRO_ITEM.IDLIVRO ");
// The line's key settles the order of lines lent on the same day. Without it the order between two
// page requests could differ, and a line could show up twice or not at all.
const QString HistoryOrder = QStringLiteral(
    " ORDER BY EMPRESTIMO.DATA_EMPRESTIMO DESC, EMPRESTIMO_ITEM.IDEMPRESTIMO_ITEM DESC");
// Both filters and both counts call their parameter CHAVE, so the request sets it the same way
// whichever is chosen.
const QString OfCopy = QStringLiteral("WHERE EMPRESTIMO_ITEM.IDLIVRO_ITEM = :CHAVE");
const QString OfPerson = QStringLiteral("WHERE EMPRESTIMO.IDPESSOA = :CHAVE");
const QString CountOfCopy =
    QStringLiteral("SELECT COUNT(*) FROM EMPRESTIMO_ITEM WHERE EMPRESTIMO_ITEM.IDLIVRO_ITEM = "
                   ":CHAVE");
// The count joins only what its filter needs: the LEFT JOINs of HistoryColumns drop no line, so
// they can be left out here.
const QString CountOfPerson = QStringLiteral(
    "SELECT COUNT(*) FROM EMPRESTIMO_ITEM JOIN EMPRESTIMO ON EMPRESTIMO.IDEMPRESTIMO = "
    "EMPRESTIMO_ITEM.IDEMPRESTIMO WHERE EMPRESTIMO.IDPESSOA = :CHAVE");

// Padded with zeros to six digits: 7 gives "000007", while a longer number such as 1234567 is kept
// whole.
QString copyText(qint32 copy) {
    return QStringLiteral("%1").arg(copy, 6, 10, QLatin1Char('0'));
}

QString keyText(qint32 key) {
    return QStringLiteral("%1").arg(key, 6, 10, QLatin1Char('0'));
}

QString dayText(const QDate& day) {
    return day.toString(QStringLiteral("dd/MM/yyyy"));
}

void setInteger(db::SqlDataset& statement, const QString& name, qint32 value) {
    data::Param& param = statement.paramByName(name);
    param.type = data::FieldType::Integer;
    param.value = Variant(value);
}

// An empty text is stored as NULL; ler turns a blank reason back into an empty text.
void setText(db::SqlDataset& statement, const QString& name, const QString& value) {
    data::Param& param = statement.paramByName(name);
    param.type = data::FieldType::String;
    param.value = value.isEmpty() ? Variant::null() : Variant(value);
}

void setDate(db::SqlDataset& statement, const QString& name, const QDate& day) {
    data::Param& param = statement.paramByName(name);
    param.type = data::FieldType::Date;
    param.value = Variant(day);
}

// Who may take a copy out of circulation or bring it back, where desks log
// in: the collection; the counter only records a lost copy found.
bool mayChange(const QString& role, const QString& from, const QString& to) {
    // An empty role means that no login was asked for, and then nothing is restricted.
    if (role.isEmpty() || role == QLatin1String("ACERVO") || role == QLatin1String("ADMIN")) {
        return true;
    }
    // For other roles the pair decides: lost to shelf passes, while under repair to shelf, or
    // shelf to lost, does not.
    return from == QLatin1String(schema::statusExtraviado) &&
           to == QLatin1String(schema::statusNaEstante);
}

} // namespace

EstadosExemplar::EstadosExemplar(db::Connection* connection, Servidor& servidor)
    : sqlEstadoExemplar(connection, QStringLiteral("sqlEstadoExemplar")),
      dspEstadoExemplar(QString::fromLatin1(schema::dspEstadoExemplar), &sqlEstadoExemplar),
      sqlHistorico(connection, QStringLiteral("sqlHistorico")),
      dspHistorico(QString::fromLatin1(schema::dspHistorico), &sqlHistorico),
      connection_(connection), servidor_(servidor), reservas_(connection, servidor),
      copy_(connection, QStringLiteral("estadoExemplar")),
      lockCopy_(connection, QStringLiteral("estadoTravaExemplar")),
      latest_(connection, QStringLiteral("estadoUltimo")),
      openLine_(connection, QStringLiteral("estadoLinhaAberta")),
      aside_(connection, QStringLiteral("estadoSeparado")),
      status_(connection, QStringLiteral("estadoStatus")),
      record_(connection, QStringLiteral("estadoRegistro")),
      lose_(connection, QStringLiteral("estadoExtravio")),
      count_(connection, QStringLiteral("historicoContagem")) {
    // Statements with a fixed text get it once, here. count_ has none until the first history
    // request chooses between its two texts.
    copy_.setCommandText(CopyRow);
    lockCopy_.setCommandText(LockCopy);
    latest_.setCommandText(Latest);
    openLine_.setCommandText(OpenLineOfCopy);
    aside_.setCommandText(Aside);
    status_.setCommandText(Status);
    // Typed once for good, as the text of status_ stays the same; gravar then sets only the value.
    status_.paramByName(QStringLiteral("STATUS")).type = data::FieldType::FixedString;
    record_.setCommandText(Record);
    lose_.setCommandText(Lose);
    // The statement only answers the requests; it delivers no rows.
    sqlEstadoExemplar.setCommandText(QStringLiteral(
        "SELECT LIVRO_ITEM.IDLIVRO_ITEM FROM LIVRO_ITEM WHERE LIVRO_ITEM.IDLIVRO_ITEM = 0"));
    dspEstadoExemplar.setOnDataRequest([this](provider::DataSetProvider*, const Variant& input) {
        return schema::makeRespostaEstado(executar(schema::readPedidoEstado(input)));
    });
    // The copy's and the person's history differ only in the WHERE clause, so the fields declared
    // here fit both texts.
    sqlHistorico.setCommandText(HistoryColumns + OfCopy + HistoryOrder);
    sqlHistorico.setDeclaredFields(schema::historicoLayout());
    dspHistorico.setOptions(provider::poIncFieldProps);
    dspHistorico.setOnDataRequest([this](provider::DataSetProvider*, const Variant& input) {
        return dspHistoricoDataRequest(input);
    });
    // Every parameter has a value before the first request, so the statement can be opened at
    // once.
    setInteger(sqlHistorico, QStringLiteral("PRIMEIROS"), schema::HistoricoPagina);
    setInteger(sqlHistorico, QStringLiteral("PULADOS"), 0);
    setInteger(sqlHistorico, QStringLiteral("CHAVE"), 0);
    setDate(sqlHistorico, QStringLiteral("DIA"), QDate::currentDate());
}

// Prepares the dataset for one page and answers the number of lines on all pages; the page's rows
// are not read here.
Variant EstadosExemplar::dspHistoricoDataRequest(const Variant& input) {
    const schema::PedidoHistorico pedido = schema::readPedidoHistorico(input);
    const bool copy = pedido.de == schema::HistoricoDe::Exemplar;
    // Closed first, so that rows of the previous request are not taken for those of this one.
    sqlHistorico.close();
    sqlHistorico.setCommandText(HistoryColumns + (copy ? OfCopy : OfPerson) + HistoryOrder);
    setInteger(sqlHistorico, QStringLiteral("PRIMEIROS"), schema::HistoricoPagina);
    // Pages count from 0: page 0 skips nothing, page 2 skips two full pages.
    setInteger(sqlHistorico, QStringLiteral("PULADOS"), pedido.pagina * schema::HistoricoPagina);
    setInteger(sqlHistorico, QStringLiteral("CHAVE"), pedido.chave);
    // Set on each request, because this object may outlive midnight. The day stands for a missing
    // return date: a line due on 10 May and still out on 13 May is 3 days late, one returned on 9
    // May is 0.
    setDate(sqlHistorico, QStringLiteral("DIA"), QDate::currentDate());
    count_.setCommandText(copy ? CountOfCopy : CountOfPerson);
    setInteger(count_, QStringLiteral("CHAVE"), pedido.chave);
    qint32 total = 0;
    eachRow(count_, [&](const VariantList& row) { total = row[0].toInt(); });
    return Variant(total);
}

// Answers false, with estado untouched, when the copy does not exist. With lock the row is locked
// before it is read, so the state read cannot be changed by another transaction before this one
// ends.
bool EstadosExemplar::ler(qint32 copy, bool lock, RespostaEstado& estado) {
    if (lock) {
        setInteger(lockCopy_, QStringLiteral("IDLIVRO_ITEM"), copy);
        if (lockedRows(lockCopy_).isEmpty()) {
            return false;
        }
    }
    setInteger(copy_, QStringLiteral("IDLIVRO_ITEM"), copy);
    const QList<VariantList> rows = rowsOf(copy_);
    if (rows.isEmpty()) {
        return false;
    }
    estado.existe = true;
    estado.exemplar = copy;
    estado.livro = rows[0][1].toInt();
    // The status is a fixed-length text that may come padded with blanks; untrimmed, it would not
    // match the schema's state names in the comparisons of mudar.
    estado.estado = rows[0][2].toString().trimmed();
    // A book without a title, or whose row is missing, is shown by its number: book 42 reads
    // "000042".
    estado.titulo = rows[0][3].isBlank() ? keyText(estado.livro) : rows[0][3].toString();
    // executar reads into the same estado twice, so a copy that has gone back to the shelf must
    // lose the date and reason of its former state.
    estado.desde = QDate();
    estado.motivo.clear();
    if (schema::foraDeCirculacao(estado.estado)) {
        setInteger(latest_, QStringLiteral("IDLIVRO_ITEM"), copy);
        eachRow(latest_, [&](const VariantList& row) {
            estado.desde = row[0].isBlank() ? QDate() : row[0].toDate();
            estado.motivo = row[1].isBlank() ? QString() : row[1].toString();
        });
    }
    return true;
}

RespostaEstado EstadosExemplar::executar(const schema::PedidoEstado& pedido) {
    // Joins a transaction already open and leaves its commit to whoever opened it; otherwise opens
    // one of its own. Read committed matters after a wait for the copy's lock: the queries that
    // follow then see what the other transaction saved.
    std::optional<db::TransactionGuard> transaction;
    if (!connection_->inTransaction()) {
        transaction.emplace(*connection_,
                            db::TransactionDesc{provider::DataSetProvider::ApplyTransactionId,
                                                db::Isolation::ReadCommitted});
    }
    RespostaEstado estado;
    // A plain read takes no lock, and a copy that does not exist is no error: the answer goes back
    // as it was created.
    if (pedido.acao == AcaoEstado::Ler) {
        ler(pedido.exemplar, false, estado);
        return estado;
    }
    // Locked before any check, so that the state tested in mudar or extraviar is still the state
    // when gravar writes.
    if (!ler(pedido.exemplar, true, estado)) {
        throw Error(QStringLiteral("O exemplar %1 não existe").arg(copyText(pedido.exemplar)));
    }
    if (pedido.acao == AcaoEstado::Mudar) {
        mudar(pedido, estado);
    } else {
        extraviar(pedido, estado);
    }
    // Read again so that the answer carries the state as it now is in the database, including what
    // setting the copy aside for a hold may have changed. ler leaves alone the message and the
    // list of copies set aside that mudar filled in.
    ler(pedido.exemplar, false, estado);
    if (transaction) {
        transaction->commit();
    }
    return estado;
}

// Sets the status and records the step from one state to the other, both in the caller's
// transaction, so that neither is saved without the other. It checks nothing: the caller must hold
// the copy's lock and have validated the change. A line of 0 means that no loan line is behind it,
// and is stored as NULL.
void EstadosExemplar::gravar(qint32 copy, const QString& from, const QString& to, const QDate& day,
                             const QString& why, qint32 line) {
    status_.paramByName(QStringLiteral("STATUS")).value = Variant(to);
    setInteger(status_, QStringLiteral("IDLIVRO_ITEM"), copy);
    status_.close();
    status_.execSql();
    setInteger(record_, QStringLiteral("IDLIVRO_ITEM"), copy);
    data::Param& anterior = record_.paramByName(QStringLiteral("ANTERIOR"));
    anterior.type = data::FieldType::FixedString;
    anterior.value = Variant(from);
    data::Param& novo = record_.paramByName(QStringLiteral("ESTADO"));
    novo.type = data::FieldType::FixedString;
    novo.value = Variant(to);
    setDate(record_, QStringLiteral("DATA_ESTADO"), day);
    // Both callers refuse a longer reason typed by the user, so the cut can only touch the text
    // that extraviar composes itself.
    setText(record_, QStringLiteral("MOTIVO"), why.left(schema::MotivoEstadoMost));
    data::Param& linha = record_.paramByName(QStringLiteral("IDEMPRESTIMO_ITEM"));
    linha.type = data::FieldType::Integer;
    linha.value = line > 0 ? Variant(line) : Variant::null();
    record_.close();
    record_.execSql();
}

// Goes through all its refusals before the first write, so a refused request has changed nothing.
// estado must come freshly read under the lock, since its state is taken as the one being left.
void EstadosExemplar::mudar(const schema::PedidoEstado& pedido, RespostaEstado& estado) {
    const QString copy = QStringLiteral("%1 (%2)").arg(copyText(estado.exemplar), estado.titulo);
    const QString from = estado.estado;
    const QString to = pedido.estado;
    const bool back = to == QLatin1String(schema::statusNaEstante);
    // Accepts the shelf and the states out of circulation only; any other status cannot be set by
    // hand.
    if (!back && !schema::foraDeCirculacao(to)) {
        throw Error(QStringLiteral("O estado \"%1\" não existe para o exemplar %2: escolha "
                                   "extraviado, baixado, em reparo ou na estante")
                        .arg(to, copy));
    }
    if (!mayChange(servidor_.papel(), from, to)) {
        throw Error(QStringLiteral("Só um usuário ACERVO ou ADMIN muda o estado do exemplar %1 "
                                   "para %2")
                        .arg(copy, schema::nomeDoEstado(to)));
    }
    if (from == to) {
        throw Error(QStringLiteral("O exemplar %1 já está %2").arg(copy, schema::nomeDoEstado(to)));
    }
    // Asks the loan lines themselves, not the status, whether the copy is out.
    setInteger(openLine_, QStringLiteral("IDLIVRO_ITEM"), estado.exemplar);
    const QList<VariantList> open = rowsOf(openLine_);
    if (!open.isEmpty()) {
        throw Error(QStringLiteral("O exemplar %1 está emprestado (empréstimo %2): registre a "
                                   "devolução antes%3")
                        .arg(copy, keyText(open[0][1].toInt()),
                             to == QLatin1String(schema::statusExtraviado)
                                 ? QStringLiteral(", ou \"Extraviado\" na Devolução")
                                 : QString()));
    }
    // A copy set aside is promised to a reader; changing its state would leave that hold pointing
    // at a copy that cannot be handed over.
    setInteger(aside_, QStringLiteral("IDLIVRO_ITEM"), estado.exemplar);
    const QList<VariantList> aside = rowsOf(aside_);
    if (!aside.isEmpty()) {
        throw Error(QStringLiteral("O exemplar %1 está separado para a reserva %2; cancele a "
                                   "reserva antes de mudar o seu estado")
                        .arg(copy, keyText(aside[0][0].toInt())));
    }
    // Reached when the status is neither the shelf nor out of circulation, as equal states were
    // refused above.
    if (back && !schema::foraDeCirculacao(from)) {
        throw Error(QStringLiteral("O exemplar %1 está %2, não fora de circulação")
                        .arg(copy, schema::nomeDoEstado(from)));
    }
    // A reason is required to take a copy out of circulation, but is optional when it comes back.
    if (!back && pedido.motivo.isEmpty()) {
        throw Error(QStringLiteral("Informe o motivo de o exemplar %1 ficar %2")
                        .arg(copy, schema::nomeDoEstado(to)));
    }
    // Refused rather than shortened, so that no typed reason is cut without the user knowing.
    if (pedido.motivo.size() > schema::MotivoEstadoMost) {
        throw Error(QStringLiteral("O motivo tem %1 caracteres; o limite é %2 (exemplar %3)")
                        .arg(pedido.motivo.size())
                        .arg(schema::MotivoEstadoMost)
                        .arg(copy));
    }
    const QDate today = QDate::currentDate();
    gravar(estado.exemplar, from, to, today, pedido.motivo, 0);
    estado.feito = back ? QStringLiteral("Exemplar %1 volta à estante").arg(copy)
                        : QStringLiteral("Exemplar %1 %2 desde %3")
                              .arg(copy, schema::nomeDoEstado(to), dayText(today));
    if (back) {
        // A reader waiting for the title gets it first.
        Variant answer;
        // Runs after gravar has put the copy back on the shelf, and in the same transaction, so
        // the return and the setting aside are saved together.
        reservas_.novosExemplares({estado.exemplar}, &answer);
        estado.separados = schema::readSeparados(
            data::optionOf(answer, QString::fromLatin1(schema::optionSeparados)));
        // Only one copy was offered, so the first entry is the one to name, and its message
        // replaces the one about the shelf.
        if (!estado.separados.isEmpty()) {
            estado.feito =
                QStringLiteral("Exemplar %1 separado para %2 (reserva %3)")
                    .arg(copy, estado.separados[0].pessoa, keyText(estado.separados[0].reserva));
        }
    }
}

// Closes the copy's open loan line as lost and takes the copy out of circulation in one step.
// Unlike mudar, it needs the copy to be on loan.
void EstadosExemplar::extraviar(const schema::PedidoEstado& pedido, RespostaEstado& estado) {
    const QString copy = QStringLiteral("%1 (%2)").arg(copyText(estado.exemplar), estado.titulo);
    setInteger(openLine_, QStringLiteral("IDLIVRO_ITEM"), estado.exemplar);
    const QList<VariantList> open = rowsOf(openLine_);
    if (open.isEmpty()) {
        throw Error(QStringLiteral("O exemplar %1 não está emprestado: nada a registrar como "
                                   "extraviado")
                        .arg(copy));
    }
    const qint32 line = open[0][0].toInt();
    const qint32 loan = open[0][1].toInt();
    const QDate lent = open[0][2].toDate();
    const QDate today = QDate::currentDate();
    // Without a valid day the loss counts from today. The day must lie between the lending and
    // today, both included: lent on the 10th and recorded on the 20th, the 10th and the 20th pass,
    // the 9th and the 21st are refused.
    const QDate day = pedido.dia.isValid() ? pedido.dia : today;
    if (day > today) {
        throw Error(QStringLiteral("A data do extravio do exemplar %1 (%2) é posterior a hoje")
                        .arg(copy, dayText(day)));
    }
    if (day < lent) {
        throw Error(QStringLiteral("A data do extravio do exemplar %1 (%2) é anterior à data do "
                                   "empréstimo %3 (%4)")
                        .arg(copy, dayText(day), keyText(loan), dayText(lent)));
    }
    if (pedido.motivo.size() > schema::MotivoEstadoMost) {
        throw Error(QStringLiteral("O motivo tem %1 caracteres; o limite é %2 (exemplar %3)")
                        .arg(pedido.motivo.size())
                        .arg(schema::MotivoEstadoMost)
                        .arg(copy));
    }
    setInteger(lose_, QStringLiteral("IDEMPRESTIMO_ITEM"), line);
    setDate(lose_, QStringLiteral("DIA"), day);
    lose_.close();
    // The number of rows updated tells who came first. If the line was returned after it was read
    // above, its return date is no longer null, no row matches, and the Error leaves before gravar
    // touches the copy.
    if (lose_.execSql() != 1) {
        throw Error(QStringLiteral("O exemplar %1 foi devolvido por outra estação; nada foi "
                                   "registrado como extraviado")
                        .arg(copy));
    }
    // Without a typed reason the history still says which loan the copy was lost on.
    const QString why =
        pedido.motivo.isEmpty()
            ? QStringLiteral("extraviado pelo leitor (empréstimo %1)").arg(keyText(loan))
            : pedido.motivo;
    // The history row takes the day of the loss, not the day of recording, and keeps the loan line
    // it came from.
    gravar(estado.exemplar, estado.estado, QString::fromLatin1(schema::statusExtraviado), day, why,
           line);
    estado.feito = QStringLiteral("Exemplar %1 registrado como extraviado em %2 (empréstimo %3)")
                       .arg(copy, dayText(day), keyText(loan));
}

} // namespace folio::server
