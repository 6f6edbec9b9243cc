// The two modules' heaviest calls against the raw Firebird work they stand
// for, on ServerFolio's own attachment: saving a new book with 1,000 copies,
// fetching a book with 10,000 copies, and saving a loan of 20 lines.

#include "bench/Bench.h"
#include "bench/ModuleCalls.h"
#include "bench/RawFirebird.h"
#include "bench/RawLoan.h"

#include "platform/data/DataPacket.h"
#include "platform/data/Delta.h"
#include "platform/data/Params.h"
#include "platform/variant/Error.h"
#include "schema/Contract.h"
#include "server/LinkContext.h"
#include "server/untRDMEmprestimo.h"
#include "server/untRDMPrincipal.h"
#include "server/untServidor.h"

#include <QByteArray>

using namespace folio;
using namespace folio::bench;
using data::Change;
using data::UpdateKind;

namespace {

const int Today = firebirdDate(QDate::currentDate());

} // namespace

// A new book with 1,000 new copies in one batch: a key drawn for each of the
// 1,001 records in a transaction of its own, and 1,001 inserts in the batch's
// transaction. The raw side draws the keys the same way and runs two
// prepared inserts.
FOLIO_BENCHMARK(book1000_apply, 1.3) {
    constexpr int Copies = 1000;
    server::TfrmServidor window(scratch.settings());
    server::LinkContext link(window);
    server::TRDMPrincipal module(link);
    Firebird::IAttachment* attachment = window.sqlConexao.attachment();

    data::FieldDefs fields = fieldsOf(module, schema::dspLivro);
    // The fields the form does not fill (the catalogue's, the nested copies'
    // slot) stay Empty, however many the layout has.
    auto filled = [](const data::FieldDefs& level, VariantList values) {
        values.resize(level.size());
        return values;
    };
    Change book{UpdateKind::Insert,
                {},
                filled(fields, {0, 1, QStringLiteral("GRANDE SERTÃO: VEREDAS"), Copies}),
                {{}}};
    const data::FieldDefs& copyFields = fields.last().fields;
    for (int i = 1; i <= Copies; ++i) {
        book.details[0].append(
            Change{UpdateKind::Insert,
                   {},
                   filled(copyFields, {i, 0, i, QStringLiteral("D"), QDate::currentDate()}),
                   {}});
    }
    const QByteArray delta = data::Delta{fields, {book}}.encode();

    // Prepared once, as our side keeps its statements prepared.
    const auto insertBook = raw::prepareOnce(
        attachment, "INSERT INTO \"LIVRO\" (\"IDLIVRO\", \"IDEDITORA\", \"LIVRO\", \"QUANTIDADE\") "
                    "VALUES (?, ?, ?, ?)");
    const auto insertCopy = raw::prepareOnce(
        attachment,
        "INSERT INTO \"LIVRO_ITEM\" (\"IDLIVRO_ITEM\", \"IDLIVRO\", \"ITEM\", \"STATUS\", "
        "\"DATA_ENTRADA\") VALUES (?, ?, ?, ?, ?)");
    raw::KeyDraw bookKey(attachment, "SELECT GEN_ID(GEN_IDLIVRO,1) FROM RDB$DATABASE ");
    raw::KeyDraw copyKey(attachment, "SELECT GEN_ID(GEN_IDLIVRO_ITEM,1) FROM RDB$DATABASE ");
    auto raw = [&] {
        raw::Transaction batch(attachment);
        const int key = int(bookKey.draw());
        insertBook->setInt(0, key);
        insertBook->setInt(1, 1);
        insertBook->setText(2, "GRANDE SERT\xc3O: VEREDAS");
        insertBook->setInt(3, Copies);
        insertBook->execute(batch.get());
        for (int i = 1; i <= Copies; ++i) {
            insertCopy->setInt(0, int(copyKey.draw()));
            insertCopy->setInt(1, key);
            insertCopy->setInt(2, i);
            insertCopy->setText(3, "D");
            insertCopy->setDate(4, Today);
            insertCopy->execute(batch.get());
        }
        batch.commit();
    };

    Rounds rounds;
    // One sample is one book of 1,001 commits: enough of them that the
    // figure holds still from run to run.
    rounds.samples = 15;
    rounds.unit = QStringLiteral("book");
    Comparison comparison = compare(
        rounds, [&] { save(module, schema::dspLivro, delta); }, raw);
    const Variant books = scratch.scalar(QStringLiteral("SELECT COUNT(*) FROM LIVRO_ITEM"));
    const qint64 runs = 2 * (rounds.samples + rounds.warmups);
    if (books.toInt64() != Copies * runs) {
        throw Error(QStringLiteral("expected %1 copies stored, found %2")
                        .arg(Copies * runs)
                        .arg(books.toString()));
    }
    return comparison.figure(QStringLiteral("AS_ApplyUpdates"),
                             QStringLiteral("raw draws and inserts"));
}

// A book with 10,000 copies: the packet of AS_GetRecords (the book, its
// publisher's name, every copy nested inside) against fetching the same
// book row and copy rows with the same statements.
FOLIO_BENCHMARK(book10k_fetch, 1.5) {
    constexpr int Copies = 10000;
    scratch.exec(QStringLiteral("INSERT INTO EDITORA VALUES (1, 'COMPANHIA DAS LETRAS')"));
    scratch.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) VALUES "
                                "(1, 1, 'DOM CASMURRO', ?)"),
                 {Copies});
    scratch.exec(
        QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                       "INSERT INTO LIVRO_ITEM VALUES (:I, 1, :I, IIF(MOD(:I, 7) = 0, 'E', 'D'), "
                       "DATE '2024-01-01' + MOD(:I, 365)); I = I + 1; END END")
            .arg(Copies));
    scratch.connection().close();

    server::TfrmServidor window(scratch.settings());
    server::LinkContext link(window);
    server::TRDMPrincipal module(link);

    Variant params = data::packParams({data::Param{
        QStringLiteral("IDLIVRO"), data::FieldType::Integer, data::ParamType::Input, 1}});
    auto fetch = [&] {
        Variant owner;
        Variant given = params;
        int records = 0;
        Variant packet = module.AS_GetRecords(QString::fromLatin1(schema::dspLivro), -1, records, 0,
                                              QString(), given, owner);
        if (records != 1 || packet.toBytes().isEmpty()) {
            throw Error(QStringLiteral("the book was not fetched"));
        }
    };
    raw::BookOpen rawOpen(window.sqlConexao.attachment());
    auto raw = [&] { rawOpen.open(1, Copies); };
    fetch();
    data::DataPacket check = [&] {
        Variant owner;
        Variant given = params;
        int records = 0;
        return data::DataPacket::decode(module
                                            .AS_GetRecords(QString::fromLatin1(schema::dspLivro),
                                                           -1, records, 0, QString(), given, owner)
                                            .toBytes());
    }();
    if (check.rows.value(0).details.value(0).size() != Copies) {
        throw Error(QStringLiteral("the packet does not hold every copy"));
    }

    Rounds rounds;
    rounds.samples = 31;
    rounds.repeat = 2;
    rounds.unit = QStringLiteral("fetch");
    return compare(rounds, fetch, raw)
        .figure(QStringLiteral("AS_GetRecords"), QStringLiteral("raw fetch"));
}

// A new loan of 20 copies: for the loan and each line a key drawn in a
// transaction of its own; in the batch's transaction 21 inserts, the checks
// of the person and of the dates, the circulation rules (the borrower's
// overdue copies), and for each copy its lock, its open lines and its status. The raw side runs the
// same statements, prepared once (raw::LoanSave).
FOLIO_BENCHMARK(loan20_apply, 1.3) {
    constexpr int Lines = 20;
    constexpr int Samples = 41;
    constexpr int Runs = Samples + 1; // per side, warm-up included: every run lends fresh copies
    scratch.exec(QStringLiteral("INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, "
                                "ESTADO, TELEFONE) VALUES (1, 'ANA', 'R', 'B', 'C', 'SP', '1')"));
    // The circulation rules on: each save reads them, locks the borrower and
    // looks up her overdue copies (the one borrower here holds hundreds of
    // copies, so no limit is set).
    scratch.exec(QStringLiteral("UPDATE PARAMETROS SET BLOQUEAR_ATRASO = 'S'"));
    scratch.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) VALUES "
                                "(1, 1, 'DOM CASMURRO', ?)"),
                 {Lines * Runs * 2});
    scratch.exec(
        QStringLiteral(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
            "INSERT INTO LIVRO_ITEM VALUES (:I, 1, :I, 'D', CURRENT_DATE); I = I + 1; END END")
            .arg(Lines * Runs * 2));
    scratch.connection().close();

    server::TfrmServidor window(scratch.settings());
    server::LinkContext link(window);
    server::TRDMEmprestimo module(link);
    Firebird::IAttachment* attachment = window.sqlConexao.attachment();
    data::FieldDefs fields = fieldsOf(module, schema::dspEmprestimo);

    int nextCopy = 1;
    auto takeCopies = [&] {
        if (nextCopy + Lines - 1 > Lines * Runs * 2) {
            throw Error(QStringLiteral("the benchmark ran out of free copies"));
        }
        int first = nextCopy;
        nextCopy += Lines;
        return first;
    };

    auto ours = [&] { save(module, schema::dspEmprestimo, newLoan(fields, takeCopies(), Lines)); };
    // The block is on, as for the module (above); no limit.
    raw::LoanSave rawLoan(attachment, raw::LoanSave::Rules{false, true});
    auto raw = [&] { rawLoan.save(takeCopies(), Lines); };

    Rounds rounds;
    rounds.samples = Samples;
    rounds.warmups = 1;
    rounds.unit = QStringLiteral("loan");
    Comparison comparison = compare(rounds, ours, raw);
    const Variant lent =
        scratch.scalar(QStringLiteral("SELECT COUNT(*) FROM LIVRO_ITEM WHERE STATUS = 'E'"));
    if (lent.toInt64() != qint64(nextCopy - 1)) {
        throw Error(QStringLiteral("expected %1 copies on loan, found %2")
                        .arg(nextCopy - 1)
                        .arg(lent.toString()));
    }
    return comparison.figure(QStringLiteral("AS_ApplyUpdates"),
                             QStringLiteral("raw draws, checks, statuses, inserts"));
}

// The same saves on a database without forced writes: a commit no longer
// waits for the disk, and what our layers add shows.
FOLIO_BENCHMARK_UNFORCED(book1000_apply_nofw, 1.3, book1000_apply);
FOLIO_BENCHMARK_UNFORCED(loan20_apply_nofw, 1.3, loan20_apply);
