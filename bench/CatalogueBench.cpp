// The catalogue's heavy work: the search "Palavra" over 100,000 books (the
// book search's data request and fetch on the registration module against
// the same statement prepared once and run raw with the word bound), and an
// import of 10,000 books (below).

#include "bench/Bench.h"
#include "bench/RawFirebird.h"

#include "client/CatalogueImport.h"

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

// A library's spreadsheet of 10,000 books and 30,000 copies brought in: the
// CSV read, every line checked by the server (each looked up among the
// stored books) and stored in one transaction with its copies, against the
// same rows inserted by raw statements prepared once, in one transaction,
// with the keys drawn the same way. Each round imports other titles.
FOLIO_BENCHMARK(import10k_csv, 1.5) {
    constexpr int Books = 10000;
    constexpr int CopiesEach = 3;
    scratch.exec(QStringLiteral("INSERT INTO EDITORA VALUES (1, 'COMPANHIA DAS LETRAS')"));
    scratch.exec(QStringLiteral("SET GENERATOR GEN_IDEDITORA TO 1"));
    scratch.connection().close();

    server::TfrmServidor window(scratch.settings());
    server::LinkContext link(window);
    server::TRDMPrincipal module(link);
    int round = 0;
    auto title = [](int round, int book) {
        return QStringLiteral("HISTORIA %1 DA SERIE %2").arg(book).arg(round);
    };
    auto ours = [&] {
        const int r = ++round;
        QByteArray csv = "titulo;autor;editora;ano;assunto;exemplares\n";
        for (int book = 1; book <= Books; ++book) {
            csv += (title(r, book) + QStringLiteral(";SOBRENOME%1, JOSE;Companhia das Letras;1999;"
                                                    "ROMANCE;%2\n")
                                         .arg(book % 5000)
                                         .arg(CopiesEach))
                       .toUtf8();
        }
        schema::ImportRequest request;
        request.store = true;
        request.lines = client::bookLines(client::readCsv(csv));
        const schema::ImportAnswer answer = schema::readImportAnswer(module.AS_DataRequest(
            QString::fromLatin1(schema::dspImportacao), schema::makeImportRequest(request)));
        if (!answer.stored || answer.books != Books) {
            throw Error(QStringLiteral("the import stored %1 books").arg(answer.books));
        }
    };
    Firebird::IAttachment* attachment = window.sqlConexao.attachment();
    std::unique_ptr<raw::Prepared> drawBooks =
        raw::prepareOnce(attachment, "SELECT GEN_ID(GEN_IDLIVRO, 10000) FROM RDB$DATABASE");
    std::unique_ptr<raw::Prepared> drawCopies =
        raw::prepareOnce(attachment, "SELECT GEN_ID(GEN_IDLIVRO_ITEM, 30000) FROM RDB$DATABASE");
    std::unique_ptr<raw::Prepared> insertBook = raw::prepareOnce(
        attachment, "INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE, AUTOR, ANO, "
                    "ASSUNTO) VALUES (?, 1, ?, ?, ?, 1999, 'ROMANCE')");
    std::unique_ptr<raw::Prepared> insertCopy =
        raw::prepareOnce(attachment, "INSERT INTO LIVRO_ITEM (IDLIVRO_ITEM, IDLIVRO, ITEM, STATUS, "
                                     "DATA_ENTRADA) VALUES (?, ?, ?, 'D', CURRENT_DATE)");
    auto rawInserts = [&] {
        const int r = ++round;
        raw::Transaction write(attachment);
        int bookKey = int(drawBooks->selectInt64(write.get())) - Books + 1;
        int copyKey = int(drawCopies->selectInt64(write.get())) - Books * CopiesEach + 1;
        for (int book = 1; book <= Books; ++book, ++bookKey) {
            insertBook->setInt(0, bookKey);
            insertBook->setText(1, title(r, book).toLatin1().constData());
            insertBook->setInt(2, CopiesEach);
            insertBook->setText(
                3, QStringLiteral("SOBRENOME%1, JOSE").arg(book % 5000).toLatin1().constData());
            insertBook->execute(write.get());
            for (int item = 1; item <= CopiesEach; ++item) {
                insertCopy->setInt(0, copyKey++);
                insertCopy->setInt(1, bookKey);
                insertCopy->setInt(2, item);
                insertCopy->execute(write.get());
            }
        }
        write.commit();
    };

    Rounds rounds;
    rounds.samples = 5;
    rounds.unit = QStringLiteral("import of 10,000 books");
    return compare(rounds, ours, rawInserts)
        .figure(QStringLiteral("CSV read and dspImportacao"), QStringLiteral("raw inserts"));
}
