/*
 * Runs the two command-line modes that move a catalogue in and out of the server. Each function
 * scans the raw arguments first and answers nothing when its option is absent; otherwise it makes
 * the application object, checks the command line and only then does the work. An import goes from
 * file to parsed lines to one server request, whose answer is printed line by line and decides the
 * exit status. An export goes the other way: log in, fetch every book, write the file. Progress
 * goes to the standard output and refusals to the standard error.
 */
#include "client/ImportCommand.h"

#include "client/CatalogueExport.h"
#include "client/CatalogueFetch.h"
#include "client/CatalogueImport.h"
#include "client/CommandLogin.h"
#include "client/DeskLocale.h"
#include "client/untDMPrincipal.h"
#include "platform/variant/Error.h"
#include "schema/Contract.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <cstdio>

namespace folio::client {

const char* const ImportUsage =
    "       ClientFolio --import FILE [--parcial] [--verificar] [--unimarc]\n"
    "  brings in the books of FILE (CSV in UTF-8 or Windows-1252, ';' or ',', a\n"
    "  header naming titulo, autor, isbn, editora, ano, assunto, classificacao,\n"
    "  exemplares; or MARC 21, ISO 2709 or MARCXML, one copy a record; UNIMARC\n"
    "  with --unimarc; or, with --pessoas, readers: pessoa, endereco, bairro,\n"
    "  cidade, estado, telefone); a line with a problem stores nothing unless\n"
    "  --parcial;\n"
    "  --verificar only checks. A book already in the catalogue (same ISBN, or\n"
    "  without one the same title and author) is skipped.\n"
    "       ClientFolio --export FILE\n"
    "  writes the whole catalogue to FILE: MARC 21 in MARCXML when FILE ends in\n"
    "  .xml, else CSV in UTF-8 with the columns --import reads.\n";

namespace {

// The temporary byte array lives until the whole call ends, so the pointer handed to fprintf stays
// valid. Reasons go to the standard error, which keeps the redirected output of print free of
// them.
void say(const QString& text) {
    std::fprintf(stderr, "ClientFolio: %s\n", text.toLocal8Bit().constData());
}

void print(const QString& text) {
    std::fprintf(stdout, "%s\n", text.toLocal8Bit().constData());
}

} // namespace

// The scan uses argv itself because no application object may exist yet: when nothing is returned,
// the caller is still free to make its own.
std::optional<int> runImportCommand(int argc, char* argv[]) {
    bool asked = false;
    for (int i = 1; i < argc; ++i) {
        asked = asked || qstrcmp(argv[i], "--import") == 0;
    }
    if (!asked) {
        return std::nullopt;
    }
    QCoreApplication application(argc, argv);
    QString path;
    bool unimarc = false;
    bool persons = false;
    schema::ImportRequest request;
    request.store = true;
    const QStringList arguments = application.arguments();
    for (int i = 1; i < arguments.size(); ++i) {
        // Taking the value with ++i steps over it, so a file name is not then read as an option.
        // When --import is given twice, the last file counts.
        if (arguments[i] == QLatin1String("--import") && i + 1 < arguments.size()) {
            path = arguments[++i];
        } else if (arguments[i] == QLatin1String("--parcial")) {
            request.allOrNothing = false;
        } else if (arguments[i] == QLatin1String("--verificar")) {
            request.store = false;
        } else if (arguments[i] == QLatin1String("--unimarc")) {
            unimarc = true;
        } else if (arguments[i] == QLatin1String("--pessoas")) {
            persons = true;
        } else {
            say(QStringLiteral("opção desconhecida '%1' com --import").arg(arguments[i]));
            return 2;
        }
    }
    if (path.isEmpty()) {
        say(QStringLiteral("--import precisa do arquivo a importar"));
        return 2;
    }
    try {
        const DeskLocale language(application);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            say(QStringLiteral("não foi possível ler %1: %2").arg(path, file.errorString()));
            return 1;
        }
        // Reading and parsing end before the login, so a file that cannot be used costs no
        // session. The inner catch puts the path before the message; the outer one prints errors
        // of the login and the server as they come.
        ImportFile read;
        try {
            read = readImportFile(file.readAll(), persons, unimarc);
        } catch (const Error& error) {
            say(QStringLiteral("%1: %2").arg(path, error.message()));
            return 1;
        }
        const QString encoding = read.encoding;
        const QString unit = read.unit;
        request.lines = read.lines;
        request.persons = read.persons;
        if (persons && request.persons.isEmpty()) {
            say(QStringLiteral("%1 não tem nenhuma pessoa").arg(path));
            return 1;
        }
        TDMPrincipal principal;
        Entrada entrada(commandLogin());
        logInOnOpen(principal, entrada);
        // One request carries all the lines, and the answer holds the outcome of each problem and
        // skip together with the totals. The branches below depend on its stored flag first.
        const schema::ImportAnswer answer = schema::readImportAnswer(
            principal.cdsImportacao.dataRequest(schema::makeImportRequest(request)));
        for (const schema::ImportNote& note : answer.problems) {
            // The note's text goes in last, so a percent sign in it, as in a title quoted back, is
            // not taken for a placeholder.
            print(QStringLiteral("%1 %2: %3").arg(unit).arg(note.number).arg(note.text));
        }
        for (const schema::ImportNote& note : answer.skipped) {
            print(QStringLiteral("%1 %2: ignorado, %3").arg(unit).arg(note.number).arg(note.text));
        }
        if (answer.stored && persons) {
            print(QStringLiteral("%1 pessoas gravadas, de %2 linhas em %3")
                      .arg(answer.books)
                      .arg(request.persons.size())
                      .arg(encoding));
            return 0;
        }
        if (answer.stored) {
            // The s after %5 makes the plural of the unit: "linha" with 40 lines prints "de 40
            // linhas". Unit and encoding are filled by one call, so neither can disturb the
            // other's place.
            print(QStringLiteral("%1 livros e %2 exemplares gravados (%3 editoras novas), de %4 "
                                 "%5s em %6")
                      .arg(answer.books)
                      .arg(answer.copies)
                      .arg(answer.publishers)
                      .arg(request.lines.size())
                      .arg(unit, encoding));
            return 0;
        }
        // A check is never a failure for storing nothing: the status is 1 only when some line has
        // a problem, and skipped lines do not count.
        if (!request.store) {
            print(QStringLiteral("%1 livros e %2 exemplares a gravar; %3 %4s com problemas")
                      .arg(answer.books)
                      .arg(answer.copies)
                      .arg(answer.problems.size())
                      .arg(unit));
            return answer.problems.isEmpty() ? 0 : 1;
        }
        // Reached when storing was asked for and did not happen. No problems then means there was
        // nothing new to store, which also exits 1.
        print(answer.problems.isEmpty()
                  ? QStringLiteral("nada foi gravado: nenhum livro novo no arquivo")
                  : QStringLiteral("nada foi gravado: corrija os problemas acima, ou use "
                                   "--parcial para gravar o resto"));
        return 1;
    } catch (const Error& error) {
        say(error.message());
        return 1;
    }
}

std::optional<int> runExportCommand(int argc, char* argv[]) {
    bool asked = false;
    for (int i = 1; i < argc; ++i) {
        asked = asked || qstrcmp(argv[i], "--export") == 0;
    }
    if (!asked) {
        return std::nullopt;
    }
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    // Exactly the program name, --export and one file: "--export a.csv --parcial" makes four
    // arguments and is refused with 2. The size is tested first, which keeps the index within the
    // list.
    if (arguments.size() != 3 || arguments[1] != QLatin1String("--export")) {
        say(QStringLiteral("--export precisa só do arquivo a gravar"));
        return 2;
    }
    const QString path = arguments[2];
    try {
        const DeskLocale language(application);
        TDMPrincipal principal;
        Entrada entrada(commandLogin());
        logInOnOpen(principal, entrada);
        // All books are in memory before the file is opened, so a failure of the server leaves a
        // file already at that path untouched.
        const QList<ExportedBook> books = fetchCatalogue(principal);
        const bool marc = path.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive);
        // Written whole or not at all, readable by its owner only.
        QSaveFile file(path);
        // The steps stop at the first that fails, and the order matters: permissions are narrowed
        // before any content is written, and only commit replaces the target. Leaving without
        // commit discards the temporary file.
        if (!file.open(QIODevice::WriteOnly) ||
            !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
            file.write(marc ? catalogueMarcXml(books) : catalogueCsv(books)) < 0 ||
            !file.commit()) {
            say(QStringLiteral("não foi possível gravar %1: %2").arg(path, file.errorString()));
            return 1;
        }
        print(QStringLiteral("%1 livros gravados em %2").arg(books.size()).arg(path));
        return 0;
    } catch (const Error& error) {
        say(error.message());
        return 1;
    }
}

} // namespace folio::client
