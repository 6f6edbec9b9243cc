// What the library's open lines cost the counter: a loan save of one line, a
// return and a renewal, as the desk makes them through the loan module, in a
// library whose other borrowers hold 100,000 open lines, against the same
// calls in a library whose other borrowers hold as many lines, 100 of them
// open and the others returned. The borrowers served, their copies and their
// own lines are the same in both, and so are the sizes of the tables and
// their indexes; a call that read the library's open lines rather than its
// borrower's would grow with them.
//
// Both libraries are scratch databases of their own with forced writes off,
// where a commit waits for no disk and the reads show. Their index statistics
// are the ones of a new database (never computed), as in a library that was
// created empty and filled by its desks.
//
//   loan_save_open100k  one new loan of one copy (the rules on: the limit's
//                       count of the borrower's open copies, the overdue
//                       block's look-up of her late lines)
//   return_open100k     the return desk's calls: the copy's open line
//                       (dspDevolucao), its loan (dspEmprestimo) and the save
//                       of its return date
//   renew_open100k      the renewal's calls: the borrower's open lines
//                       (dspRenovacao) and the save of one line renewed

#include "bench/Bench.h"
#include "bench/ModuleCalls.h"

#include "platform/data/DataPacket.h"
#include "platform/data/Delta.h"
#include "platform/data/Params.h"
#include "platform/db/Statement.h"
#include "platform/variant/Error.h"
#include "schema/Contract.h"
#include "server/LinkContext.h"
#include "server/untRDMEmprestimo.h"
#include "server/untServidor.h"

#include <memory>
#include <utility>

using namespace folio;
using namespace folio::bench;
using data::Change;
using data::UpdateKind;

namespace {

constexpr int Ana = 1;
constexpr int AnaBook = 1;
constexpr int OthersBook = 2;
constexpr int Samples = 21;
constexpr int Repeat = 4;
constexpr int Warmups = 1;
// Calls of one kind per library, warm-up and the one counted included.
constexpr int Calls = (Samples + Warmups) * Repeat + 1;
// The borrowers served hold what a borrower holds: Ana (1) two open lines
// (loan 1, copies 1 and 2), which she renews in turn; each save lends one
// copy to a borrower of its own (the k-th save to 1 + k), who holds two
// already (loan 1 + k, copies 1 + 2k and 2 + 2k); the k-th return gives
// back the copy the k-th save lent (2 + 2 * Calls + k).
constexpr int Renewed = 2;
constexpr int FirstLent = 2 + 2 * Calls + 1;
constexpr int AnaCopies = 2 + 3 * Calls;
// The other borrowers' keys (persons, copies, loans, lines) start here; each
// holds this many open lines.
constexpr int OthersFrom = 1000000;
constexpr int LinesPerOther = 5;
constexpr int OtherLines = 100000;

QDate today() {
    return QDate::currentDate();
}

// One library: its database and the loan module on it.
class Library {
public:
    // The other borrowers' lines, OtherLines in all, open of them.
    Library(const QString& stem, int open)
        : database_(std::make_unique<ScratchDatabase>(stem, false)) {
        fill(open);
        database_->connection().close();
        window_ = std::make_unique<server::TfrmServidor>(database_->settings());
        link_ = std::make_unique<server::LinkContext>(*window_);
        module_ = std::make_unique<server::TRDMEmprestimo>(*link_);
        loanFields_ = fieldsOf(*module_, schema::dspEmprestimo);
    }
    ~Library() {
        module_.reset();
        link_.reset();
        window_.reset();
    }

    ScratchDatabase& database() { return *database_; }

    // The page fetches and the line records that the loan module's
    // attachment has read so far (Firebird's monitoring tables).
    std::pair<qint64, qint64> reads() {
        if (attachment_ == 0) {
            db::Statement self(window_->sqlConexao,
                               QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"));
            auto cursor = self.open({});
            VariantList row;
            cursor->fetch(row);
            attachment_ = row.value(0).toInt64();
            cursor->close();
        }
        const Variant pages = database_->scalar(
            QStringLiteral("SELECT IO.MON$PAGE_FETCHES FROM MON$ATTACHMENTS A JOIN MON$IO_STATS IO "
                           "ON IO.MON$STAT_ID = A.MON$STAT_ID WHERE A.MON$ATTACHMENT_ID = ?"),
            {attachment_});
        const Variant lines = database_->scalar(
            QStringLiteral("SELECT R.MON$RECORD_IDX_READS + R.MON$RECORD_SEQ_READS FROM "
                           "MON$ATTACHMENTS A JOIN MON$TABLE_STATS T ON T.MON$STAT_ID = "
                           "A.MON$STAT_ID JOIN MON$RECORD_STATS R ON R.MON$STAT_ID = "
                           "T.MON$RECORD_STAT_ID WHERE A.MON$ATTACHMENT_ID = ? AND "
                           "T.MON$TABLE_NAME = 'EMPRESTIMO_ITEM'"),
            {attachment_});
        return {pages.toInt64(), lines.toInt64()};
    }

    void lend() {
        if (lent_ >= Calls) {
            throw Error(QStringLiteral("the benchmark ran out of copies to lend"));
        }
        ++lent_;
        save(*module_, schema::dspEmprestimo,
             newLoan(loanFields_, FirstLent + lent_ - 1, 1, 1 + lent_));
    }

    // The return desk: the copy's open line, its loan, the return date saved.
    void giveBack() {
        if (returned_ >= lent_) {
            throw Error(QStringLiteral("the benchmark ran out of copies to return"));
        }
        const int copy = FirstLent + returned_++;
        module_->AS_DataRequest(QString::fromLatin1(schema::dspDevolucao),
                                schema::makeKeyRequest(copy));
        const data::DataPacket line = fetch(schema::dspDevolucao, Variant());
        if (line.rows.size() != 1) {
            throw Error(QStringLiteral("the copy %1 has no open line").arg(copy));
        }
        const int loanKey = line.rows[0].values[1].toInt();
        const data::DataPacket loan = fetch(
            schema::dspEmprestimo,
            data::packParams({data::Param{QStringLiteral("IDEMPRESTIMO"), data::FieldType::Integer,
                                          data::ParamType::Input, Variant(loanKey)}}));
        if (loan.rows.size() != 1 || loan.rows[0].details.value(0).size() != 1) {
            throw Error(QStringLiteral("the loan %1 was not fetched whole").arg(loanKey));
        }
        const data::Row& stored = loan.rows[0];
        const data::Row& storedLine = stored.details[0][0];
        Change master{UpdateKind::Unmodified, stored.values, {}, {{}}};
        master.oldValues.resize(loanFields_.size());
        VariantList changed(storedLine.values.size(), Variant());
        changed[4] = Variant(today()); // DATA_DEVOLUCAO
        master.details[0].append(Change{UpdateKind::Modify, storedLine.values, changed, {}});
        save(*module_, schema::dspEmprestimo, data::Delta{loanFields_, {master}}.encode());
    }

    // The renewal: Ana's open lines, one of them renewed again.
    void renew() {
        const int copy = 1 + (renewals_++ % Renewed);
        const data::DataPacket open = fetch(
            schema::dspRenovacao,
            data::packParams({data::Param{QStringLiteral("IDPESSOA"), data::FieldType::Integer,
                                          data::ParamType::Input, Variant(Ana)}}));
        for (const data::Row& row : open.rows) {
            if (row.values[2].toInt() != copy) {
                continue;
            }
            VariantList changed(row.values.size(), Variant());
            changed[5] = Variant(row.values[5].toInt() + 1); // RENOVACOES
            save(*module_, schema::dspRenovacao,
                 data::Delta{open.fields, {Change{UpdateKind::Modify, row.values, changed, {}}}}
                     .encode());
            return;
        }
        throw Error(QStringLiteral("the copy %1 is not among the open lines").arg(copy));
    }

private:
    data::DataPacket fetch(const char* provider, const Variant& params) {
        Variant given = params;
        Variant owner;
        int records = 0;
        const Variant packet = module_->AS_GetRecords(QString::fromLatin1(provider), -1, records, 0,
                                                      QString(), given, owner);
        return data::DataPacket::decode(packet.toBytes());
    }

    void fill(int open) {
        ScratchDatabase& db = *database_;
        const int others = (OtherLines + LinesPerOther - 1) / LinesPerOther;
        db.exec(QStringLiteral("INSERT INTO EDITORA VALUES (1, 'GARNIER')"));
        db.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) VALUES "
                               "(?, 1, 'DOM CASMURRO', ?)"),
                {AnaBook, AnaCopies});
        db.exec(QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) VALUES "
                               "(?, 1, 'QUINCAS BORBA', ?)"),
                {OthersBook, OtherLines});
        // The rules on, as a library sets them: a limit nobody reaches, the
        // overdue block (the borrowers served have nothing late), renewals
        // without end.
        db.exec(QStringLiteral("UPDATE PARAMETROS SET MAX_EXEMPLARES = 999, BLOQUEAR_ATRASO = "
                               "'S', MAX_RENOVACOES = 999"));
        db.exec(
            QStringLiteral(
                "EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE K INTEGER; BEGIN "
                // Ana and the savers, their copies (the lent ones after),
                // their loans and lines.
                "WHILE (I <= %1) DO BEGIN "
                "INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, ESTADO, TELEFONE) "
                "VALUES (1 + :I, 'ANA', 'R', 'B', 'C', 'SP', '1'); "
                "INSERT INTO EMPRESTIMO VALUES (1 + :I, 1 + :I, CURRENT_DATE); "
                "INSERT INTO LIVRO_ITEM VALUES (1 + 2 * :I, %2, 1 + 2 * :I, 'E', CURRENT_DATE); "
                "INSERT INTO LIVRO_ITEM VALUES (2 + 2 * :I, %2, 2 + 2 * :I, 'E', CURRENT_DATE); "
                "INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, IDLIVRO_ITEM, "
                "DATA_PREVISTA) VALUES (1 + 2 * :I, 1 + :I, 1 + 2 * :I, CURRENT_DATE + 7); "
                "INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, IDLIVRO_ITEM, "
                "DATA_PREVISTA) VALUES (2 + 2 * :I, 1 + :I, 2 + 2 * :I, CURRENT_DATE + 7); "
                "I = I + 1; END "
                "I = %3; WHILE (I <= %4) DO BEGIN "
                "INSERT INTO LIVRO_ITEM VALUES (:I, %2, :I, 'D', CURRENT_DATE); I = I + 1; END "
                // The others' lines, the first ones open (some overdue, some
                // not, as in a library), the others returned yesterday.
                "I = 0; WHILE (I < %5) DO BEGIN "
                "INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, ESTADO, TELEFONE) "
                "VALUES (%6 + :I, 'BENTO', 'R', 'B', 'C', 'SP', '1'); "
                "I = I + 1; END "
                "I = 0; WHILE (I < %7) DO BEGIN K = %6 + :I; "
                "INSERT INTO LIVRO_ITEM VALUES (:K, %8, :I, IIF(:I < %9, 'E', 'D'), "
                "CURRENT_DATE); "
                "INSERT INTO EMPRESTIMO VALUES (:K, %6 + MOD(:I, %5), CURRENT_DATE - 30); "
                "INSERT INTO EMPRESTIMO_ITEM (IDEMPRESTIMO_ITEM, IDEMPRESTIMO, IDLIVRO_ITEM, "
                "DATA_PREVISTA, DATA_DEVOLUCAO) VALUES (:K, :K, :K, CURRENT_DATE - 30 + "
                "MOD(:I, 60), IIF(:I < %9, NULL, CURRENT_DATE - 1)); "
                "I = I + 1; END END")
                .arg(Calls)
                .arg(AnaBook)
                .arg(FirstLent)
                .arg(AnaCopies)
                .arg(others)
                .arg(OthersFrom)
                .arg(OtherLines)
                .arg(OthersBook)
                .arg(open));
        db.exec(QStringLiteral("SET GENERATOR GEN_IDEMPRESTIMO TO %1").arg(2 * OthersFrom));
        db.exec(QStringLiteral("SET GENERATOR GEN_IDEMPRESTIMO_ITEM TO %1").arg(2 * OthersFrom));
        const int keys = 2 * (Calls + 1) + open;
        const Variant stored = db.scalar(
            QStringLiteral("SELECT COUNT(*) FROM EMPRESTIMO_ITEM WHERE DATA_DEVOLUCAO IS NULL"));
        if (stored.toInt64() != qint64(keys)) {
            throw Error(QStringLiteral("the library holds %1 open lines, not %2")
                            .arg(stored.toString())
                            .arg(keys));
        }
    }

    std::unique_ptr<ScratchDatabase> database_;
    std::unique_ptr<server::TfrmServidor> window_;
    std::unique_ptr<server::LinkContext> link_;
    std::unique_ptr<server::TRDMEmprestimo> module_;
    data::FieldDefs loanFields_;
    int lent_ = 0;
    int returned_ = 0;
    int renewals_ = 0;
    qint64 attachment_ = 0;
};

// The page fetches and line records of one more call in each library,
// outside the timing: "pages 152 / 149, lines 9 / 9".
QString readsOfOneCall(Library& large, Library& small, void (Library::*call)()) {
    auto one = [&](Library& library) {
        const auto before = library.reads();
        (library.*call)();
        const auto after = library.reads();
        return std::pair<qint64, qint64>{after.first - before.first, after.second - before.second};
    };
    const auto big = one(large);
    const auto few = one(small);
    return QStringLiteral("one call fetched %1 pages and read %2 lines with 100,000 open lines, "
                          "%3 and %4 with 100 open")
        .arg(big.first)
        .arg(big.second)
        .arg(few.first)
        .arg(few.second);
}

Figure compareLibraries(Library& large, Library& small, void (Library::*call)(),
                        const QString& unit) {
    Rounds rounds;
    rounds.samples = Samples;
    rounds.repeat = Repeat;
    rounds.warmups = Warmups;
    rounds.unit = unit;
    Figure figure = compare(
                        rounds, [&] { (large.*call)(); }, [&] { (small.*call)(); })
                        .figure(QStringLiteral("100,000 open lines"),
                                QStringLiteral("100 open, 99,900 returned"));
    figure.detail += QStringLiteral("; %1; both libraries with forced writes off")
                         .arg(readsOfOneCall(large, small, call));
    return figure;
}

QList<Figure> openLines(ScratchDatabase&) {
    Library large(QStringLiteral("folio-bench-open100k"), OtherLines);
    Library small(QStringLiteral("folio-bench-open100"), 100);
    return {
        compareLibraries(large, small, &Library::lend, QStringLiteral("save")),
        compareLibraries(large, small, &Library::giveBack, QStringLiteral("return")),
        compareLibraries(large, small, &Library::renew, QStringLiteral("renewal")),
    };
}

[[maybe_unused]] const bool openLinesRegistered = registerFigures(
    "open100k",
    {Goal{QStringLiteral("loan_save_open100k"), 1.1}, Goal{QStringLiteral("return_open100k"), 1.1},
     Goal{QStringLiteral("renew_open100k"), 1.1}},
    &openLines);

} // namespace
