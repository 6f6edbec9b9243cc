/*
 * Takes a batch of book or person lines from a data request, checks each line, and stores the ones
 * that are new to the library. The request handler reads the input, importar (or importarPessoas,
 * when the request has persons) does the work, and its answer goes back as the handler's result.
 * Both work in two steps: a reading pass that sorts lines into problems, skipped duplicates and
 * rows to insert, then one write transaction that draws keys and inserts rows with an audit
 * record. A request that asks for no storing ends after the first step with the counts filled, so
 * it serves as a trial run.
 */
#include "server/ImportacaoProvider.h"

#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/variant/Error.h"
#include "schema/Isbn.h"
#include "schema/KeyFormat.h"
#include "server/TextCheck.h"
#include "server/untServidor.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <optional>

namespace folio::server {

using schema::ImportAnswer;
using schema::ImportLine;
using schema::ImportNote;
using schema::ImportRequest;

namespace {

// A line as it will be stored.
struct Book {
    qint32 number = 0;
    // An empty string means the line gave no value. Only title and publisher may not be empty once
    // check accepts the line; the others become NULL through textOrNull.
    QString title, author, isbn, publisher, subject, callNumber;
    Variant year;
    // Stays 0 when the line leaves the quantity blank: the book is then stored without copies.
    int copies = 0;
};

QString keyText(qint32 key) {
    return schema::keyText(key);
}

// Used both for the inserts and for the author in the title look-up, so a missing author is
// searched for in the same form in which it is stored.
Variant textOrNull(const QString& text) {
    return text.isEmpty() ? Variant::null() : Variant(text);
}

// The first value of the first row, Empty when none.
Variant firstOf(db::Statement& statement, const VariantList& values) {
    // The callers open the same statement again line after line, so the cursor is closed here
    // before the value is returned.
    auto cursor = statement.open(values);
    VariantList row;
    Variant value;
    if (cursor->fetch(row)) {
        value = row.value(0);
    }
    cursor->close();
    return value;
}

// The problem of a line, or empty; book filled when there is none.
QString check(const ImportLine& line, Book& book) {
    book.number = line.number;
    // Pairs the name shown in a message with the raw value, the longest length accepted and the
    // member of book to fill. The name is UTF-8, hence the fromUtf8 in the messages.
    struct Text {
        const char* field;
        QString value;
        int size;
        QString* into;
    };
    // The order of the rows decides which problem is reported when a line has several, since check
    // returns at the first. A refused line may therefore leave book partly filled, and the callers
    // use its contents only when the problem is empty.
    const QList<Text> texts = {
        {"Título", line.title, 100, &book.title},
        {"Autor", line.author, schema::LivroAutorSize, &book.author},
        {"Editora", line.publisher, 100, &book.publisher},
        {"Assunto", line.subject, schema::LivroAssuntoSize, &book.subject},
        {"Classificação", line.callNumber, schema::LivroClassificacaoSize, &book.callNumber},
    };
    for (const Text& text : texts) {
        // Kept as the desk keeps what is typed: blanks made one, capitals.
        const QString value = text.value.simplified().toUpper();
        const QString bad = firstUnstorableCharacter(value);
        if (!bad.isEmpty()) {
            return QStringLiteral("o campo %1 não aceita o caractere %2")
                .arg(QString::fromUtf8(text.field), bad);
        }
        // Measured after the capitals, which can lengthen a text: one "ß" becomes "SS". An empty
        // value passes here; only title and publisher are required, just below.
        if (value.size() > text.size) {
            return QStringLiteral("o campo %1 tem %2 caracteres; cabem %3")
                .arg(QString::fromUtf8(text.field))
                .arg(value.size())
                .arg(text.size);
        }
        *text.into = value;
    }
    if (book.title.isEmpty()) {
        return QStringLiteral("falta o título");
    }
    if (book.publisher.isEmpty()) {
        return QStringLiteral("falta a editora");
    }
    // Digits may come back empty without an error. importar then identifies the book by title and
    // author instead.
    const schema::Isbn isbn = schema::readIsbn(line.isbn);
    if (!isbn.error.isEmpty()) {
        return isbn.error;
    }
    book.isbn = isbn.digits;
    const QString year = line.year.trimmed();
    if (!year.isEmpty()) {
        bool number = false;
        const int value = year.toInt(&number);
        // Both limits are accepted values. The flag is needed because toInt gives 0 for a text
        // such as "1998a", and the message should quote what was typed.
        if (!number || value < schema::LivroAnoFirst || value > schema::LivroAnoLast) {
            return QStringLiteral("o ano \"%1\" não é válido: o ano de publicação vai de %2 a %3")
                .arg(year)
                .arg(schema::LivroAnoFirst)
                .arg(schema::LivroAnoLast);
        }
        book.year = Variant(value);
    } else {
        book.year = Variant::null();
    }
    const QString copies = line.copies.trimmed();
    if (!copies.isEmpty()) {
        bool number = false;
        // A failed conversion writes 0, which alone would look like a valid quantity, so the flag
        // is tested first.
        book.copies = copies.toInt(&number);
        if (!number || book.copies < 0 || book.copies > schema::ImportMostCopies) {
            return QStringLiteral("a quantidade de exemplares \"%1\" não é válida: vai de 0 a %2")
                .arg(copies)
                .arg(schema::ImportMostCopies);
        }
    }
    return QString();
}

} // namespace

ImportacaoProvider::ImportacaoProvider(Servidor& servidor)
    : sqlImportacao(&servidor.sqlConexao, QStringLiteral("sqlImportacao")),
      dspImportacao(QString::fromLatin1(schema::dspImportacao), &sqlImportacao),
      sqlExportacao(&servidor.sqlConexao, QStringLiteral("sqlExportacao")),
      dspExportacao(QString::fromLatin1(schema::dspExportacao), &sqlExportacao),
      servidor_(servidor) {
    // The parameter gets its type and a starting value here, so the export can be opened before
    // any other value has been set.
    sqlExportacao.setCommandText(schema::sqlExportacaoText());
    data::Param& after = sqlExportacao.paramByName(QStringLiteral("DEPOIS"));
    after.type = data::FieldType::Integer;
    after.value = Variant(0);
    // A one-row statement that reads no table of the library: what the client needs is the answer
    // returned by the data request, not the rows of this dataset.
    sqlImportacao.setCommandText(QStringLiteral("SELECT 1 AS NADA FROM RDB$DATABASE"));
    // The whole import runs inside the data request. The handler keeps this, so the object must
    // stay at the same address for as long as the provider can call it.
    dspImportacao.setOnDataRequest([this](provider::DataSetProvider*, const Variant& input) {
        return schema::makeImportAnswer(importar(schema::readImportRequest(input)));
    });
}

// Same two steps as importar, for readers: a person is the same when name and phone are both
// equal. All six fields are required, and answer.books carries the number of persons accepted.
ImportAnswer ImportacaoProvider::importarPessoas(const ImportRequest& request) {
    db::Connection& connection = servidor_.sqlConexao;
    ImportAnswer answer;
    struct Person {
        QString name, address, district, city, state, phone;
    };
    QList<Person> persons;
    // Name and phone of each accepted person, with the number of the line where they first
    // appeared.
    QHash<QString, qint32> earlier;
    std::optional<db::TransactionGuard> reading;
    // With a transaction already in force no guard is made: the look-ups run inside it, and the
    // commit after the loop is passed over.
    if (!connection.inTransaction()) {
        reading.emplace(connection,
                        db::TransactionDesc{provider::DataSetProvider::ReadTransactionId,
                                            db::Isolation::ReadCommitted});
    }
    // The bound name is already in capitals, so UPPER on the column also finds readers stored in
    // small letters. The phone is compared as it is stored, without punctuation.
    db::Statement stored(connection, QStringLiteral("SELECT IDPESSOA FROM PESSOA WHERE "
                                                    "UPPER(PESSOA) = ? AND TELEFONE = ?"));
    for (qsizetype index = 0; index < request.persons.size(); ++index) {
        const schema::PersonLine& line = request.persons[index];
        Person person;
        QString phone = line.phone;
        // Blanks, brackets, dots and hyphens go before the length is checked: "(11) 90000-0000"
        // has 15 characters and becomes 11, which just fits. Any other sign, such as "+", stays
        // and counts.
        phone.remove(QRegularExpression(QStringLiteral("[\\s().-]")));
        struct Text {
            const char* field;
            QString value;
            int size;
            QString* into;
        };
        const QList<Text> texts = {
            {"Pessoa", line.name, 100, &person.name},
            {"Endereço", line.address, 100, &person.address},
            {"Bairro", line.district, 100, &person.district},
            {"Cidade", line.city, 100, &person.city},
            {"Estado", line.state, 2, &person.state},
            {"Telefone", phone, 11, &person.phone},
        };
        QString problem;
        for (const Text& text : texts) {
            const QString value = text.value.simplified().toUpper();
            const QString bad = firstUnstorableCharacter(value);
            if (!bad.isEmpty()) {
                problem = QStringLiteral("o campo %1 não aceita o caractere %2")
                              .arg(QString::fromUtf8(text.field), bad);
            } else if (value.isEmpty()) {
                problem = QStringLiteral("falta o campo %1").arg(QString::fromUtf8(text.field));
            } else if (value.size() > text.size) {
                problem = QStringLiteral("o campo %1 tem %2 caracteres; cabem %3")
                              .arg(QString::fromUtf8(text.field))
                              .arg(value.size())
                              .arg(text.size);
            }
            if (!problem.isEmpty()) {
                break;
            }
            *text.into = value;
        }
        // The line break cannot occur inside either part, because simplified turns it into a
        // blank, so two different pairs never join into the same key.
        const QString same = person.name + QLatin1Char('\n') + person.phone;
        // The first request.context lines only feed the duplicate check; they are neither reported
        // nor stored. With context 2 and five lines, lines at index 0 and 1 are remembered and 2
        // to 4 are handled. One with a problem is not remembered, or a later valid line would be
        // skipped as its duplicate.
        if (index < request.context) {
            if (problem.isEmpty() && !earlier.contains(same)) {
                earlier.insert(same, line.number);
            }
            continue;
        }
        if (!problem.isEmpty()) {
            answer.problems.append({line.number, problem});
            continue;
        }
        // Tested before the database, which saves a query and lets the message name the earlier
        // line.
        if (earlier.contains(same)) {
            answer.skipped.append(
                {line.number,
                 QStringLiteral("é a mesma pessoa da linha %1").arg(earlier.value(same))});
            continue;
        }
        const Variant found = firstOf(stored, {person.name, person.phone});
        if (!found.isBlank()) {
            answer.skipped.append(
                {line.number,
                 QStringLiteral("já está cadastrada: pessoa %1").arg(keyText(found.toInt()))});
            continue;
        }
        earlier.insert(same, line.number);
        persons.append(person);
    }
    // Set before the decision to store, so a trial run also tells how many persons would go in.
    answer.books = qint32(persons.size());
    // The reading transaction is ended and its guard destroyed before the writing one begins.
    if (reading) {
        reading->commit();
        reading.reset();
    }
    // Skipped duplicates do not stop an all-or-nothing import; only problems do. On this return no
    // row has been written and no key drawn.
    if (!request.store || (request.allOrNothing && !answer.problems.isEmpty()) ||
        persons.isEmpty()) {
        return answer;
    }
    db::TransactionGuard transaction(
        connection, db::TransactionDesc{provider::DataSetProvider::ApplyTransactionId,
                                        db::Isolation::ReadCommitted});
    db::Statement next(connection, QStringLiteral("SELECT GEN_ID(GEN_IDPESSOA, %1) FROM "
                                                  "RDB$DATABASE")
                                       .arg(persons.size()));
    // GEN_ID returns the value after the step, which is the last key of the block. With the
    // generator at 40 and 3 persons it returns 43, and 43 - 3 + 1 = 41 is the first key.
    qint64 key = firstOf(next, {}).toInt64() - persons.size() + 1;
    db::Statement insert(connection, QStringLiteral("INSERT INTO PESSOA (IDPESSOA, PESSOA, "
                                                    "ENDERECO, BAIRRO, CIDADE, ESTADO, TELEFONE) "
                                                    "VALUES (?, ?, ?, ?, ?, ?, ?)"));
    for (const Person& person : persons) {
        insert.run({Variant(qint32(key++)), Variant(person.name), Variant(person.address),
                    Variant(person.district), Variant(person.city), Variant(person.state),
                    Variant(person.phone)});
    }
    // Written in the same transaction as the persons, so the record and the rows are committed
    // together. One row stands for the whole batch, hence no key.
    db::Statement audit(connection, QStringLiteral("INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, "
                                                   "CHAVE, DETALHE) VALUES ('IMPORTACAO', "
                                                   "'PESSOA', NULL, ?)"));
    audit.run({Variant(QStringLiteral("%1 pessoas").arg(persons.size()))});
    transaction.commit();
    answer.stored = true;
    return answer;
}

ImportAnswer ImportacaoProvider::importar(const ImportRequest& request) {
    // One request imports one kind: when it has persons, its book lines are not looked at. A
    // request with neither goes on below and returns zero counts.
    if (!request.persons.isEmpty()) {
        return importarPessoas(request);
    }
    db::Connection& connection = servidor_.sqlConexao;
    ImportAnswer answer;
    db::Statement byIsbn(connection, QStringLiteral("SELECT IDLIVRO FROM LIVRO WHERE ISBN = ?"));
    // IS NOT DISTINCT FROM makes two missing authors equal. With a plain = a NULL would match
    // nothing, and a book without an author would be imported again each time.
    db::Statement byTitle(connection,
                          QStringLiteral("SELECT IDLIVRO FROM LIVRO WHERE LIVRO = ? AND AUTOR IS "
                                         "NOT DISTINCT FROM ?"));
    // Every look-up of the check in one transaction of its own.
    std::optional<db::TransactionGuard> reading;
    if (!connection.inTransaction()) {
        reading.emplace(connection,
                        db::TransactionDesc{provider::DataSetProvider::ReadTransactionId,
                                            db::Isolation::ReadCommitted});
    }
    // Lines with an ISBN and lines without are remembered apart. An ISBN alone identifies its
    // book, so two editions with the same title and author but different ISBNs are both accepted.
    QHash<QString, qint32> isbnLines;
    QHash<QString, qint32> titleLines;
    QList<Book> books;
    for (qsizetype index = 0; index < request.lines.size(); ++index) {
        const ImportLine& line = request.lines[index];
        Book book;
        const QString problem = check(line, book);
        const QString sameTitle = book.title + QLatin1Char('\n') + book.author.toCaseFolded();
        // Context lines are remembered under the same key that the later lines are looked up by,
        // and then left. Here too a line with a problem is not remembered.
        if (index < request.context) {
            QHash<QString, qint32>& seen = book.isbn.isEmpty() ? titleLines : isbnLines;
            const QString key = book.isbn.isEmpty() ? sameTitle : book.isbn;
            if (problem.isEmpty() && !seen.contains(key)) {
                seen.insert(key, line.number);
            }
            continue;
        }
        if (!problem.isEmpty()) {
            answer.problems.append({line.number, problem});
            continue;
        }
        // 0 stands for "not seen", so this relies on line numbers being greater than 0.
        const qint32 earlier =
            book.isbn.isEmpty() ? titleLines.value(sameTitle, 0) : isbnLines.value(book.isbn, 0);
        if (earlier > 0) {
            answer.skipped.append(
                {line.number, QStringLiteral("é o mesmo livro da linha %1").arg(earlier)});
            continue;
        }
        // The look-up follows the same choice as the maps: by ISBN when there is one, otherwise by
        // title and author.
        const Variant stored = book.isbn.isEmpty()
                                   ? firstOf(byTitle, {book.title, textOrNull(book.author)})
                                   : firstOf(byIsbn, {book.isbn});
        if (!stored.isBlank()) {
            answer.skipped.append(
                {line.number,
                 QStringLiteral("já está no catálogo: livro %1").arg(keyText(stored.toInt()))});
            continue;
        }
        (book.isbn.isEmpty() ? titleLines : isbnLines)
            .insert(book.isbn.isEmpty() ? sameTitle : book.isbn, line.number);
        answer.books += 1;
        // Must remain the exact sum of the copies of the books kept, because it is also the number
        // of copy keys drawn below. Counting a skipped line would waste keys; missing one would
        // make the inserts run past the block.
        answer.copies += book.copies;
        books.append(book);
    }
    if (reading) {
        reading->commit();
        reading.reset();
    }
    // As for persons, only problems hold back an all-or-nothing import. The counts already made
    // stay in the answer.
    if (!request.store || (request.allOrNothing && !answer.problems.isEmpty()) || books.isEmpty()) {
        return answer;
    }

    db::TransactionGuard transaction(
        connection, db::TransactionDesc{provider::DataSetProvider::ApplyTransactionId,
                                        db::Isolation::ReadCommitted});
    db::Statement publisherByName(
        connection, QStringLiteral("SELECT IDEDITORA FROM EDITORA WHERE UPPER(EDITORA) = ?"));
    db::Statement insertPublisher(connection,
                                  QStringLiteral("INSERT INTO EDITORA (IDEDITORA, EDITORA) VALUES "
                                                 "(?, ?)"));
    db::Statement insertBook(connection,
                             QStringLiteral("INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, "
                                            "QUANTIDADE, AUTOR, ISBN, ANO, ASSUNTO, "
                                            "CLASSIFICACAO) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    db::Statement insertCopy(connection,
                             QStringLiteral("INSERT INTO LIVRO_ITEM (IDLIVRO_ITEM, IDLIVRO, ITEM, "
                                            "STATUS, DATA_ENTRADA) VALUES (?, ?, ?, 'D', "
                                            "CURRENT_DATE)"));
    // The keys of the whole import, each generator moved once: keys are
    // unique across desks whatever the transaction (and never given back).
    auto draw = [&](const char* generator, int count) -> qint64 {
        // Nothing will be inserted from an empty block, so the 0 is never used as a key.
        if (count == 0) {
            return 0;
        }
        db::Statement next(connection, QStringLiteral("SELECT GEN_ID(%1, %2) FROM RDB$DATABASE")
                                           .arg(QString::fromLatin1(generator))
                                           .arg(count));
        // The generator gives the last key of the block; this steps back to the first. From 100, a
        // count of 5 returns 105 and the block is 101 to 105.
        return firstOf(next, {}).toInt64() - count + 1;
    };
    // Publisher name to key, where 0 marks a new publisher whose key is not drawn yet. For books
    // of A, B and A, with A stored as 7 and B unknown, it holds A = 7 and B = 0, and newPublishers
    // holds B once.
    QHash<QString, qint32> publishers;
    QStringList newPublishers;
    for (const Book& book : books) {
        if (publishers.contains(book.publisher)) {
            continue;
        }
        const Variant found = firstOf(publisherByName, {book.publisher});
        if (found.isBlank()) {
            publishers.insert(book.publisher, 0);
            newPublishers.append(book.publisher);
        } else {
            publishers.insert(book.publisher, found.toInt());
        }
    }
    // The new publishers go in before the books, replacing each 0 in the map, so every book below
    // finds a real key.
    qint64 publisherKey = draw("GEN_IDEDITORA", int(newPublishers.size()));
    for (const QString& name : newPublishers) {
        publishers[name] = qint32(publisherKey);
        insertPublisher.run({Variant(qint32(publisherKey)), Variant(name)});
        ++publisherKey;
    }
    qint64 bookKey = draw("GEN_IDLIVRO", int(books.size()));
    qint64 copyKey = draw("GEN_IDLIVRO_ITEM", answer.copies);
    for (const Book& book : books) {
        const qint32 key = qint32(bookKey++);
        // The quantity written in the book equals the number of copy rows the loop below inserts.
        insertBook.run({Variant(key), Variant(publishers.value(book.publisher)),
                        Variant(book.title), Variant(book.copies), textOrNull(book.author),
                        textOrNull(book.isbn), book.year, textOrNull(book.subject),
                        textOrNull(book.callNumber)});
        // Copies are numbered from 1 within each book, while their keys run on through the whole
        // import.
        for (int item = 1; item <= book.copies; ++item) {
            insertCopy.run({Variant(qint32(copyKey++)), Variant(key), Variant(item)});
        }
    }
    db::Statement audit(connection, QStringLiteral("INSERT INTO FOLIO_AUDITORIA (ACAO, TABELA, "
                                                   "CHAVE, DETALHE) VALUES ('IMPORTACAO', "
                                                   "'LIVRO', NULL, ?)"));
    // The counts are those of the rows inserted above, recorded under the same commit.
    audit.run({Variant(QStringLiteral("%1 livros, %2 exemplares, %3 editoras novas")
                           .arg(answer.books)
                           .arg(answer.copies)
                           .arg(newPublishers.size()))});
    transaction.commit();
    // The number of new publishers is known only when storing, so an answer that returned earlier
    // does not have it set. stored follows the commit and so never announces rows that were not
    // kept.
    answer.publishers = qint32(newPublishers.size());
    answer.stored = true;
    return answer;
}

} // namespace folio::server
