#include "server/untRDMEmprestimo.h"

#include "platform/com/RemoteDataModuleRegistration.h"
#include "platform/variant/Error.h"
#include "schema/Contract.h"
#include "schema/ContratoEstados.h"
#include "schema/KeyFormat.h"
#include "server/ChangedFields.h"
#include "server/LinkContext.h"
#include "server/RowLock.h"
#include "server/Search.h"
#include "server/untServidor.h"

#include <QSysInfo>

#include <algorithm>
#include <functional>

namespace folio::server {

using data::UpdateKind;
using provider::DataSetProvider;
using provider::DeltaDataSet;

// main hands the returned factory to createRDMPrincipalFactory, so this one has to be created
// first.
com::ClassFactory& createRDMEmprestimoFactory(com::ComServer& server) {
    return server.addFactory(
        CLASS_RDMEmprestimo, com::Instancing::MultipleInstance, com::ThreadingModel::Single,
        [](com::LinkState* link) {
            // The module is built on its link's context, so its statements run on the connection
            // of that desk and not on one shared with other desks.
            return std::make_unique<TRDMEmprestimo>(LinkContext::of(link));
        },
        &TRDMEmprestimo::UpdateRegistry);
}

namespace {

const QString LoanColumns =
    QStringLiteral("SELECT EMPRESTIMO.IDEMPRESTIMO, EMPRESTIMO.IDPESSOA, "
                   "EMPRESTIMO.DATA_EMPRESTIMO, PESSOA.PESSOA "
                   "FROM EMPRESTIMO LEFT JOIN PESSOA ON EMPRESTIMO.IDPESSOA = PESSOA.IDPESSOA ");
const QString LoanByKey =
    LoanColumns + QStringLiteral("WHERE EMPRESTIMO.IDEMPRESTIMO = :IDEMPRESTIMO");
const QString LoansOfPerson = LoanColumns + QStringLiteral("WHERE EMPRESTIMO.IDPESSOA = :IDPESSOA");
// Every loan by key, a page at a time (an empty search).
const QString LoanListing = listingSelect(
    QStringLiteral("EMPRESTIMO.IDEMPRESTIMO, EMPRESTIMO.IDPESSOA, EMPRESTIMO.DATA_EMPRESTIMO, "
                   "PESSOA.PESSOA "
                   "FROM EMPRESTIMO LEFT JOIN PESSOA ON EMPRESTIMO.IDPESSOA = PESSOA.IDPESSOA "
                   "WHERE EMPRESTIMO.IDEMPRESTIMO > :DEPOIS ORDER BY EMPRESTIMO.IDEMPRESTIMO"));
const QString LoansByName =
    QStringLiteral(" SELECT  EMPRESTIMO.IDEMPRESTIMO,  EMPRESTIMO.IDPESSOA,  "
                   "EMPRESTIMO.DATA_EMPRESTIMO,  PESSOA.PESSOA "
                   " FROM EMPRESTIMO  LEFT JOIN PESSOA ON EMPRESTIMO.IDPESSOA = PESSOA.IDPESSOA  "
                   "WHERE PESSOA.PESSOA LIKE ");

const QString AvailableCopies =
    QStringLiteral("SELECT LIVRO_ITEM.IDLIVRO_ITEM, LIVRO_ITEM.IDLIVRO, LIVRO_ITEM.ITEM, "
                   "LIVRO_ITEM.STATUS, LIVRO.LIVRO "
                   "FROM LIVRO_ITEM LEFT JOIN LIVRO ON LIVRO_ITEM.IDLIVRO = LIVRO.IDLIVRO "
                   "WHERE LIVRO_ITEM.IDLIVRO = :IDLIVRO AND LIVRO_ITEM.STATUS = 'D'");

// The open lines of a copy, the oldest first: its open lines only, through
// their index, then sorted (left to the optimizer, the order would walk the
// primary key of every line, and the return date's IS NULL every open line
// of the library).
const QString OpenLinesOfCopy = QStringLiteral(
    "SELECT EMPRESTIMO_ITEM.IDEMPRESTIMO_ITEM, EMPRESTIMO_ITEM.IDEMPRESTIMO FROM EMPRESTIMO_ITEM "
    "WHERE EMPRESTIMO_ITEM.IDLIVRO_ITEM = :IDLIVRO_ITEM AND EMPRESTIMO_ITEM.DATA_DEVOLUCAO IS NULL "
    "PLAN SORT (EMPRESTIMO_ITEM INDEX (IX_EMPRESTIMO_ITEM_COPIA)) "
    "ORDER BY EMPRESTIMO_ITEM.IDEMPRESTIMO_ITEM");
// The copy's row locked as every module locks it, with its status.
const QString LockCopy =
    QStringLiteral("SELECT LIVRO_ITEM.IDLIVRO_ITEM, LIVRO_ITEM.STATUS FROM LIVRO_ITEM "
                   "WHERE LIVRO_ITEM.IDLIVRO_ITEM = :IDLIVRO_ITEM WITH LOCK");
const QString CopiesOfLoan =
    QStringLiteral("SELECT DISTINCT EMPRESTIMO_ITEM.IDLIVRO_ITEM FROM EMPRESTIMO_ITEM "
                   "WHERE EMPRESTIMO_ITEM.IDEMPRESTIMO = :IDEMPRESTIMO");
const QString LineDates =
    QStringLiteral("SELECT EMPRESTIMO_ITEM.IDLIVRO_ITEM, EMPRESTIMO_ITEM.IDEMPRESTIMO, "
                   "EMPRESTIMO_ITEM.DATA_PREVISTA, EMPRESTIMO_ITEM.DATA_DEVOLUCAO, "
                   "EMPRESTIMO.DATA_EMPRESTIMO, EMPRESTIMO_ITEM.IDEMPRESTIMO_ITEM "
                   "FROM EMPRESTIMO_ITEM "
                   "JOIN EMPRESTIMO ON EMPRESTIMO.IDEMPRESTIMO = EMPRESTIMO_ITEM.IDEMPRESTIMO ");
const QString DatesOfLine =
    LineDates + QStringLiteral("WHERE EMPRESTIMO_ITEM.IDEMPRESTIMO_ITEM = :IDEMPRESTIMO_ITEM");
const QString LoanDate = QStringLiteral("SELECT EMPRESTIMO.DATA_EMPRESTIMO FROM EMPRESTIMO WHERE "
                                        "EMPRESTIMO.IDEMPRESTIMO = :IDEMPRESTIMO");
const QString DatesOfLoan =
    LineDates + QStringLiteral("WHERE EMPRESTIMO_ITEM.IDEMPRESTIMO = :IDEMPRESTIMO");

QString copyText(qint32 copy) {
    return schema::keyText(copy);
}

QString keyText(qint32 key) {
    return schema::keyText(key);
}

// The value a field has after the change: its new value when the change set
// one, else the value it had.
Variant valueAfter(provider::DeltaField field) {
    // An empty new value means that the change left the field alone. A date that was cleared is a
    // change to a blank value, so the callers ask isBlank, not isEmpty, when they want to know
    // whether a date is there.
    return field.newValue().isEmpty() ? field.oldValue() : field.newValue();
}

} // namespace

TRDMEmprestimo::TRDMEmprestimo(LinkContext& link)
    : link_(link), servidor_(link.servidor()),
      sqlEmprestimo(&servidor_.sqlConexao, QStringLiteral("sqlEmprestimo")),
      sqlEmprestimo_Item(&servidor_.sqlConexao, QString::fromLatin1(schema::sqlEmprestimo_Item)),
      dspEmprestimo(QString::fromLatin1(schema::dspEmprestimo), &sqlEmprestimo),
      dsrEmprestimo(&sqlEmprestimo, QStringLiteral("dsrEmprestimo")),
      sqlEmprestimoPesquisa(&servidor_.sqlConexao, QStringLiteral("sqlEmprestimoPesquisa")),
      dspEmprestimoPesquisa(QString::fromLatin1(schema::dspEmprestimoPesquisa),
                            &sqlEmprestimoPesquisa),
      sqlBuscaLivro(&servidor_.sqlConexao, QStringLiteral("sqlBuscaLivro")),
      dspBuscaLivro(QString::fromLatin1(schema::dspBuscaLivro), &sqlBuscaLivro),
      sqlAtualizaLivros(&servidor_.sqlConexao, QStringLiteral("sqlAtualizaLivros")),
      openLinesOfCopy_(&servidor_.sqlConexao, QStringLiteral("openLinesOfCopy")),
      lockCopy_(&servidor_.sqlConexao, QStringLiteral("lockCopy")),
      personExists_(&servidor_.sqlConexao, QStringLiteral("personExists")),
      copiesOfLoan_(&servidor_.sqlConexao, QStringLiteral("copiesOfLoan")),
      datesOfLine_(&servidor_.sqlConexao, QStringLiteral("datesOfLine")),
      datesOfLoan_(&servidor_.sqlConexao, QStringLiteral("datesOfLoan")),
      regrasCirculacao_(&servidor_.sqlConexao) {
    sqlEmprestimo.setCommandText(schema::sqlEmprestimoText());
    sqlEmprestimo.setDeclaredFields(schema::emprestimoLayout());
    sqlEmprestimo_Item.setCommandText(schema::sqlEmprestimo_ItemText());
    sqlEmprestimo_Item.setDeclaredFields(schema::emprestimoItemLayout());
    sqlEmprestimo_Item.setMasterLink(&dsrEmprestimo);

    dspEmprestimo.setOptions(provider::poIncFieldProps | provider::poCascadeDeletes |
                             provider::poCascadeUpdates | provider::poPropogateChanges |
                             provider::poUseQuoteChar);
    compareChangedFields(dspEmprestimo);

    sqlAtualizaLivros.setCommandText(schema::sqlAtualizaLivrosText());
    sqlAtualizaLivros.paramByName(QStringLiteral("STATUS")).type = data::FieldType::FixedString;
    openLinesOfCopy_.setCommandText(OpenLinesOfCopy);
    lockCopy_.setCommandText(LockCopy);
    personExists_.setCommandText(LockPersonRow);
    copiesOfLoan_.setCommandText(CopiesOfLoan);
    datesOfLine_.setCommandText(DatesOfLine);
    datesOfLoan_.setCommandText(DatesOfLoan);

    using namespace std::placeholders;
    dspEmprestimo.setBeforeUpdateRecord(
        std::bind(&TRDMEmprestimo::dspEmprestimoBeforeUpdateRecord, this, _1, _2, _3, _4, _5));
    // Loans and renewals are checked alike.
    for (DataSetProvider* batch : {&dspEmprestimo, &dspRenovacao}) {
        batch->setBeforeApplyUpdates([this](DataSetProvider* sender) { beginBatch(sender); });
        batch->setOnUpdatesWritten([this](DataSetProvider*) { checkBatch(); });
    }
    sqlRenovacao.setCommandText(schema::sqlRenovacaoText());
    sqlRenovacao.setDeclaredFields(schema::renovacaoLayout());
    dspRenovacao.setOptions(provider::poIncFieldProps | provider::poPropogateChanges |
                            provider::poUseQuoteChar);
    // Where every column still holds what the desk fetched: a line returned or
    // renewed meanwhile by another desk is refused, not renewed twice.
    dspRenovacao.setUpdateMode(provider::UpdateMode::WhereAll);
    dspRenovacao.setRecordChangedMessage(RecordChangedElsewhere);
    dspRenovacao.setBeforeUpdateRecord(
        std::bind(&TRDMEmprestimo::dspRenovacaoBeforeUpdateRecord, this, _1, _2, _3, _4, _5));
    dspEmprestimoPesquisa.setOnDataRequest(
        std::bind(&TRDMEmprestimo::dspEmprestimoPesquisaDataRequest, this, _1, _2));
    dspBuscaLivro.setOnDataRequest(
        std::bind(&TRDMEmprestimo::dspBuscaLivroDataRequest, this, _1, _2));

    setLedgerDays(link_.ledgerDays); // for every provider registered below
    for (DataSetProvider* provider : {&dspEmprestimo, &dspEmprestimoPesquisa, &dspBuscaLivro}) {
        registerProvider(provider);
    }
    createDeskProviders();
    registerProvider(&parametros.dspParametros);
    registerProvider(&dspRenovacao);
    registerProvider(&auditoria.dspAuditoria);
    registerProvider(&reservas_.dspReservas);
    registerProvider(&reservas_.dspReservaAcao);
    registerProvider(&avisos_.dspAvisoAcao);
    registerProvider(&estatisticas.dspEstatisticas);
    registerProvider(&estados.dspEstadoExemplar);
    registerProvider(&estados.dspHistorico);
    registerProvider(&leitorWeb.dspLeitor);
}

void TRDMEmprestimo::beforeCall() {
    servidor_.exigirEntrada();
}

void TRDMEmprestimo::beforeProvider(const DataSetProvider& provider) const {
    recusarAoLeitorWeb(servidor_, provider);
}

TRDMEmprestimo::~TRDMEmprestimo() = default;

void TRDMEmprestimo::UpdateRegistry(bool Register, const QString& ClassID, const QString& ProgID) {
    com::updateSocketModuleRegistry(Register, ClassID, ProgID);
}

void TRDMEmprestimo::dspEmprestimoBeforeUpdateRecord(DataSetProvider* Sender,
                                                     db::SqlDataset* SourceDS,
                                                     DeltaDataSet& DeltaDS, UpdateKind Kind,
                                                     bool&) {
    sqlAtualizaLivros.close();
    const bool line = SourceDS == &sqlEmprestimo_Item;

    // A failed key draw throws (codigoNovo), which fails the record's save
    // with the reason, rather than store the key -1.
    if (Kind == UpdateKind::Insert && SourceDS == &sqlEmprestimo) {
        const qint32 loan = servidor_.codigoNovo(QStringLiteral("IDEMPRESTIMO"));
        Sender->batch().setLastKey(QStringLiteral("IDEMPRESTIMO"), loan);
        DeltaDS.fieldByName(QStringLiteral("IDEMPRESTIMO")).setNewValue(loan);
    } else if (Kind == UpdateKind::Insert && line) {
        // A line with the link 0 belongs to the loan inserted before it in
        // this batch; with none, it gets -1, no loan's key, and fails.
        provider::DeltaField loan = DeltaDS.fieldByName(QStringLiteral("IDEMPRESTIMO"));
        if (loan.value() == Variant(0)) {
            const Variant lastLoan = Sender->batch().lastKey(QStringLiteral("IDEMPRESTIMO"));
            loan.setNewValue(lastLoan.isEmpty() ? Variant(-1) : lastLoan);
        }
        provider::DeltaField key = DeltaDS.fieldByName(QStringLiteral("IDEMPRESTIMO_ITEM"));
        key.setNewValue(servidor_.codigoNovo(QStringLiteral("IDEMPRESTIMO_ITEM")));
        // A line sent without an expected date is given the library's loan
        // period from its loan's date (stored already when the batch
        // inserted the loan too), as the desk proposes it.
        provider::DeltaField expected = DeltaDS.fieldByName(QStringLiteral("DATA_PREVISTA"));
        if (expected.newValue().isBlank()) {
            const Variant lent =
                lookUp(LoanDate, QStringLiteral("IDEMPRESTIMO"), loan.value().toInt());
            expected.setNewValue(schema::dataPrevista(lent.isBlank() ? QDate() : lent.toDate(),
                                                      QDate::currentDate(),
                                                      regras().diasEmprestimo));
        }
    }
    if (line) {
        noteLine(DeltaDS, Kind);
    } else {
        noteLoan(DeltaDS, Kind);
    }
}

// Notes what a loan's own record changes. A new loan is not noted as gaining here, since each of
// its open lines does that in noteLine; a changed borrower is, because the lines themselves may
// not be in the batch at all.
void TRDMEmprestimo::noteLoan(DeltaDataSet& delta, UpdateKind kind) {
    provider::DeltaField key = delta.fieldByName(QStringLiteral("IDEMPRESTIMO"));
    const qint32 loan = valueAfter(key).toInt();
    if (kind == UpdateKind::Delete) {
        // Its lines go with it: their copies are decided again.
        copiesOfLoan_.paramByName(QStringLiteral("IDEMPRESTIMO")).value = key.oldValue();
        // Read now, before the loan is deleted, because afterwards its lines could no longer be
        // found by its key.
        eachRow(copiesOfLoan_,
                [this](const VariantList& row) { touched_.copies.insert(row[0].toInt()); });
        return;
    }
    provider::DeltaField person = delta.fieldByName(QStringLiteral("IDPESSOA"));
    if (kind == UpdateKind::Insert || !person.newValue().isEmpty()) {
        touched_.persons.append({loan, person.newValue().isBlank() ? person.value().toInt()
                                                                   : person.newValue().toInt()});
        if (kind == UpdateKind::Modify) {
            touched_.gainingLoans.insert(loan); // its open lines go to another person
        }
    }
    provider::DeltaField date = delta.fieldByName(QStringLiteral("DATA_EMPRESTIMO"));
    if (kind == UpdateKind::Insert || !date.newValue().isEmpty()) {
        // A new loan date can make lines wrong that are not part of the batch, so checkDates goes
        // through all lines of such a loan.
        touched_.redatedLoans.insert(loan);
    }
}

void TRDMEmprestimo::noteLine(DeltaDataSet& delta, UpdateKind kind) {
    provider::DeltaField copy = delta.fieldByName(QStringLiteral("IDLIVRO_ITEM"));
    if (kind != UpdateKind::Insert) {
        touched_.copies.insert(copy.oldValue().toInt());
    }
    if (kind == UpdateKind::Delete) {
        return;
    }
    if (kind == UpdateKind::Insert || !copy.newValue().isEmpty()) {
        const qint32 chosen = copy.newValue().toInt();
        touched_.copies.insert(chosen);
        touched_.namedCopies.insert(chosen);
    }
    const qint32 line = valueAfter(delta.fieldByName(QStringLiteral("IDEMPRESTIMO_ITEM"))).toInt();
    const qint32 loan = valueAfter(delta.fieldByName(QStringLiteral("IDEMPRESTIMO"))).toInt();
    touched_.lines[line] = loan;
    auto written = [&](const char* column) {
        provider::DeltaField field = delta.fieldByName(QLatin1String(column));
        return kind == UpdateKind::Insert || !field.newValue().isEmpty();
    };
    // A line moved to another loan is judged by that loan's date.
    const bool moved = kind == UpdateKind::Modify &&
                       !delta.fieldByName(QStringLiteral("IDEMPRESTIMO")).newValue().isEmpty();
    if (written("DATA_DEVOLUCAO") || moved) {
        touched_.returnWritten.insert(line);
    }
    if (written("DATA_PREVISTA") || moved) {
        touched_.expectedWritten.insert(line);
    }
    // A line open after the change that was not open before gives its
    // borrower one more copy.
    provider::DeltaField returned = delta.fieldByName(QStringLiteral("DATA_DEVOLUCAO"));
    const bool openAfter =
        (kind == UpdateKind::Insert ? returned.newValue() : valueAfter(returned)).isBlank();
    const bool openBefore = kind != UpdateKind::Insert && returned.oldValue().isBlank();
    if (kind == UpdateKind::Insert) {
        touched_.insertedLines.insert(line);
    } else if (openAfter && !openBefore) {
        touched_.reopenedLines.insert(line);
    }
    if (openAfter && (!openBefore || moved)) {
        touched_.gainingLoans.insert(loan);
    }
    // A copy lent, or lent again: its borrower must still be there.
    if ((kind == UpdateKind::Insert || !returned.newValue().isEmpty()) && openAfter) {
        touched_.lendingLoans.insert(loan);
        touched_.lentLines.insert(line);
    }
}

void TRDMEmprestimo::beginBatch(DataSetProvider* provider) {
    // Both are the batch's: made anew, and undone with a record that fails.
    provider->batch().keep(touched_);
    provider->batch().keep(regras_);
    touched_.provider = provider;
    const Variant liberar =
        data::optionOf(provider->ownerData(), QString::fromLatin1(schema::optionLiberar));
    // The desk asks for the override; who and where are the server's own
    // knowledge, never the desk's words: the librarian logged in on the link,
    // and this machine, the only one a desk reaches the socket server from
    // (it listens on the loopback address), with the local account the
    // desk's connection comes from, where the socket server could tell it.
    if (liberar.type() == Variant::Type::String && !liberar.toString().trimmed().isEmpty()) {
        const QString host = QSysInfo::machineHostName();
        const QString& usuario = link_.servidor().usuario();
        touched_.liberar = usuario.isEmpty() ? host : QStringLiteral("%1 em %2").arg(usuario, host);
        if (const std::optional<quint32>& conta = link_.peerAccount()) {
            touched_.liberar += QStringLiteral(" (conta local uid %1)").arg(*conta);
        }
    }
    const Variant cartao =
        data::optionOf(provider->ownerData(), QString::fromLatin1(schema::optionLiberarCartao));
    if (cartao.type() == Variant::Type::String) {
        touched_.liberarCartao = cartao.toString().trimmed();
    }
}

// Reads the rules at the first use in a batch and keeps them until beginBatch, so all records of
// one save are judged by the same limits even if the rules are changed meanwhile.
const Regras& TRDMEmprestimo::regras() {
    if (!regras_) {
        regras_ = regrasCirculacao_.ler();
    }
    return *regras_;
}

void TRDMEmprestimo::checkBatch() {
    checkPersons();
    checkDates();
    checkRules();
    // In key order, so that two batches never wait for each other's copies;
    // with them the copies set aside for the holds of their titles.
    std::set<qint32> locked = reservas_.copiasSeparadasDosTitulos(touched_.copies);
    locked.insert(touched_.copies.begin(), touched_.copies.end());
    for (qint32 copy : locked) {
        if (touched_.copies.count(copy) != 0) {
            settleCopy(copy);
        } else {
            lockCopy(copy);
        }
    }
    LoteReservas lote;
    for (qint32 copy : touched_.copies) {
        if (touched_.outOfCirculation.count(copy) == 0) {
            lote.copies.insert(copy);
        }
    }
    lote.openLines = std::move(touched_.openLines);
    lote.statuses = std::move(touched_.statuses);
    lote.lentLines = touched_.lentLines;
    for (auto& [copy, open] : lote.openLines) {
        if (lote.lentLines.count(open.line) != 0) {
            open.person = personOfLoan(open.loan);
        }
    }
    for (const auto& [line, renewal] : touched_.renewals) {
        lote.renewals.append({renewal.copy, personOfLoan(renewal.loan)});
    }
    const Variant liberar = data::optionOf(touched_.provider->ownerData(),
                                           QString::fromLatin1(schema::optionLiberarReserva));
    if (liberar.type() == Variant::Type::String) {
        lote.liberar = liberar.toString().trimmed();
    }
    lote.ownerData = &touched_.provider->ownerData();
    reservas_.aposLote(lote);
    for (const auto& [copy, status] : lote.statuses) {
        writeStatus(copy, status);
    }
}

void TRDMEmprestimo::checkPersons() {
    // Each person once, in key order, named by the first loan given to them.
    std::map<qint32, qint32> persons;
    for (const auto& [loan, person] : touched_.persons) {
        // Fills the cache of personOfLoan with the borrower the batch gives the loan, so the rules
        // later judge the new borrower without another query.
        touched_.personOf[loan] = person;
        // emplace keeps the first entry: when loans 5 and 9 both go to person 3, a refusal names
        // loan 5.
        persons.emplace(person, loan);
    }
    for (qint32 loan : touched_.lendingLoans) {
        const qint32 person = personOfLoan(loan);
        if (person >= 0) {
            persons.emplace(person, loan);
        }
    }
    for (const auto& [person, loan] : persons) {
        if (!lockPerson(person)) {
            throw Error(QStringLiteral("A pessoa %1 não existe (empréstimo %2)")
                            .arg(keyText(person), keyText(loan)));
        }
    }
}

// Answers from the batch's cache, else from the database, and remembers the answer. The callers
// take a negative key as a loan without a borrower to check.
qint32 TRDMEmprestimo::personOfLoan(qint32 loan) {
    auto found = touched_.personOf.find(loan);
    if (found == touched_.personOf.end()) {
        found = touched_.personOf.emplace(loan, regrasCirculacao_.pessoaDoEmprestimo(loan)).first;
    }
    return found->second;
}

// Returns false when the person does not exist. A lock lasts as long as the transaction, so a
// person locked once in the batch is not asked for again.
bool TRDMEmprestimo::lockPerson(qint32 person) {
    if (touched_.lockedPersons.count(person) != 0) {
        return true;
    }
    personExists_.paramByName(QStringLiteral("IDPESSOA")).value = person;
    if (lockedRows(personExists_).isEmpty()) {
        return false;
    }
    touched_.lockedPersons.insert(person);
    return true;
}

void TRDMEmprestimo::checkDates() {
    // Dates follow the loan's date where the batch wrote them; a date it did
    // not write (a row made by hand, an older database) never stops a copy
    // from coming back, nor does a loan dated after today.
    const QDate today = QDate::currentDate();
    auto check = [&](const VariantList& row, bool allWritten) {
        const QDate lent = row[4].toDate();
        const qint32 line = row[5].toInt();
        const QString where = QStringLiteral("do exemplar %1 (empréstimo %2)")
                                  .arg(copyText(row[0].toInt()), keyText(row[1].toInt()));
        const bool returnWritten = allWritten || touched_.returnWritten.count(line) != 0;
        const bool expectedWritten = allWritten || touched_.expectedWritten.count(line) != 0;
        if (returnWritten && !row[3].isBlank() && row[3].toDate() < lent && lent <= today) {
            throw Error(QStringLiteral("A data de devolução %1 é anterior à data do empréstimo")
                            .arg(where));
        }
        if (expectedWritten && !row[2].isBlank() && row[2].toDate() < lent) {
            throw Error(
                QStringLiteral("A data prevista %1 é anterior à data do empréstimo").arg(where));
        }
    };
    for (qint32 loan : touched_.redatedLoans) {
        datesOfLoan_.paramByName(QStringLiteral("IDEMPRESTIMO")).value = loan;
        eachRow(datesOfLoan_, [&](const VariantList& row) { check(row, true); });
    }
    for (const auto& [line, loan] : touched_.lines) {
        if (touched_.redatedLoans.count(loan) != 0) {
            continue; // checked with every line of its loan
        }
        datesOfLine_.paramByName(QStringLiteral("IDEMPRESTIMO_ITEM")).value = line;
        eachRow(datesOfLine_, [&](const VariantList& row) { check(row, false); });
    }
}

bool TRDMEmprestimo::lockCopy(qint32 copy) {
    lockCopy_.paramByName(QStringLiteral("IDLIVRO_ITEM")).value = copy;
    const QList<VariantList> rows = lockedRows(lockCopy_);
    if (rows.isEmpty()) {
        return false;
    }
    touched_.statusOf[copy] = rows[0][1].toString().trimmed();
    return true;
}

void TRDMEmprestimo::settleCopy(qint32 copy) {
    if (!lockCopy(copy)) {
        if (touched_.namedCopies.count(copy) != 0) {
            throw Error(QStringLiteral("O exemplar %1 não existe").arg(copyText(copy)));
        }
        return; // a copy that is gone has no status to keep
    }
    // The copy's open lines; the loan named in a refusal is the one of the
    // oldest open line this batch did not write, if any.
    int open = 0;
    qint32 holder = -1;
    bool holderOurs = true;
    openLinesOfCopy_.paramByName(QStringLiteral("IDLIVRO_ITEM")).value = copy;
    eachRow(openLinesOfCopy_, [&](const VariantList& row) {
        ++open;
        touched_.openLines[copy] = OpenLine{row[0].toInt(), row[1].toInt(), 0};
        const bool ours = touched_.lines.count(row[0].toInt()) != 0;
        if (open == 1 || (holderOurs && !ours)) {
            holder = row[1].toInt();
            holderOurs = ours;
        }
    });
    if (open > 1) {
        throw Error(
            QStringLiteral(
                "O exemplar %1 já está emprestado (empréstimo %2) e ainda não foi devolvido")
                .arg(copyText(copy), keyText(holder)));
    }
    // Lost, withdrawn or in repair: lent to nobody, and kept so whatever
    // else the batch did to its lines.
    const QString status = touched_.statusOf[copy];
    if (schema::foraDeCirculacao(status)) {
        if (open > 0) {
            throw Error(QStringLiteral("O exemplar %1 está %2 e não pode ser emprestado; "
                                       "traga-o de volta à estante no cadastro de livros antes")
                            .arg(copyText(copy), schema::nomeDoEstado(status)));
        }
        touched_.outOfCirculation.insert(copy);
        touched_.openLines.erase(copy);
        return;
    }
    touched_.statuses[copy] = open > 0 ? 'E' : 'D';
}

void TRDMEmprestimo::writeStatus(qint32 copy, char status) {
    sqlAtualizaLivros.close();
    sqlAtualizaLivros.paramByName(QStringLiteral("STATUS")).value = QString(QLatin1Char(status));
    sqlAtualizaLivros.paramByName(QStringLiteral("IDLIVRO_ITEM")).value = copy;
    // A copy that matched no row changes nothing: the count is not asked.
    sqlAtualizaLivros.runSql();
}

Variant TRDMEmprestimo::dspEmprestimoPesquisaDataRequest(DataSetProvider*, const Variant& Input) {
    schema::SearchRequest request = schema::readSearchRequest(Input);
    if (request.listedAfter) {
        setListing(sqlEmprestimoPesquisa, LoanListing, *request.listedAfter);
        return {};
    }
    switch (request.option) {
    case 0:
        setKeySearch(sqlEmprestimoPesquisa, LoanByKey, QStringLiteral("IDEMPRESTIMO"),
                     request.text);
        break;
    case 1:
        setKeySearch(sqlEmprestimoPesquisa, LoansOfPerson, QStringLiteral("IDPESSOA"),
                     request.text);
        break;
    case 2:
        sqlEmprestimoPesquisa.setCommandText(LoansByName + quotedLiteral(request.text) +
                                             QStringLiteral(" || ") + QStringLiteral("'%'"));
        break;
    default:
        // Any other option leaves the statement in force.
        break;
    }
    return {};
}

Variant TRDMEmprestimo::dspBuscaLivroDataRequest(DataSetProvider*, const Variant& Input) {
    setKeySearch(sqlBuscaLivro, AvailableCopies, QStringLiteral("IDLIVRO"),
                 schema::readCopyLookupRequest(Input));
    return {};
}

// --- The desk's providers --------------------------------------------------

namespace {

// An open line (no return date) with its loan, borrower and copy's title.
const QString OpenLinesFrom =
    QStringLiteral("FROM EMPRESTIMO_ITEM "
                   "JOIN EMPRESTIMO ON EMPRESTIMO_ITEM.IDEMPRESTIMO = EMPRESTIMO.IDEMPRESTIMO "
                   "LEFT JOIN PESSOA ON EMPRESTIMO.IDPESSOA = PESSOA.IDPESSOA "
                   "LEFT JOIN LIVRO_ITEM ON EMPRESTIMO_ITEM.IDLIVRO_ITEM = LIVRO_ITEM.IDLIVRO_ITEM "
                   "LEFT JOIN LIVRO ON LIVRO_ITEM.IDLIVRO = LIVRO.IDLIVRO "
                   "WHERE EMPRESTIMO_ITEM.DATA_DEVOLUCAO IS NULL ");

// Days past the expected date on the day :DIA, 0 when not late.
const QString DaysLate = QStringLiteral(
    "CAST(CASE WHEN EMPRESTIMO_ITEM.DATA_PREVISTA < CAST(:DIA AS DATE) "
    "THEN DATEDIFF(DAY FROM EMPRESTIMO_ITEM.DATA_PREVISTA TO CAST(:DIA AS DATE)) ELSE 0 END "
    "AS INTEGER) AS DIAS_ATRASO ");

const QString OpenLineOfCopyShown =
    QStringLiteral("SELECT EMPRESTIMO_ITEM.IDEMPRESTIMO_ITEM, EMPRESTIMO_ITEM.IDEMPRESTIMO, "
                   "EMPRESTIMO_ITEM.IDLIVRO_ITEM, LIVRO.LIVRO, EMPRESTIMO.IDPESSOA, PESSOA.PESSOA, "
                   "EMPRESTIMO.DATA_EMPRESTIMO, EMPRESTIMO_ITEM.DATA_PREVISTA ") +
    OpenLinesFrom +
    QStringLiteral("AND EMPRESTIMO_ITEM.IDLIVRO_ITEM = :IDLIVRO_ITEM "
                   // The copy's open lines through their index, then sorted:
                   // left to the optimizer, a new database scans every loan
                   // and a larger one walks every line in key order.
                   "PLAN JOIN (JOIN (JOIN (SORT (JOIN (EMPRESTIMO_ITEM INDEX "
                   "(IX_EMPRESTIMO_ITEM_COPIA), EMPRESTIMO INDEX (PK_EMPRESTIMO))), PESSOA INDEX "
                   "(PK_PESSOA)), LIVRO_ITEM INDEX (PK_LIVRO_ITEM)), LIVRO INDEX (PK_LIVRO)) "
                   "ORDER BY EMPRESTIMO_ITEM.IDEMPRESTIMO_ITEM");

// A line without an expected date is never in this list, because its comparison with :DIA is not
// true.
const QString OverdueLines =
    QStringLiteral("SELECT EMPRESTIMO.IDEMPRESTIMO, PESSOA.PESSOA, PESSOA.TELEFONE, LIVRO.LIVRO, "
                   "EMPRESTIMO_ITEM.IDLIVRO_ITEM, EMPRESTIMO.DATA_EMPRESTIMO, "
                   "EMPRESTIMO_ITEM.DATA_PREVISTA, ") +
    DaysLate + OpenLinesFrom +
    QStringLiteral("AND EMPRESTIMO_ITEM.DATA_PREVISTA < CAST(:DIA AS DATE) "
                   "ORDER BY EMPRESTIMO_ITEM.DATA_PREVISTA, PESSOA.PESSOA, "
                   "EMPRESTIMO_ITEM.IDLIVRO_ITEM");

const QString OpenLinesOfPerson =
    QStringLiteral("SELECT EMPRESTIMO_ITEM.IDLIVRO_ITEM, LIVRO.LIVRO, EMPRESTIMO.IDEMPRESTIMO, "
                   "EMPRESTIMO.DATA_EMPRESTIMO, EMPRESTIMO_ITEM.DATA_PREVISTA, ") +
    DaysLate + OpenLinesFrom +
    QStringLiteral(
        "AND EMPRESTIMO.IDPESSOA = :IDPESSOA "
        // From the person's loans to their open lines, as the
        // rules' count reads them.
        "PLAN JOIN (JOIN (JOIN (SORT (JOIN (EMPRESTIMO INDEX (IX_EMPRESTIMO_IDPESSOA), "
        "EMPRESTIMO_ITEM INDEX (IX_EMPRESTIMO_ITEM_ABERTO))), PESSOA INDEX (PK_PESSOA)), "
        "LIVRO_ITEM INDEX (PK_LIVRO_ITEM)), LIVRO INDEX (PK_LIVRO)) "
        "ORDER BY EMPRESTIMO_ITEM.DATA_PREVISTA, EMPRESTIMO_ITEM.IDLIVRO_ITEM");

const QString TitleOfCopy = QStringLiteral(
    "SELECT LIVRO.LIVRO FROM LIVRO_ITEM LEFT JOIN LIVRO ON LIVRO_ITEM.IDLIVRO = LIVRO.IDLIVRO "
    "WHERE LIVRO_ITEM.IDLIVRO_ITEM = :IDLIVRO_ITEM");
const QString NameOfPerson =
    QStringLiteral("SELECT PESSOA.PESSOA FROM PESSOA WHERE PESSOA.IDPESSOA = :IDPESSOA");

// The copies to label; a copy with no entry date came in long ago. A copy
// lost or withdrawn gets none.
const QString CopiesToLabel =
    QStringLiteral("SELECT FIRST %1 LIVRO_ITEM.IDLIVRO_ITEM, LIVRO.LIVRO, LIVRO.AUTOR, "
                   "LIVRO.CLASSIFICACAO FROM LIVRO_ITEM "
                   "LEFT JOIN LIVRO ON LIVRO_ITEM.IDLIVRO = LIVRO.IDLIVRO "
                   "WHERE LIVRO_ITEM.IDLIVRO_ITEM BETWEEN :DE AND :ATE "
                   "AND LIVRO_ITEM.STATUS NOT IN ('P', 'B') "
                   "AND COALESCE(LIVRO_ITEM.DATA_ENTRADA, CAST('1900-01-01' AS DATE)) >= "
                   "CAST(:DIA AS DATE) ORDER BY LIVRO_ITEM.IDLIVRO_ITEM")
        .arg(schema::LabelsMost + 1);

void setDay(db::SqlDataset& dataset, const QDate& day) {
    data::Param& param = dataset.paramByName(QStringLiteral("DIA"));
    param.type = data::FieldType::Date;
    param.value = Variant(day);
}

void setKey(db::SqlDataset& dataset, const QString& name, qint32 key) {
    data::Param& param = dataset.paramByName(name);
    param.type = data::FieldType::Integer;
    param.value = Variant(key);
}

} // namespace

db::Connection* TRDMEmprestimo::conexao() const {
    return &servidor_.sqlConexao;
}

void TRDMEmprestimo::createDeskProviders() {
    sqlDevolucao.setCommandText(OpenLineOfCopyShown);
    sqlDevolucao.setDeclaredFields(schema::devolucaoLayout());
    sqlAtrasos.setCommandText(OverdueLines);
    sqlAtrasos.setDeclaredFields(schema::atrasosLayout());
    sqlPendentes.setCommandText(OpenLinesOfPerson);
    sqlPendentes.setDeclaredFields(schema::pendentesLayout());
    using namespace std::placeholders;
    dspDevolucao.setOnDataRequest(
        std::bind(&TRDMEmprestimo::dspDevolucaoDataRequest, this, _1, _2));
    dspAtrasos.setOnDataRequest(std::bind(&TRDMEmprestimo::dspAtrasosDataRequest, this, _1, _2));
    dspPendentes.setOnDataRequest(
        std::bind(&TRDMEmprestimo::dspPendentesDataRequest, this, _1, _2));
    // The statement asks for up to LabelsMost + 1 rows, so a result of that size shows that the
    // chosen range holds more copies than LabelsMost.
    sqlEtiquetas.setCommandText(CopiesToLabel);
    sqlEtiquetas.setDeclaredFields(schema::etiquetasLayout());
    dspEtiquetas.setOnDataRequest(
        std::bind(&TRDMEmprestimo::dspEtiquetasDataRequest, this, _1, _2));
    for (DataSetProvider* desk : {&dspDevolucao, &dspAtrasos, &dspPendentes, &dspEtiquetas}) {
        // The packets carry the display formats of the keys.
        desk->setOptions(provider::poIncFieldProps);
        registerProvider(desk);
    }
}

// Gives the first column of the first row, or null when no row matches. One dataset serves all
// lookups, so the statement is set anew on each call, before its parameter.
Variant TRDMEmprestimo::lookUp(const QString& sql, const QString& param, qint32 key) {
    deskLookup_.setCommandText(sql);
    setKey(deskLookup_, param, key);
    // Closed also when the fetch throws, so the next lookup starts afresh.
    Variant found = Variant::null();
    bool first = true;
    eachRow(deskLookup_, [&](const VariantList& row) {
        if (first) {
            found = row.value(0);
            first = false;
        }
    });
    return found;
}

Variant TRDMEmprestimo::dspDevolucaoDataRequest(DataSetProvider*, const Variant& Input) {
    const qint32 copy = schema::readKeyRequest(Input);
    setKey(sqlDevolucao, QStringLiteral("IDLIVRO_ITEM"), copy);
    // The title is looked up apart from the open line, so it is also there for a copy that is not
    // on loan, for which the main query brings no row.
    return lookUp(TitleOfCopy, QStringLiteral("IDLIVRO_ITEM"), copy);
}

Variant TRDMEmprestimo::dspAtrasosDataRequest(DataSetProvider*, const Variant& Input) {
    const QDate day = schema::readOverdueRequest(Input);
    // Without a valid day in the request the list is made for today by the server's clock, not the
    // desk's.
    setDay(sqlAtrasos, day.isValid() ? day : QDate::currentDate());
    return {};
}

Variant TRDMEmprestimo::dspPendentesDataRequest(DataSetProvider*, const Variant& Input) {
    const qint32 person = schema::readKeyRequest(Input);
    setKey(sqlPendentes, QStringLiteral("IDPESSOA"), person);
    setDay(sqlPendentes, QDate::currentDate());
    return lookUp(NameOfPerson, QStringLiteral("IDPESSOA"), person);
}

Variant TRDMEmprestimo::dspEtiquetasDataRequest(DataSetProvider*, const Variant& Input) {
    const schema::LabelRequest request = schema::readLabelRequest(Input);
    setKey(sqlEtiquetas, QStringLiteral("DE"), request.first);
    setKey(sqlEtiquetas, QStringLiteral("ATE"), request.last);
    // The fallback equals the date the statement gives a copy with no entry date, so without a
    // start day such copies are included, while a start of 1 May 2024 leaves them out.
    setDay(sqlEtiquetas, request.since.isValid() ? request.since : QDate(1900, 1, 1));
    return {};
}

} // namespace folio::server

// --- The circulation rules ---------------------------------------------------

namespace folio::server {

void TRDMEmprestimo::checkRules() {
    if (touched_.gainingLoans.empty() && touched_.renewals.empty()) {
        return; // no borrower gets a copy or a renewal: no rule applies
    }
    struct Concern {
        std::set<qint32> gainingLoans;
        std::set<qint32> renewedLoans;
        QList<Atraso> renewedLate; // renewed lines that were overdue before
    };
    const QDate today = QDate::currentDate();
    std::map<qint32, Concern> persons; // in key order: two batches lock them alike
    for (qint32 loan : touched_.gainingLoans) {
        persons[personOfLoan(loan)].gainingLoans.insert(loan);
    }
    for (const auto& [line, renewal] : touched_.renewals) {
        Concern& concern = persons[personOfLoan(renewal.loan)];
        concern.renewedLoans.insert(renewal.loan);
        if (renewal.expected < today) {
            concern.renewedLate.append(
                {line, renewal.copy, renewal.expected, int(renewal.expected.daysTo(today))});
        }
    }
    const Regras& rules = regras();
    for (const auto& [who, concern] : persons) {
        if (who < 0) {
            continue; // a loan that is gone: checkPersons has refused it
        }
        lockPerson(who);
        if (!concern.gainingLoans.empty() && rules.maxExemplares > 0) {
            const int open = regrasCirculacao_.exemplaresEmAberto(who);
            if (open > rules.maxExemplares) {
                throw Error(QStringLiteral("A pessoa %1 ficaria com %2 exemplares emprestados; o "
                                           "limite é %3")
                                .arg(keyText(who))
                                .arg(open)
                                .arg(rules.maxExemplares));
            }
        }
        checkCard(who, concern.gainingLoans, concern.renewedLoans, rules);
        if (!rules.bloquearAtraso) {
            continue;
        }
        // Overdue as the borrower stood before this batch: lines it added or
        // reopened (a return undone) do not count, a renewed line counts by its date before the
        // renewal.
        QList<Atraso> late;
        for (const Atraso& atraso : regrasCirculacao_.atrasos(who, today)) {
            if (touched_.insertedLines.count(atraso.line) == 0 &&
                touched_.reopenedLines.count(atraso.line) == 0 &&
                touched_.renewals.count(atraso.line) == 0) {
                late.append(atraso);
            }
        }
        late.append(concern.renewedLate);
        if (late.isEmpty()) {
            continue;
        }
        std::sort(late.begin(), late.end(),
                  [](const Atraso& a, const Atraso& b) { return a.days > b.days; });
        const QString what = RegrasCirculacao::describe(late);
        // Where desks log in (a role was given), the library may keep this to ADMIN.
        if (!touched_.liberar.isEmpty() && rules.liberarSoAdmin && !servidor_.papel().isEmpty() &&
            servidor_.papel() != QLatin1String("ADMIN")) {
            throw Error(QStringLiteral("A pessoa %1 tem exemplares em atraso: %2; pela regra da "
                                       "biblioteca, só um usuário ADMIN pode emprestar ou renovar "
                                       "mesmo assim")
                            .arg(keyText(who), what));
        }
        if (!touched_.liberar.isEmpty()) {
            std::set<qint32> loans = concern.gainingLoans;
            loans.insert(concern.renewedLoans.begin(), concern.renewedLoans.end());
            for (qint32 loan : loans) {
                regrasCirculacao_.registrarLiberacao(loan, who, touched_.liberar, what);
            }
            continue;
        }
        data::setOption(touched_.provider->ownerData(), QString::fromLatin1(schema::optionAtraso),
                        Variant(what));
        throw Error(
            QStringLiteral("A pessoa %1 tem exemplares em atraso: %2; %3")
                .arg(keyText(who), what,
                     concern.gainingLoans.empty()
                         ? QStringLiteral("não pode renovar enquanto não os devolver")
                         : QStringLiteral("não pode levar outros enquanto não os devolver")));
    }
}

void TRDMEmprestimo::checkCard(qint32 who, const std::set<qint32>& gaining,
                               const std::set<qint32>& renewed, const Regras& rules) {
    const QDate until = regrasCirculacao_.validadeCartao(who);
    const QDate today = QDate::currentDate();
    if (!until.isValid() || until >= today) {
        return;
    }
    const QString what =
        QStringLiteral("cartão vencido em %1").arg(until.toString(QStringLiteral("dd/MM/yyyy")));
    const QString host = touched_.liberarCartao;
    // The same rule as for the overdue block says who may go past it.
    if (!host.isEmpty() && rules.liberarSoAdmin && !servidor_.papel().isEmpty() &&
        servidor_.papel() != QLatin1String("ADMIN")) {
        throw Error(QStringLiteral("O cartão da pessoa %1 venceu em %2; pela regra da biblioteca, "
                                   "só um usuário ADMIN pode emprestar ou renovar mesmo assim")
                        .arg(keyText(who), until.toString(QStringLiteral("dd/MM/yyyy"))));
    }
    if (!host.isEmpty()) {
        std::set<qint32> loans = gaining;
        loans.insert(renewed.begin(), renewed.end());
        for (qint32 loan : loans) {
            regrasCirculacao_.registrarLiberacao(loan, who, host, what,
                                                 RegrasCirculacao::Bloqueio::Cartao);
        }
        return;
    }
    data::setOption(touched_.provider->ownerData(), QString::fromLatin1(schema::optionCartao),
                    Variant(what));
    throw Error(QStringLiteral("O cartão da pessoa %1 venceu em %2; %3 enquanto não o renovar")
                    .arg(keyText(who), until.toString(QStringLiteral("dd/MM/yyyy")),
                         gaining.empty() ? QStringLiteral("não pode renovar")
                                         : QStringLiteral("não pode levar exemplares")));
}

void TRDMEmprestimo::dspRenovacaoBeforeUpdateRecord(DataSetProvider*, db::SqlDataset*,
                                                    DeltaDataSet& DeltaDS, UpdateKind UpdateKind,
                                                    bool&) {
    provider::DeltaField copy = DeltaDS.fieldByName(QStringLiteral("IDLIVRO_ITEM"));
    const QString which = copyText(copy.oldValue().toInt());
    if (UpdateKind != UpdateKind::Modify) {
        throw Error(QStringLiteral("Aqui só se renovam empréstimos (exemplar %1)").arg(which));
    }
    for (const char* fixed :
         {"IDEMPRESTIMO_ITEM", "IDEMPRESTIMO", "IDLIVRO_ITEM", "DATA_DEVOLUCAO", "DATA_PREVISTA"}) {
        if (!DeltaDS.fieldByName(QLatin1String(fixed)).newValue().isEmpty()) {
            throw Error(
                QStringLiteral("Uma renovação só muda a data prevista (exemplar %1)").arg(which));
        }
    }
    provider::DeltaField count = DeltaDS.fieldByName(QStringLiteral("RENOVACOES"));
    if (count.newValue().isEmpty() || count.newValue().toInt() <= count.oldValue().toInt()) {
        return; // nothing renewed
    }
    if (!DeltaDS.fieldByName(QStringLiteral("DATA_DEVOLUCAO")).oldValue().isBlank()) {
        throw Error(
            QStringLiteral("O exemplar %1 já foi devolvido; não há o que renovar").arg(which));
    }
    const Regras& rules = regras();
    const int done = count.oldValue().toInt();
    if (done >= rules.maxRenovacoes) {
        throw Error(QStringLiteral("O exemplar %1 já foi renovado %2 vez(es); o limite é %3")
                        .arg(which)
                        .arg(done)
                        .arg(rules.maxRenovacoes));
    }
    provider::DeltaField expected = DeltaDS.fieldByName(QStringLiteral("DATA_PREVISTA"));
    const QDate before = expected.oldValue().toDate();
    // The period runs from the due date, or from today when it is past: a
    // renewal always gives the borrower the library's renewal period.
    const QDate renewed = std::max(before, QDate::currentDate()).addDays(rules.diasRenovacao);
    if (renewed <= before) {
        throw Error(QStringLiteral("O exemplar %1 não foi renovado: a data prevista (%2) não "
                                   "mudaria, pois o prazo de renovação da biblioteca é de %3 "
                                   "dia(s)")
                        .arg(which, before.toString(QStringLiteral("dd/MM/yyyy")))
                        .arg(rules.diasRenovacao));
    }
    expected.setNewValue(Variant(renewed));
    count.setNewValue(Variant(done + 1));

    const qint32 line = DeltaDS.fieldByName(QStringLiteral("IDEMPRESTIMO_ITEM")).oldValue().toInt();
    const qint32 loan = DeltaDS.fieldByName(QStringLiteral("IDEMPRESTIMO")).oldValue().toInt();
    // The renewal's row of the audit trail is written by the line's update
    // trigger (EMPRESTIMO_ITEM_AUDITA_UPD), in the batch's transaction: one
    // row, with the count, the library's limit and both dates.
    touched_.lines[line] = loan;
    touched_.copies.insert(copy.oldValue().toInt());
    touched_.renewals[line] = {loan, copy.oldValue().toInt(), before};
}

} // namespace folio::server
