#include "client/ImportCommand.h"

#include "client/CatalogueImport.h"
#include "client/CommandLogin.h"
#include "client/DeskLocale.h"
#include "client/untDMPrincipal.h"
#include "platform/variant/Error.h"
#include "schema/Contract.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace folio::client {

const char* const ImportUsage =
    "       ClientFolio --import FILE [--parcial] [--verificar]\n"
    "  brings in the books of FILE (CSV in UTF-8 or Windows-1252, ';' or ',', a\n"
    "  header naming titulo, autor, isbn, editora, ano, assunto, classificacao,\n"
    "  exemplares); a line with a problem stores nothing unless --parcial;\n"
    "  --verificar only checks. A book already in the catalogue (same ISBN, or\n"
    "  without one the same title and author) is skipped.\n";

namespace {

void say(const QString& text) {
    std::fprintf(stderr, "ClientFolio: %s\n", text.toLocal8Bit().constData());
}

void print(const QString& text) {
    std::fprintf(stdout, "%s\n", text.toLocal8Bit().constData());
}

} // namespace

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
    schema::ImportRequest request;
    request.store = true;
    const QStringList arguments = application.arguments();
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--import") && i + 1 < arguments.size()) {
            path = arguments[++i];
        } else if (arguments[i] == QLatin1String("--parcial")) {
            request.allOrNothing = false;
        } else if (arguments[i] == QLatin1String("--verificar")) {
            request.store = false;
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
        const CsvFile csv = readCsv(file.readAll());
        request.lines = bookLines(csv);
        TDMPrincipal principal;
        Entrada entrada(commandLogin());
        logInOnOpen(principal, entrada);
        const schema::ImportAnswer answer = schema::readImportAnswer(
            principal.cdsImportacao.dataRequest(schema::makeImportRequest(request)));
        for (const schema::ImportNote& note : answer.problems) {
            print(QStringLiteral("linha %1: %2").arg(note.number).arg(note.text));
        }
        for (const schema::ImportNote& note : answer.skipped) {
            print(QStringLiteral("linha %1: ignorada, %2").arg(note.number).arg(note.text));
        }
        if (answer.stored) {
            print(QStringLiteral("%1 livros e %2 exemplares gravados (%3 editoras novas), de %4 "
                                 "linhas em %5")
                      .arg(answer.books)
                      .arg(answer.copies)
                      .arg(answer.publishers)
                      .arg(request.lines.size())
                      .arg(csv.encoding));
            return 0;
        }
        if (!request.store) {
            print(QStringLiteral("%1 livros e %2 exemplares a gravar; %3 linhas com problemas")
                      .arg(answer.books)
                      .arg(answer.copies)
                      .arg(answer.problems.size()));
            return answer.problems.isEmpty() ? 0 : 1;
        }
        print(answer.problems.isEmpty()
                  ? QStringLiteral("nada foi gravado: nenhum livro novo no arquivo")
                  : QStringLiteral("nada foi gravado: corrija as linhas acima, ou use --parcial "
                                   "para gravar as outras"));
        return 1;
    } catch (const Error& error) {
        say(error.message());
        return 1;
    }
}

} // namespace folio::client
