/*
 * Lends, returns and renews copies at the desk, sending each change to the server through dataset
 * providers. The constructor ties the datasets to one connection and hooks their events, so that a
 * new loan gets its date and a new line its key and expected return. A loan is saved from the
 * form's dataset, while returns and renewals load their rows into a local dataset, change them and
 * apply that. Options travel both ways beside a save: release marks go out, and refusal reasons
 * and copies set aside come back into members that the saving methods read after applyUpdates.
 */
#include "client/untDMEmprestimo.h"

#include "client/DeclaredField.h"
#include "client/LoanPeriod.h"
#include "client/untDMPrincipal.h"
#include "platform/clientdataset/DisplayFormat.h"
#include "platform/variant/Error.h"
#include "schema/Contract.h"
#include "schema/ContratoAvisos.h"
#include "schema/Estatisticas.h"
#include "schema/KeyFormat.h"

#include <QDateTime>
#include <QSysInfo>

namespace folio::client {

using clientdataset::ClientDataSet;
using clientdataset::Field;

TDMEmprestimo::TDMEmprestimo(TDMPrincipal& principal, provider::AppServerConnection* connection)
    : cdsEmprestimo(QStringLiteral("cdsEmprestimo")),
      cdsEmprestimo_Item(QStringLiteral("cdsEmprestimo_Item")),
      cdsEmprestimoPesquisa(QStringLiteral("cdsEmprestimoPesquisa")),
      cdsBuscaLivros(QStringLiteral("cdsBuscaLivros")),
      cdsDevolucao(QStringLiteral("cdsDevolucao")), cdsAtrasos(QStringLiteral("cdsAtrasos")),
      cdsPendentes(QStringLiteral("cdsPendentes")), cdsExemplar(QStringLiteral("cdsExemplar")),
      cdsEtiquetas(QStringLiteral("cdsEtiquetas")), cdsAuditoria(QStringLiteral("cdsAuditoria")),
      cdsParametros(QStringLiteral("cdsParametros")), cdsReservas(QStringLiteral("cdsReservas")),
      cdsReservaAcao(QStringLiteral("cdsReservaAcao")),
      cdsAvisoAcao(QStringLiteral("cdsAvisoAcao")), principal_(principal),
      link_(connection ? connection : &SharedEmprestimo) {
    // The main module's socket is needed as parent only when the shared child connection is in
    // use; a connection handed in is used as it is.
    if (!connection) {
        SharedEmprestimo.ParentConnection = &principal_.sckConexaoServer;
    }
    SharedEmprestimo.ChildName = QStringLiteral("RDMEmprestimo");
    const data::FieldDefs emprestimo = schema::emprestimoLayout();
    bindToProvider(cdsEmprestimo, link_, schema::dspEmprestimo);
    cdsEmprestimoIDEMPRESTIMO =
        declareField(cdsEmprestimo, emprestimo, QStringLiteral("IDEMPRESTIMO"), true, 0, SixDigits);
    cdsEmprestimoIDPESSOA =
        declareField(cdsEmprestimo, emprestimo, QStringLiteral("IDPESSOA"), true);
    cdsEmprestimoDATA_EMPRESTIMO =
        declareField(cdsEmprestimo, emprestimo, QStringLiteral("DATA_EMPRESTIMO"), true);
    cdsEmprestimoPESSOA = declareField(cdsEmprestimo, emprestimo, QStringLiteral("PESSOA"), false);
    // The lines arrive nested in the loan's packet, so cdsEmprestimo_Item has no provider of its
    // own: it shows the rows of this field, and its changes go out when the loan's updates are
    // applied.
    cdsEmprestimosqlEmprestimo_Item =
        cdsEmprestimo.addDataSetField(QStringLiteral("cdsEmprestimosqlEmprestimo_Item"),
                                      QString::fromLatin1(schema::sqlEmprestimo_Item));
    cdsEmprestimo.events().afterInsert = [this](ClientDataSet& dataSet) {
        cdsEmprestimoAfterInsert(dataSet);
    };

    // The line's key is not required here (the provider requires it); its
    // link to the loan comes last.
    const data::FieldDefs item = schema::emprestimoItemLayout();
    cdsEmprestimo_Item.setDataSetField(cdsEmprestimosqlEmprestimo_Item);
    cdsEmprestimo_ItemIDEMPRESTIMO_ITEM = declareField(
        cdsEmprestimo_Item, item, QStringLiteral("IDEMPRESTIMO_ITEM"), false, 0, SixDigits);
    cdsEmprestimo_ItemIDLIVRO_ITEM =
        declareField(cdsEmprestimo_Item, item, QStringLiteral("IDLIVRO_ITEM"), true, 0, SixDigits);
    cdsEmprestimo_ItemDATA_PREVISTA =
        declareField(cdsEmprestimo_Item, item, QStringLiteral("DATA_PREVISTA"), true);
    cdsEmprestimo_ItemDATA_DEVOLUCAO =
        declareField(cdsEmprestimo_Item, item, QStringLiteral("DATA_DEVOLUCAO"), false);
    cdsEmprestimo_ItemLIVRO =
        declareField(cdsEmprestimo_Item, item, QStringLiteral("LIVRO"), false);
    cdsEmprestimo_ItemIDEMPRESTIMO =
        declareField(cdsEmprestimo_Item, item, QStringLiteral("IDEMPRESTIMO"), true);
    // The highest line key among the posted rows. cdsEmprestimo_ItemAfterInsert passes the name
    // Incremento to Incrementar, so the two must stay the same.
    cdsEmprestimo_ItemIncremento = cdsEmprestimo_Item.addAggregate(
        QStringLiteral("cdsEmprestimo_ItemIncremento"), QStringLiteral("Incremento"),
        QStringLiteral("MAX(IDEMPRESTIMO_ITEM)"));
    cdsEmprestimo_Item.setAggregatesActive(true);
    cdsEmprestimo_Item.events().afterInsert = [this](ClientDataSet& dataSet) {
        cdsEmprestimo_ItemAfterInsert(dataSet);
    };

    bindToProvider(cdsEmprestimoPesquisa, link_, schema::dspEmprestimoPesquisa);
    bindToProvider(cdsBuscaLivros, link_, schema::dspBuscaLivro);
    bindToProvider(cdsDevolucao, link_, schema::dspDevolucao);
    bindToProvider(cdsAtrasos, link_, schema::dspAtrasos);
    bindToProvider(cdsPendentes, link_, schema::dspPendentes);
    // Shares its provider with cdsDevolucao, but as a separate dataset has rows of its own, so a
    // scan in the loan form leaves the other list alone.
    bindToProvider(cdsExemplar, link_, schema::dspDevolucao);
    bindToProvider(cdsEtiquetas, link_, schema::dspEtiquetas);
    bindToProvider(cdsParametros, link_, schema::dspParametros);
    bindToProvider(cdsAuditoria, link_, schema::dspAuditoria);
    bindToProvider(cdsReservas, link_, schema::dspReservas);
    bindToProvider(cdsReservaAcao, link_, schema::dspReservaAcao);
    bindToProvider(cdsAvisoAcao, link_, schema::dspAvisoAcao);
    bindToProvider(cdsEstatisticas, link_, schema::dspEstatisticas);
    // Runs on each applyUpdates of cdsEmprestimo, the resends in SalvarEmprestimo included. An
    // option goes out for as long as its member is filled, so a member left filled would release
    // later saves too.
    cdsEmprestimo.events().beforeApplyUpdates = [this](ClientDataSet&, Variant& ownerData) {
        if (!liberar_.isEmpty()) {
            // Beside the batch's identity, which the dataset has set.
            data::setOption(ownerData, QString::fromLatin1(schema::optionLiberar),
                            Variant(liberar_));
        }
        if (!liberarReserva_.isEmpty()) {
            data::setOption(ownerData, QString::fromLatin1(schema::optionLiberarReserva),
                            Variant(liberarReserva_));
        }
    };
    // Both refusal texts are replaced with each answer, so SalvarEmprestimo judges by what the
    // latest save said.
    cdsEmprestimo.events().afterApplyUpdates = [this](ClientDataSet&, Variant& ownerData) {
        const Variant late = data::optionOf(ownerData, QString::fromLatin1(schema::optionAtraso));
        atrasos_ = late.type() == Variant::Type::String ? late.toString() : QString();
        readHolds(ownerData);
    };
}

// Shared by the saves of loans, returns and renewals. It overwrites both members even when the
// answer carries no such option; a value that is not a string leaves reserva_ empty, which means
// no hold stood in the way.
void TDMEmprestimo::readHolds(const Variant& ownerData) {
    const Variant held = data::optionOf(ownerData, QString::fromLatin1(schema::optionReserva));
    reserva_ = held.type() == Variant::Type::String ? held.toString() : QString();
    UltimosSeparados = schema::readSeparados(
        data::optionOf(ownerData, QString::fromLatin1(schema::optionSeparados)));
}

TDMEmprestimo::~TDMEmprestimo() = default;

void TDMEmprestimo::cdsEmprestimoAfterInsert(ClientDataSet&) {
    // The time of day goes in too; the due date calculation for the lines takes just the date
    // part.
    cdsEmprestimoDATA_EMPRESTIMO->setAsDateTime(QDateTime::currentDateTime());
}

void TDMEmprestimo::cdsEmprestimo_ItemAfterInsert(ClientDataSet&) {
    // The new line is not posted yet, so the aggregate does not count it. With posted keys 1 and 2
    // it gets 3; in a loan without lines the aggregate is null and the line's starting 0 becomes
    // 1.
    principal_.Incrementar(cdsEmprestimo_Item, QStringLiteral("IDEMPRESTIMO_ITEM"),
                           QStringLiteral("Incremento"));
    const int days = LerRegras().diasEmprestimo;
    if (days == 0) {
        cdsEmprestimo_ItemDATA_PREVISTA->setAsDateTime(QDateTime::currentDateTime());
        return;
    }
    // An empty loan date is passed on as an invalid QDate, with today beside it, so that
    // expectedReturn can tell there is no loan date to count from.
    const QDate lent =
        cdsEmprestimoDATA_EMPRESTIMO->isNull() ? QDate() : cdsEmprestimoDATA_EMPRESTIMO->asDate();
    cdsEmprestimo_ItemDATA_PREVISTA->setAsDate(expectedReturn(lent, QDate::currentDate(), days));
}

// The invalid QDate in last place selects the recording branch of gravarDevolucao.
QStringList TDMEmprestimo::DevolverItem(qint32 loanKey, qint32 lineKey, const QDate& day) {
    return gravarDevolucao(loanKey, lineKey, day, QDate());
}

// The date must be valid: it both selects the undoing branch and is what the stored return date is
// compared with.
QStringList TDMEmprestimo::DesfazerDevolucao(qint32 loanKey, qint32 lineKey,
                                             const QDate& returned) {
    return gravarDevolucao(loanKey, lineKey, QDate(), returned);
}

// Loads the loan afresh, finds the line, changes its return date and applies that one change. A
// valid undone clears the return; otherwise day is recorded. Conflicts found before the save are
// thrown, while the server's refusals come back as text, so a caller has to handle both.
QStringList TDMEmprestimo::gravarDevolucao(qint32 loanKey, qint32 lineKey, const QDate& day,
                                           const QDate& undone) {
    // The loan and its lines as the provider delivers them.
    ClientDataSet loan(QStringLiteral("cdsDevolucaoEmprestimo"));
    ClientDataSet lines(QStringLiteral("cdsDevolucaoEmprestimo_Item"));
    bindToProvider(loan, link_, schema::dspEmprestimo);
    const data::FieldDefs layout = schema::emprestimoLayout();
    for (const data::FieldDef& def : layout) {
        declareField(loan, layout, def.name, def.required);
    }
    lines.setDataSetField(loan.addDataSetField(QStringLiteral("cdsDevolucaoEmprestimoItens"),
                                               QString::fromLatin1(schema::sqlEmprestimo_Item)));
    loan.fetchParams();
    if (loan.params().isEmpty()) {
        throw Error(QStringLiteral("dspEmprestimo has no parameter"));
    }
    // Type and key must be set before open, since the loan is selected by this parameter.
    loan.params()[0].type = data::FieldType::Integer;
    loan.params()[0].value = Variant(loanKey);
    loan.open();
    const QString line = QStringLiteral("IDEMPRESTIMO_ITEM");
    // Stops on the wanted row, or at eof when there is none. The edits below act on the row under
    // the cursor, so nothing may move it in between.
    for (lines.first(); !lines.eof() && lines.fieldByName(line).asInteger() != lineKey;
         lines.next()) {
    }
    if (loan.isEmpty() || lines.eof()) {
        throw Error(QStringLiteral("A linha %1 do empréstimo %2 não existe mais !")
                        .arg(schema::keyText(lineKey))
                        .arg(schema::keyText(loanKey)));
    }
    Field& returned = lines.fieldByName(QStringLiteral("DATA_DEVOLUCAO"));
    if (undone.isValid()) {
        // Only the return this desk recorded is undone: not one made again
        // meanwhile, nor a line lent again.
        if (returned.isNull() || returned.asDate() != undone) {
            // The copy key is padded to six digits: 42 shows as 000042.
            throw Error(QStringLiteral("A devolução do exemplar %1 já foi mudada por outra "
                                       "estação; nada foi desfeito !")
                            .arg(lines.fieldByName(QStringLiteral("IDLIVRO_ITEM")).asInteger(), 6,
                                 10, QLatin1Char('0')));
        }
        // Edit and post put the change into the change log; loan.applyUpdates sends it because the
        // lines are nested in the loan.
        lines.edit();
        returned.clear();
        lines.post();
    } else {
        if (!returned.isNull()) {
            throw Error(QStringLiteral("Este exemplar já foi devolvido em %1 !")
                            .arg(clientdataset::formatDate(returned.asDate())));
        }
        lines.edit();
        returned.setAsDate(day);
        lines.post();
    }
    // Emptied before sending, so that a save that throws does not leave the copies of an earlier
    // one on show.
    UltimosSeparados.clear();
    // The local dataset does not have the hooks of cdsEmprestimo; without this one the holds in
    // the answer would be lost.
    loan.events().afterApplyUpdates = [this](ClientDataSet&, Variant& ownerData) {
        readHolds(ownerData);
    };
    if (loan.applyUpdates(0) == 0) {
        return {};
    }
    QStringList reasons = loan.applyErrors();
    // Callers take an empty list as success, so a failure that brought no text gets a general one.
    if (reasons.isEmpty()) {
        reasons << (undone.isValid() ? QStringLiteral("O servidor não desfez a devolução.")
                                     : QStringLiteral("O servidor não gravou a devolução."));
    }
    return reasons;
}

RegrasDaBiblioteca TDMEmprestimo::LerRegras() {
    // Closing first makes open fetch the row anew instead of keeping the one already held.
    cdsParametros.close();
    cdsParametros.open();
    RegrasDaBiblioteca rules;
    if (cdsParametros.isEmpty()) {
        return rules;
    }
    auto number = [this](const char* name) {
        return cdsParametros.fieldByName(QLatin1String(name)).asInteger();
    };
    rules.diasEmprestimo = number("DIAS_EMPRESTIMO");
    rules.diasRenovacao = number("DIAS_RENOVACAO");
    rules.maxRenovacoes = number("MAX_RENOVACOES");
    rules.maxExemplares = number("MAX_EXEMPLARES");
    // Trimmed so that a value padded with blanks still matches; anything other than S, an empty
    // value included, turns the block off.
    rules.bloquearAtraso =
        cdsParametros.fieldByName(QStringLiteral("BLOQUEAR_ATRASO")).asString().trimmed() ==
        QLatin1String("S");
    rules.liberarSoAdmin =
        cdsParametros.fieldByName(QStringLiteral("LIBERAR_ATRASO")).asString().trimmed() ==
        QLatin1String("ADMIN");
    return rules;
}

QStringList TDMEmprestimo::RenovarItens(qint32 person, const QList<qint32>& copyKeys,
                                        const std::function<bool(const QString&)>& passarReserva) {
    ClientDataSet lines(QStringLiteral("cdsRenovacao"));
    bindToProvider(lines, link_, schema::dspRenovacao);
    lines.fetchParams();
    if (lines.params().isEmpty()) {
        throw Error(QStringLiteral("dspRenovacao has no parameter"));
    }
    lines.params()[0].type = data::FieldType::Integer;
    lines.params()[0].value = Variant(person);
    lines.open();
    QList<qint32> missing = copyKeys;
    for (lines.first(); !lines.eof(); lines.next()) {
        const qint32 key = lines.fieldByName(QStringLiteral("IDLIVRO_ITEM")).asInteger();
        // Lines of copies not asked for are passed over. A single occurrence is removed, so keys 5
        // and 5 against one open line leave a 5 behind and the whole request is turned down below.
        if (!missing.removeOne(key)) {
            continue;
        }
        Field& count = lines.fieldByName(QStringLiteral("RENOVACOES"));
        lines.edit();
        count.setAsInteger(count.asInteger() + 1);
        lines.post();
    }
    // Nothing has been sent yet: the counts already raised vanish with the local dataset, so no
    // line is renewed. Only the first missing copy is named.
    if (!missing.isEmpty()) {
        return {QStringLiteral("O exemplar %1 não está mais emprestado a esta pessoa.")
                    .arg(schema::keyText(missing.first()))};
    }
    QString host;
    // Holds host by reference: it is empty on the first send and filled before the second, so one
    // hook serves both.
    lines.events().beforeApplyUpdates = [&host](ClientDataSet&, Variant& ownerData) {
        if (!host.isEmpty()) {
            data::setOption(ownerData, QString::fromLatin1(schema::optionLiberarReserva),
                            Variant(host));
        }
    };
    lines.events().afterApplyUpdates = [this](ClientDataSet&, Variant& ownerData) {
        readHolds(ownerData);
    };
    // A reason left over from an earlier save could otherwise raise the question for a refusal
    // that had nothing to do with a hold.
    reserva_.clear();
    if (lines.applyUpdates(0) == 0) {
        return {};
    }
    if (!reserva_.isEmpty() && passarReserva && passarReserva(reserva_)) {
        host = QSysInfo::machineHostName();
        // An empty name would leave the option out, and the second send would be the same as the
        // first.
        if (host.isEmpty()) {
            host = QStringLiteral("desconhecida");
        }
        if (lines.applyUpdates(0) == 0) {
            return {};
        }
    }
    QStringList reasons = lines.applyErrors();
    if (reasons.isEmpty()) {
        reasons << QStringLiteral("O servidor não gravou a renovação.");
    }
    return reasons;
}

// Sends the loan up to three times. If the first save is refused for a hold and passarReserva
// agrees, the second goes with LIBERAR_RESERVA; if that one is refused for overdue copies and
// lendAnyway agrees, the third carries both marks. Each question is asked at most once, the hold
// first.
int TDMEmprestimo::SalvarEmprestimo(const std::function<bool(const QString& atrasos)>& lendAnyway,
                                    const std::function<bool(const QString&)>& passarReserva) {
    liberar_.clear();
    liberarReserva_.clear();
    UltimosSeparados.clear();
    int failed = cdsEmprestimo.applyUpdates(0);
    // The callback is tested before it is called, as calling an empty std::function throws.
    // Without one, the refusal simply stands.
    if (failed != 0 && !reserva_.isEmpty() && passarReserva && passarReserva(reserva_)) {
        liberarReserva_ = QSysInfo::machineHostName();
        if (liberarReserva_.isEmpty()) {
            liberarReserva_ = QStringLiteral("desconhecida");
        }
        try {
            failed = cdsEmprestimo.applyUpdates(0);
        } catch (...) {
            // The mark must not outlive this call, even by an exception, or the next save would
            // pass a hold nobody agreed to.
            liberarReserva_.clear();
            throw;
        }
    }
    // liberarReserva_ is still set here when the hold was released, so that a resend past the
    // overdue block does not run into the same hold again.
    if (failed == 0 || atrasos_.isEmpty() || !lendAnyway || !lendAnyway(atrasos_)) {
        liberarReserva_.clear();
        return failed;
    }
    liberar_ = QSysInfo::machineHostName();
    if (liberar_.isEmpty()) {
        liberar_ = QStringLiteral("desconhecida");
    }
    try {
        failed = cdsEmprestimo.applyUpdates(0);
    } catch (...) {
        liberar_.clear();
        liberarReserva_.clear();
        throw;
    }
    liberar_.clear();
    liberarReserva_.clear();
    return failed;
}

} // namespace folio::client
