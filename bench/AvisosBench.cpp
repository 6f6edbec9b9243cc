// A day's run of the notices over 10,000 overdue lines of 3,000 readers
// (dspAvisoAcao, readers told by letter, so the sending is apart: what is
// measured is the selection, the templates and the ledger), against the raw
// statements that select the same lines and write the same ledger rows in one
// transaction. Each sample starts from an empty ledger, on both sides.

#include "bench/Bench.h"
#include "bench/RawFirebird.h"

#include "platform/variant/Error.h"
#include "schema/ContratoAvisos.h"
#include "server/LinkContext.h"
#include "server/untRDMEmprestimo.h"
#include "server/untServidor.h"

using namespace folio;
using namespace folio::bench;

namespace {

// 10,000 lines over 3,000 readers do not divide evenly: readers 1 to 1000 have four lines each,
// the others three.
constexpr int Readers = 3000;
constexpr int Lines = 10000;
// The same day stands as a literal in the SQL below that fills DATA_PREVISTA. Change both
// together, or the lines are no longer 1 to 20 days late.
const QDate Day(2027, 3, 10);

// Days since 1858-11-17, as Firebird keeps a date.
int firebirdDate(const QDate& day) {
    // The epoch itself gives 0 and earlier days are negative; 2027-03-10 gives 61474.
    return int(QDate(1858, 11, 17).daysTo(day));
}

} // namespace

FOLIO_BENCHMARK(notices_run, 2.0) {
    // Reader r has the lines r, r + 3000, ...; line i is (1 + i mod 20) days
    // late, so the run sends first, second and third reminders.
    scratch.exec(
        QStringLiteral(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
            "INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, ESTADO, TELEFONE, "
            "AVISO_POR) VALUES (:I, 'LEITOR ' || :I, 'RUA ' || :I, 'CENTRO', 'SANTOS', 'SP', '1', "
            "'C'); "
            "I = I + 1; END END")
            .arg(Readers));
    // Book, copy, loan and loan line share the key I, so the raw side can work out its rows
    // without reading them. DATA_DEVOLUCAO is not set, since the selection takes only lines where
    // it is null.
    scratch.exec(
        QStringLiteral(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
            "INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) VALUES (:I, 1, 'LIVRO ' || "
            ":I, 1); "
            "INSERT INTO LIVRO_ITEM VALUES (:I, :I, 1, 'E', DATE '2027-01-01'); "
            "INSERT INTO EMPRESTIMO VALUES (:I, MOD(:I - 1, %2) + 1, DATE '2027-01-01'); "
            "INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, IDLIVRO_ITEM, "
            "DATA_PREVISTA) VALUES (:I, :I, :I, DATE '2027-03-10' - 1 - MOD(:I, 20)); "
            "I = I + 1; END END")
            .arg(Lines)
            .arg(Readers));
    // The raw side's subject line repeats this name as a literal.
    scratch.exec(QStringLiteral("UPDATE PARAMETROS SET BIBLIOTECA = 'Biblioteca Municipal'"));
    scratch.connection().close();

    server::TfrmServidor window(scratch.settings());
    server::LinkContext link(window);
    server::TRDMEmprestimo module(link);
    // The prepared statements below are declared after the window, so they are destroyed before it
    // and its connection.
    Firebird::IAttachment* attachment = window.sqlConexao.attachment();
    std::unique_ptr<raw::Prepared> clearLines =
        raw::prepareOnce(attachment, "DELETE FROM FOLIO_AVISO_LINHA");
    std::unique_ptr<raw::Prepared> clearNotices =
        raw::prepareOnce(attachment, "DELETE FROM FOLIO_AVISO");
    // Both sides call this first, so its time counts in both. It commits in its own transaction
    // before the run begins; rows left by the previous run, whichever side made it, would
    // otherwise still be in the ledger. The lines go before the notices whose IDAVISO they carry.
    auto clear = [&] {
        raw::Transaction work(attachment);
        clearLines->execute(work.get());
        clearNotices->execute(work.get());
        work.commit();
    };

    auto ours = [&] {
        clear();
        schema::PedidoAviso pedido;
        pedido.acao = schema::AcaoAviso::Enviar;
        pedido.dia = Day;
        pedido.cartas = true;
        // Making the request and decoding the answer fall within the timing.
        const schema::RespostaAviso resposta = schema::readRespostaAviso(module.AS_DataRequest(
            QString::fromLatin1(schema::dspAvisoAcao), schema::makePedidoAviso(pedido)));
        // A reader's three or four lines share one notice, so the count to expect is that of the
        // readers, not of the lines.
        if (resposta.avisos.size() != Readers) {
            throw Error(QStringLiteral("the run made %1 notices").arg(resposta.avisos.size()));
        }
    };

    // The same selections (courtesy, reminders, holds) and the same rows.
    const char* const loans =
        "SELECT I.IDEMPRESTIMO_ITEM, I.IDLIVRO_ITEM, I.DATA_PREVISTA, P.IDPESSOA, P.PESSOA, "
        "P.EMAIL, P.AVISO_POR, P.ENDERECO, P.BAIRRO, P.CIDADE, P.ESTADO, L.LIVRO, "
        "(SELECT MAX(A.NUMERO) FROM FOLIO_AVISO_LINHA A WHERE A.IDEMPRESTIMO_ITEM = "
        "I.IDEMPRESTIMO_ITEM AND A.IDRESERVA = 0 AND A.TIPO = ? AND A.DATA_REF = "
        "I.DATA_PREVISTA), I.DATA_PREVISTA FROM EMPRESTIMO_ITEM I JOIN EMPRESTIMO E ON "
        "E.IDEMPRESTIMO = I.IDEMPRESTIMO JOIN PESSOA P ON P.IDPESSOA = E.IDPESSOA LEFT JOIN "
        "LIVRO_ITEM LI ON LI.IDLIVRO_ITEM = I.IDLIVRO_ITEM LEFT JOIN LIVRO L ON L.IDLIVRO = "
        "LI.IDLIVRO WHERE I.DATA_DEVOLUCAO IS NULL AND I.DATA_PREVISTA BETWEEN ? AND ? AND "
        "P.AVISO_POR <> 'N' ORDER BY P.IDPESSOA, I.DATA_PREVISTA, I.IDEMPRESTIMO_ITEM";
    // Nothing above fills RESERVA, so this adds the cost of the query but no rows to write.
    const char* const holds =
        "SELECT R.IDRESERVA, R.IDLIVRO_ITEM, R.RETIRAR_ATE, P.IDPESSOA, P.PESSOA, P.EMAIL, "
        "P.AVISO_POR, P.ENDERECO, P.BAIRRO, P.CIDADE, P.ESTADO, L.LIVRO, (SELECT COUNT(*) FROM "
        "FOLIO_AVISO_LINHA A WHERE A.IDEMPRESTIMO_ITEM = 0 AND A.IDRESERVA = R.IDRESERVA AND "
        "A.TIPO = 'R' AND A.DATA_REF = R.DATA_SEPARACAO), R.DATA_SEPARACAO FROM RESERVA R JOIN "
        "PESSOA P ON P.IDPESSOA = R.IDPESSOA LEFT JOIN LIVRO L ON L.IDLIVRO = R.IDLIVRO WHERE "
        "R.SITUACAO = 'S' AND R.RETIRAR_ATE >= ? AND R.DATA_SEPARACAO <= ? AND P.AVISO_POR <> "
        "'N' ORDER BY P.IDPESSOA, R.IDRESERVA";
    std::unique_ptr<raw::Prepared> courtesy = raw::prepareOnce(attachment, loans);
    std::unique_ptr<raw::Prepared> overdue = raw::prepareOnce(attachment, loans);
    std::unique_ptr<raw::Prepared> held = raw::prepareOnce(attachment, holds);
    // A generator is not reset by the deletes, so the keys go on rising from sample to sample.
    std::unique_ptr<raw::Prepared> draw =
        raw::prepareOnce(attachment, "SELECT GEN_ID(GEN_IDAVISO, 1) FROM RDB$DATABASE");
    // The literals take no parameter number: after the name (3) come NUMERO (4), DESTINO (5),
    // ASSUNTO (6) and TEXTO (7).
    std::unique_ptr<raw::Prepared> insert = raw::prepareOnce(
        attachment,
        "INSERT INTO FOLIO_AVISO (IDAVISO, DIA, IDPESSOA, PESSOA, TIPO, NUMERO, MEIO, DESTINO, "
        "RESULTADO, MENSAGEM, ASSUNTO, TEXTO) VALUES (?, ?, ?, ?, 'A', ?, 'C', ?, 'C', NULL, ?, "
        "?)");
    std::unique_ptr<raw::Prepared> insertLine = raw::prepareOnce(
        attachment, "INSERT INTO FOLIO_AVISO_LINHA (IDAVISO, TIPO, IDEMPRESTIMO_ITEM, IDRESERVA, "
                    "DATA_REF, NUMERO) VALUES (?, 'A', ?, 0, ?, ?)");
    // A letter's text of the size the templates make for three copies.
    const QByteArray text = QByteArray(700, 'x');
    // The fetched rows are only counted or dropped; what is written is computed from the same
    // formulas that filled the tables, and must change with them.
    auto rawRun = [&] {
        clear();
        raw::Transaction work(attachment);
        // Due dates one or two days ahead: no line matches, as the latest one is due the day
        // before Day.
        courtesy->setText(0, "C");
        courtesy->setDate(1, firebirdDate(Day.addDays(1)));
        courtesy->setDate(2, firebirdDate(Day.addDays(2)));
        courtesy->fetchAll(work.get());
        overdue->setText(0, "A");
        // A lower bound about a hundred years back leaves out none of the lines, which are due
        // from 2027-02-18 to 2027-03-09.
        overdue->setDate(1, firebirdDate(Day.addDays(-36600)));
        overdue->setDate(2, firebirdDate(Day.addDays(-1)));
        if (overdue->fetchAll(work.get()) != Lines) {
            throw Error(QStringLiteral("the raw selection missed lines"));
        }
        held->setDate(0, firebirdDate(Day));
        held->setDate(1, firebirdDate(Day));
        held->fetchAll(work.get());
        for (int reader = 1; reader <= Readers; ++reader) {
            const int key = int(draw->selectInt64(work.get()));
            insert->setInt(0, key);
            insert->setDate(1, firebirdDate(Day));
            insert->setInt(2, reader);
            insert->setText(3, (QByteArray("LEITOR ") + QByteArray::number(reader)).constData());
            insert->setInt(4, 3);
            insert->setText(5, "RUA\nCENTRO\nSANTOS - SP");
            insert->setText(6, "Biblioteca Municipal: 3o aviso de atraso");
            insert->setText(7, text.constData());
            insert->execute(work.get());
            // Undoes MOD(I - 1, 3000) + 1: reader 1000 gets 1000, 4000, 7000 and 10000, reader
            // 1001 only 1001, 4001 and 7001.
            for (int line = reader; line <= Lines; line += Readers) {
                const int late = 1 + line % 20;
                insertLine->setInt(0, key);
                insertLine->setInt(1, line);
                insertLine->setDate(2, firebirdDate(Day.addDays(-late)));
                insertLine->setInt(3, late >= 14 ? 3 : late >= 7 ? 2 : 1);
                insertLine->execute(work.get());
            }
        }
        work.commit();
    };

    // One repetition is a whole run, which on the raw side writes 3,000 notices and 10,000 lines;
    // repeat and warmups keep their default of 1.
    Rounds rounds;
    rounds.samples = 5;
    rounds.unit = QStringLiteral("run of 10,000 lines");
    return compare(rounds, ours, rawRun)
        .figure(QStringLiteral("dspAvisoAcao, letters recorded"),
                QStringLiteral("raw selection and ledger"));
}
