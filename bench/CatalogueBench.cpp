// The search "Palavra" over a catalogue of 100,000 books: the book search's
// data request and fetch on the registration module (the statement made for
// the word, the index of words, the packet of the books found) against the
// same statement prepared once and run raw with the word bound.

#include "bench/Bench.h"
#include "bench/RawFirebird.h"

#include "platform/data/DataPacket.h"
#include "platform/data/Params.h"
#include "platform/variant/Error.h"
#include "schema/Contract.h"
#include "server/LinkContext.h"
#include "server/untRDMPrincipal.h"
#include "server/untServidor.h"

using namespace folio;
using namespace folio::bench;

// 100,000 books, each with a title of four words and one of 5,000 authors:
// a word of an author names 20 books. Each round asks for another author.
FOLIO_BENCHMARK(search_word100k, 2.0) {
    constexpr int Books = 100000;
    constexpr int Authors = 5000;
    scratch.exec(QStringLiteral("INSERT INTO EDITORA VALUES (1, 'COMPANHIA DAS LETRAS')"));
    // The words' trigger runs for every book, as for a desk's save.
    scratch.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO "
                                "BEGIN INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE, "
                                "AUTOR, ASSUNTO) VALUES (:I, 1, 'HISTORIA ' || :I || ' VOLUME ' || "
                                "MOD(:I, 100), 0, 'SOBRENOME' || MOD(:I, %2) || ', JOSÉ', "
                                "'ROMANCE'); I = I + 1; END END")
                     .arg(Books)
                     .arg(Authors));
    scratch.connection().close();

    server::TfrmServidor window(scratch.settings());
    server::LinkContext link(window);
    server::TRDMPrincipal module(link);
    const QString provider = QString::fromLatin1(schema::dspLivroPesquisa);
    int round = 0;
    auto word = [&] { return QStringLiteral("sobrenome%1").arg(1000 + (round++ % 3000)); };
    const int found = Books / Authors;

    auto search = [&] {
        module.AS_DataRequest(
            provider, schema::makeSearchRequest(qint32(schema::LivroPesquisa::Palavra), word()));
        Variant owner;
        Variant params;
        int records = 0;
        const Variant packet =
            module.AS_GetRecords(provider, -1, records, 0, QString(), params, owner);
        if (records != found) {
            throw Error(
                QStringLiteral("the search found %1 books, not %2").arg(records).arg(found));
        }
    };
    // The statement the module makes for one word, prepared once.
    module.AS_DataRequest(
        provider, schema::makeSearchRequest(qint32(schema::LivroPesquisa::Palavra), word()));
    QString sql = module.sqlLivroPesquisa.commandText();
    sql.replace(QStringLiteral(":P1"), QStringLiteral("?"));
    std::unique_ptr<raw::Prepared> statement =
        raw::prepareOnce(window.sqlConexao.attachment(), sql.toUtf8().constData());
    auto rawSearch = [&] {
        const QByteArray text = word().toUtf8();
        statement->setText(0, text.constData());
        raw::Transaction read(window.sqlConexao.attachment());
        if (statement->fetchAll(read.get()) != found) {
            throw Error(QStringLiteral("the raw search missed books"));
        }
        read.commit();
    };
    search();
    rawSearch();

    Rounds rounds;
    rounds.samples = 31;
    rounds.repeat = 20;
    rounds.unit = QStringLiteral("search");
    return compare(rounds, search, rawSearch)
        .figure(QStringLiteral("AS_DataRequest and AS_GetRecords"),
                QStringLiteral("raw indexed statement"));
}
