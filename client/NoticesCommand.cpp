/*
 * Sends a day's notices to readers, or previews them, and can print the letters among them. The
 * command line is read before any application object exists; then one request to the server sends
 * or previews, and its answer is printed notice by notice. With --letters a real run asks a second
 * time, for the day's record, and the letters found there go to NoticeLetters. The exit status is
 * settled last: 2 for a bad command line, 1 for a failed PDF, a stopped run or an unsent notice,
 * else 0.
 */
#include "client/NoticesCommand.h"

#include "client/CommandLogin.h"
#include "client/NoticeLetters.h"
#include "client/untDMEmprestimo.h"
#include "client/untDMPrincipal.h"
#include "platform/ui/ErrorBox.h"
#include "schema/ContratoAvisos.h"

#include <QApplication>
#include <QStringList>

#include <cstdio>

namespace folio::client {

const char* const NoticesUsage =
    "       ClientFolio --notices [--day AAAA-MM-DD] [--dry-run] [--letters FILE]\n"
    "\n"
    "Sends the day's notices to readers: a courtesy notice before a line is due,\n"
    "the reminders after it, a copy set aside for a hold; by e-mail through the\n"
    "mail server of ServerFolio's settings (FOLIO_SMTP_*), or as a letter for a\n"
    "reader without an e-mail address or who chose letters. --letters records the\n"
    "letters and writes all of the day's letters to FILE (PDF, one page each).\n"
    "--dry-run prints what would be sent and records nothing. A notice is never\n"
    "sent twice; one not sent goes with the next run. Exits 0, or 1 when any\n"
    "notice was not sent. It logs in as --overdue does (FOLIO_USER,\n"
    "FOLIO_PASSWORD_FILE).\n";

namespace {

void say(const QString& text) {
    std::printf("%s\n", text.toLocal8Bit().constData());
}

void complain(const QString& text) {
    std::fprintf(stderr, "ClientFolio: %s\n", text.toLocal8Bit().constData());
}

// One line for one notice. The reader's key is padded to six digits, so 42 prints as 000042, and a
// type that is neither overdue nor hold is shown as a courtesy. The reason of a failure is
// appended rather than passed to arg, so percent signs in it stay as they are.
QString line(const schema::Aviso& aviso) {
    const QString kind =
        aviso.tipo == schema::avisoAtraso
            ? QStringLiteral("%1 aviso de atraso").arg(schema::ordinal(aviso.numero))
        : aviso.tipo == schema::avisoReserva ? QStringLiteral("reserva separada")
                                             : QStringLiteral("cortesia");
    const QString how = aviso.meio == schema::meioCarta
                            ? QStringLiteral("carta")
                            : QStringLiteral("e-mail <%1>").arg(aviso.destino);
    QString text = QStringLiteral("%1 %2, %3 por %4: %5 exemplar(es)")
                       .arg(aviso.pessoa, 6, 10, QLatin1Char('0'))
                       .arg(aviso.nome, kind, how)
                       .arg(aviso.itens.size());
    if (aviso.resultado == schema::resultadoFalhou) {
        text += QStringLiteral(" — NÃO ENVIADO: ") + aviso.mensagem;
    }
    return text;
}

} // namespace

std::optional<int> runNoticesCommand(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    if (!arguments.contains(QStringLiteral("--notices"))) {
        return std::nullopt;
    }
    QDate day;
    bool dryRun = false;
    QString letters;
    // Answers 2 itself, so each refusal below can print and leave in one statement.
    auto wrong = [](const QString& text) {
        complain(text + QStringLiteral("\nTry 'ClientFolio --help' for its usage."));
        return 2;
    };
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& option = arguments[i];
        if (option == QLatin1String("--notices")) {
            continue;
        }
        if (option == QLatin1String("--dry-run")) {
            dryRun = true;
            continue;
        }
        // Only the two options that take a value get past this test, which lets them share the
        // check that follows.
        if (option != QLatin1String("--day") && option != QLatin1String("--letters")) {
            return wrong(QStringLiteral("--notices: opção desconhecida \"%1\"").arg(option));
        }
        // An empty value is refused because an empty letters text means, from here on, that
        // --letters was not given.
        if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty()) {
            return wrong(QStringLiteral("%1 precisa de um valor").arg(option));
        }
        const QString value = arguments[++i];
        if (option == QLatin1String("--day")) {
            // A day that does not exist is refused as well as a wrong layout: 2023-02-30 gives an
            // invalid date.
            day = QDate::fromString(value, QStringLiteral("yyyy-MM-dd"));
            if (!day.isValid()) {
                return wrong(
                    QStringLiteral("--day: \"%1\" não é um dia no formato AAAA-MM-DD").arg(value));
            }
        } else {
            letters = value;
        }
    }
    // Still invalid only when --day was not given, since a bad value has already returned. The day
    // is then this machine's own date.
    if (!day.isValid()) {
        day = QDate::currentDate();
    }
    // No window is shown: no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    try {
        TDMPrincipal principal;
        Entrada entrada(commandLogin());
        logInOnOpen(principal, entrada);
        TDMEmprestimo emprestimo(principal);
        // Both requests go through here, so they carry the same day and the same choice about
        // letters and differ only in the action.
        auto ask = [&](schema::AcaoAviso acao) {
            schema::PedidoAviso pedido;
            pedido.acao = acao;
            pedido.dia = day;
            pedido.cartas = !letters.isEmpty();
            return schema::readRespostaAviso(
                emprestimo.cdsAvisoAcao.dataRequest(schema::makePedidoAviso(pedido)));
        };
        const schema::RespostaAviso resposta =
            ask(dryRun ? schema::AcaoAviso::Previa : schema::AcaoAviso::Enviar);
        int failed = 0;
        QList<schema::Aviso> toPrint;
        for (const schema::Aviso& aviso : resposta.avisos) {
            if (aviso.meio == schema::meioCarta && letters.isEmpty()) {
                continue; // neither recorded nor printed without --letters
            }
            say(line(aviso));
            failed += aviso.resultado == schema::resultadoFalhou ? 1 : 0;
            // A preview records nothing that could be read back, so its letters are collected from
            // the answer itself. A real run leaves the list empty here and fills it from the
            // record below.
            if (dryRun && aviso.meio == schema::meioCarta) {
                toPrint.append(aviso);
            }
        }
        say(dryRun ? QStringLiteral("%1 aviso(s) seriam enviados em %2 (nada foi gravado).")
                         .arg(resposta.avisos.size() - failed)
                         .arg(day.toString(QStringLiteral("dd/MM/yyyy")))
                   : QStringLiteral("%1 aviso(s) enviados ou gravados em %2.")
                         .arg(resposta.avisos.size() - failed)
                         .arg(day.toString(QStringLiteral("dd/MM/yyyy"))));
        if (!letters.isEmpty()) {
            if (!dryRun) {
                // Every letter of the day, those of earlier runs too.
                for (const schema::Aviso& aviso : ask(schema::AcaoAviso::Registro).avisos) {
                    if (aviso.meio == schema::meioCarta &&
                        aviso.resultado == schema::resultadoCarta) {
                        toPrint.append(aviso);
                    }
                }
            }
            // Closing first makes open read the parameters afresh, so the letters carry the
            // library's present name.
            emprestimo.cdsParametros.close();
            emprestimo.cdsParametros.open();
            const QString library =
                emprestimo.cdsParametros.fieldByName(QStringLiteral("BIBLIOTECA")).asString();
            emprestimo.cdsParametros.close();
            QString reason;
            // A failure here comes after the notices were sent, and it exits before the checks
            // below. The letters stay in the day's record, from which a later run for the same day
            // with --letters can print them.
            if (!NoticeLetters(toPrint, library).writePdf(letters, &reason)) {
                complain(QStringLiteral("%1: %2").arg(letters, reason));
                return 1;
            }
            say(QStringLiteral("%1 carta(s) em %2.").arg(toPrint.size()).arg(letters));
        }
        // Tested only after the PDF is written, so a run that was stopped part of the way still
        // gives the letters it recorded.
        if (!resposta.parada.isEmpty()) {
            complain(resposta.parada);
            return 1;
        }
        if (failed > 0) {
            complain(QStringLiteral("%1 aviso(s) não foram enviados; a próxima execução tenta de "
                                    "novo")
                         .arg(failed));
            return 1;
        }
        std::fflush(stdout);
        return 0;
    } catch (...) {
        // Catches whatever was thrown, not only the program's own errors, so the nightly log gets
        // a reason and the status is 1.
        complain(ui::exceptionMessage(std::current_exception()));
        return 1;
    }
}

} // namespace folio::client
