// The two operations of ServerFolio's host window against the raw Firebird
// work they stand for, both on the window's own attachment.

#include "bench/Bench.h"
#include "bench/RawFirebird.h"

#include "platform/data/DataPacket.h"
#include "platform/variant/Error.h"
#include "server/untServidor.h"

using namespace folio;
using namespace folio::bench;

// A key draw: GerarCodigo (a transaction of its own, four temporary objects,
// a packet made and read back) against a start / GEN_ID / commit written
// straight against the OO API, the select prepared once.
FOLIO_BENCHMARK(keydraw, 1.2) {
    server::TfrmServidor window(scratch.settings());
    Firebird::IAttachment* attachment = window.sqlConexao.attachment();
    const QString column = QStringLiteral("IDLIVRO");
    // Prepared once, as GerarCodigo keeps its draw prepared.
    raw::KeyDraw raw(attachment, "SELECT GEN_ID(GEN_IDLIVRO,1) FROM RDB$DATABASE ");

    // Both sides draw from the same generator; every draw must move it on.
    qint64 last = 0;
    auto moved = [&last](qint64 key) {
        if (key <= last) {
            throw Error(QStringLiteral("a key draw answered %1 after %2").arg(key).arg(last));
        }
        last = key;
    };

    Rounds rounds;
    // Short samples, many of them: the cost of a commit drifts with the
    // disk, and neighbouring samples see the same drift.
    rounds.samples = 41;
    rounds.repeat = 25;
    rounds.unit = QStringLiteral("draw");
    Comparison comparison = compare(
        rounds, [&] { moved(window.GerarCodigo(column)); }, [&] { moved(raw.draw()); });
    return comparison.figure(QStringLiteral("GerarCodigo"),
                             QStringLiteral("raw start/GEN_ID/commit"));
}

// The same draws on a database without forced writes, where the commit no
// longer hides what GerarCodigo adds to it.
FOLIO_BENCHMARK_UNFORCED(keydraw_nofw, 1.2, keydraw);

// A whole result: ExecutarConsulta over the 10,000 copies of one book (rows
// read into variants, packed and encoded) against opening the same select
// and fetching every row into the message buffer.
FOLIO_BENCHMARK(query10k, 1.5) {
    constexpr int Copies = 10000;
    scratch.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) "
                                "VALUES (1, 1, 'Dom Casmurro', ?)"),
                 {Variant(Copies)});
    scratch.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) "
                                "VALUES (2, 1, 'Quincas Borba', 50)"));
    // Every copy of book 1, and 50 of book 2 that the statement must pass by.
    scratch.exec(
        QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN "
                       "WHILE (I <= %1) DO BEGIN "
                       "INSERT INTO LIVRO_ITEM (IDLIVRO_ITEM, IDLIVRO, ITEM, STATUS, DATA_ENTRADA) "
                       "VALUES (:I, 1, :I, IIF(MOD(:I, 7) = 0, 'E', 'D'), "
                       "IIF(MOD(:I, 10) = 0, NULL, DATE '2024-01-01' + MOD(:I, 365))); "
                       "I = I + 1; END "
                       "I = 1; WHILE (I <= 50) DO BEGIN "
                       "INSERT INTO LIVRO_ITEM (IDLIVRO_ITEM, IDLIVRO, ITEM, STATUS, DATA_ENTRADA) "
                       "VALUES (%1 + :I, 2, :I, 'D', DATE '2024-06-01'); "
                       "I = I + 1; END END")
            .arg(Copies));
    scratch.connection().close();

    const QString sql =
        QStringLiteral("SELECT LIVRO_ITEM.IDLIVRO_ITEM, LIVRO_ITEM.IDLIVRO, "
                       "LIVRO_ITEM.ITEM, LIVRO_ITEM.STATUS, LIVRO_ITEM.DATA_ENTRADA "
                       "FROM LIVRO_ITEM WHERE LIVRO_ITEM.IDLIVRO = 1");
    const QByteArray rawSql = sql.toLatin1();

    server::TfrmServidor window(scratch.settings());
    Firebird::IAttachment* attachment = window.sqlConexao.attachment();

    // Both sides must see every copy.
    Variant answer = window.ExecutarConsulta(sql);
    if (answer.isNull()) {
        throw Error(QStringLiteral("ExecutarConsulta answered Null"));
    }
    const qsizetype packetRows = data::DataPacket::decode(answer.toBytes()).rows.size();
    const int rawRows = raw::fetchAllInTransaction(attachment, rawSql.constData());
    if (packetRows != Copies || rawRows != Copies) {
        throw Error(QStringLiteral("expected %1 rows, the packet holds %2 and the raw fetch saw %3")
                        .arg(Copies)
                        .arg(packetRows)
                        .arg(rawRows));
    }

    Rounds rounds;
    rounds.samples = 41;
    rounds.repeat = 1;
    rounds.unit = QStringLiteral("query");
    Comparison comparison = compare(
        rounds,
        [&] {
            if (window.ExecutarConsulta(sql).isNull()) {
                throw Error(QStringLiteral("ExecutarConsulta answered Null"));
            }
        },
        [&] { raw::fetchAllInTransaction(attachment, rawSql.constData()); });
    return comparison.figure(QStringLiteral("ExecutarConsulta"), QStringLiteral("raw fetch"));
}
