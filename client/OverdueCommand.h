#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

namespace folio::client {

// "ClientFolio --overdue [--day AAAA-MM-DD] [--portrait] --pdf FILE | --csv FILE":
// the overdue list of a day written without a window, for a nightly job. It
// reaches the server as the desk does (the same data modules, the same
// socket server), writes the files (readable by their owner only) and exits
// 0, or prints the reason on the standard error and exits non-zero. Runs on
// the program's main thread.
struct OverdueCommand {
    QDate day; // today when not given
    QString pdf;
    QString csv;
    bool portrait = false;

    // Whether the arguments (without the program's name) ask for it.
    static bool asked(const QStringList& arguments);
    // The command the arguments say; nothing, with the problem, when they
    // say it wrongly (an unknown option, a bad day, no file).
    static std::optional<OverdueCommand> parse(const QStringList& arguments, QString* problem);

    // Needs a QGuiApplication. Answers the exit status.
    int run() const;
};

} // namespace folio::client
