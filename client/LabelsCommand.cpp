/*
 * Makes a PDF of copy labels from the command line. runLabelsCommand looks for --labels, sets up
 * an application without a window and has readOptions pair each option with its value; a refusal
 * there exits with 2. writeLabels then turns the texts into a range, a format and a position, logs
 * in, fetches the copies and draws them; a failure from that point exits with 1.
 */
#include "client/LabelsCommand.h"
#include "client/CommandLogin.h"

#include "client/CopyLabels.h"
#include "client/DeskLocale.h"
#include "client/DeskSettings.h"
#include "client/LabelSource.h"
#include "client/untDMEmprestimo.h"
#include "client/untDMPrincipal.h"
#include "platform/variant/Error.h"

#include <QGuiApplication>
#include <QPdfWriter>
#include <QSaveFile>
#include <QStringList>

#include <cstdio>
#include <sys/stat.h>

namespace folio::client {

const char* const LabelsUsage =
    "       ClientFolio --labels FIRST-LAST --format a4-3x10|a4-2x7|roll-62x29\n"
    "                   [--start N] --pdf FILE\n"
    "  writes the labels of copies FIRST to LAST (a barcode of each key) to the PDF\n"
    "  file FILE, without a window; --start is the first label's position on the\n"
    "  sheet (default 1).\n";

namespace {

// The values stay as typed, so a refusal can quote them; writeLabels converts them.
struct LabelsOptions {
    QString range;
    QString format;
    QString start = QStringLiteral("1");
    QString pdf;
};

void say(const QString& text) {
    std::fprintf(stderr, "ClientFolio: %s\n", text.toLocal8Bit().constData());
}

// The options, or the reason the command line is refused.
std::optional<LabelsOptions> readOptions(const QStringList& arguments, QString& refused) {
    LabelsOptions options;
    bool hasRange = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& name = arguments[i];
        // Points to the field that the next argument fills, so the test for a missing value is
        // written once for all four options.
        QString* value = nullptr;
        if (name == QLatin1String("--labels")) {
            value = &options.range;
            hasRange = true;
        } else if (name == QLatin1String("--format")) {
            value = &options.format;
        } else if (name == QLatin1String("--start")) {
            value = &options.start;
        } else if (name == QLatin1String("--pdf")) {
            value = &options.pdf;
        } else {
            refused = QStringLiteral("opção desconhecida '%1' com --labels").arg(name);
            return std::nullopt;
        }
        if (i + 1 >= arguments.size()) {
            refused = QStringLiteral("%1 precisa de um valor").arg(name);
            return std::nullopt;
        }
        *value = arguments[++i];
    }
    // hasRange can be false although the caller saw --labels: in "--pdf --labels" the word is
    // taken as the file's name.
    if (!hasRange || options.format.isEmpty() || options.pdf.isEmpty()) {
        refused = QStringLiteral("--labels precisa de --format e --pdf");
        return std::nullopt;
    }
    return options;
}

int writeLabels(const LabelsOptions& options) {
    const std::optional<schema::LabelRequest> range = labelSource::readRange(options.range);
    if (!range) {
        say(QStringLiteral("a faixa de exemplares \"%1\" não é válida (por exemplo 120-180)")
                .arg(options.range));
        return 1;
    }
    const std::optional<LabelFormat> format = LabelFormat::named(options.format);
    if (!format) {
        say(QStringLiteral("o formato \"%1\" não existe (a4-3x10, a4-2x7 ou roll-62x29)")
                .arg(options.format));
        return 1;
    }
    bool number = false;
    const int start = options.start.toInt(&number);
    // An empty text means the position is accepted. Text that is not a number gets its own reason,
    // since there is no position to test against the format.
    const QString position =
        number ? CopyLabels::positionRefused(*format, start)
               : QStringLiteral("a posição \"%1\" não é um número").arg(options.start);
    if (!position.isEmpty()) {
        say(position);
        return 1;
    }
    // The login comes after the checks of range, format and position, so a mistake in them is
    // reported without reaching the server. The copies are also fetched before the file is opened.
    TDMPrincipal principal;
    Entrada entrada(commandLogin());
    logInOnOpen(principal, entrada);
    TDMEmprestimo emprestimo(principal);
    const CopyLabels labels(*format, start, labelSource::fetch(emprestimo, *range),
                            deskSettings::libraryName());
    // Written whole or not at all.
    QSaveFile file(options.pdf);
    // Its owner's alone, set on the file being written before anything is in it.
    if (!file.open(QIODevice::WriteOnly) || ::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0) {
        say(QStringLiteral("não foi possível gravar %1: %2").arg(options.pdf, file.errorString()));
        return 1;
    }
    {
        // The block destroys the writer before commit, so nothing can still write to the file when
        // it is moved into place. If an earlier step returns or throws, the temporary file is
        // dropped and a PDF already at that path stays.
        QPdfWriter writer(&file);
        writer.setTitle(QStringLiteral("Etiquetas %1").arg(options.range));
        writer.setCreator(QStringLiteral("ClientFolio"));
        labels.prepare(writer);
        labels.paint(writer);
    }
    if (!file.commit()) {
        say(QStringLiteral("não foi possível gravar %1: %2").arg(options.pdf, file.errorString()));
        return 1;
    }
    return 0;
}

} // namespace

std::optional<int> runLabelsCommand(int argc, char* argv[]) {
    bool asked = false;
    for (int i = 1; i < argc; ++i) {
        asked = asked || qstrcmp(argv[i], "--labels") == 0;
    }
    if (!asked) {
        return std::nullopt;
    }
    // No window: the labels are drawn off screen, with or without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    QString refused;
    const std::optional<LabelsOptions> options = readOptions(application.arguments(), refused);
    if (!options) {
        say(refused);
        return 2;
    }
    try {
        const DeskLocale language(application);
        return writeLabels(*options);
    } catch (const Error& error) {
        say(error.message());
        return 1;
    }
}

} // namespace folio::client
