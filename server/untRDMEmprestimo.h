#pragma once

#include "platform/db/SqlDataset.h"
#include "platform/provider/DataSetProvider.h"
#include "platform/provider/RemoteDataModule.h"
#include "server/AuditoriaProvider.h"
#include "server/Avisos.h"
#include "server/EstadosExemplar.h"
#include "server/EstatisticasProvider.h"
#include "server/LeitorWeb.h"
#include "server/ParametrosProvider.h"
#include "server/RegrasCirculacao.h"
#include "server/Reservas.h"
#include "server/ServerFolio_TLB.h"

#include <QList>
#include <QPair>

#include <map>
#include <optional>
#include <set>

namespace folio::server {

class LinkContext;
class Servidor;

// Creates the class factory of RDMEmprestimo in server (multiple instances,
// each used on the thread of its link); each module is made for the link
// that asks, with that link's context. The registration module's
// RDMEmprestimo property reads it.
com::ClassFactory& createRDMEmprestimoFactory(com::ComServer& server);

// The loan module: loans with their lines, the loan search and the lookup of
// the available copies of a book. Keeps each copy's status true to its loan
// lines: "E" (on loan) while one of its lines has no return date, "D"
// (available) otherwise.
//
// A batch of loans is checked as written, inside its transaction, so that the
// rules hold across every server process on the database: each copy a batch
// touched (the copies of lines inserted, changed, moved or deleted, and of
// deleted loans) is locked, is refused when two open lines hold it, and gets
// its status from its lines; a line must name an existing copy, a loan an
// existing person, and no return or expected date that the batch writes may
// come before the loan's date (a return is never refused for a date it did
// not write, nor for a loan dated after today). A refusal fails the whole batch with a message
// naming what is wrong.
//
// The library's circulation rules (PARAMETROS, read in each batch's
// transaction, so that a rule changed at one desk holds at every desk's next
// save) are checked there too, each borrower concerned locked first so that
// two batches for one borrower are checked one after the other: a batch that
// gives a borrower new open lines must leave them within MAX_EXEMPLARES; a
// borrower with an overdue line gets no new line and no renewal while
// BLOQUEAR_ATRASO is 'S', unless the save's OwnerData carries LIBERAR (the
// desk's host name), and then LIBERACAO records who lent past the block,
// for which loan. A batch refused for that block answers the option ATRASO,
// the overdue copies, in its OwnerData. dspRenovacao renews open lines
// (dspRenovacaoBeforeUpdateRecord) under the same checks.
//
// A new loan's key goes to the lines that follow it in the same batch through
// the batch (ApplyBatch::lastKey of IDEMPRESTIMO), which every batch starts
// without. Used on its link's thread only.
class TRDMEmprestimo : public provider::RemoteDataModule, public IRDMEmprestimo {
public:
    // Works on link (its Servidor's connection), which outlives it.
    explicit TRDMEmprestimo(LinkContext& link);
    ~TRDMEmprestimo() override;

    // The class's registration step: the remote data module's entries, then
    // "Sockets" and "Web" = "1" under its class key; unregistering, the
    // reverse.
    static void UpdateRegistry(bool Register, const QString& ClassID, const QString& ProgID);

    void dspEmprestimoBeforeUpdateRecord(provider::DataSetProvider* Sender,
                                         db::SqlDataset* SourceDS, provider::DeltaDataSet& DeltaDS,
                                         data::UpdateKind Kind, bool& Applied);
    Variant dspEmprestimoPesquisaDataRequest(provider::DataSetProvider* Sender,
                                             const Variant& Input);
    Variant dspBuscaLivroDataRequest(provider::DataSetProvider* Sender, const Variant& Input);

private:
    // What the records of the batch being applied touched, gathered record by
    // record and checked once the batch is written; kept with the batch
    // (ApplyBatch::keep), so that a record that fails takes its part with it.
    struct BatchTouched {
        std::set<qint32> copies;              // whose status is decided again
        std::set<qint32> namedCopies;         // that written lines name: they must exist
        std::map<qint32, qint32> lines;       // inserted or changed, with their loan
        std::set<qint32> redatedLoans;        // whose date was set: every line is checked
        QList<QPair<qint32, qint32>> persons; // loan and the person it was given
        std::set<qint32> lendingLoans;        // given a line that is open after the batch
        std::set<qint32> lentLines;           // that lend their copy in this batch
        std::set<qint32> insertedLines;
        std::set<qint32> reopenedLines;   // their return date cleared
        std::set<qint32> returnWritten;   // lines whose return date the batch wrote
        std::set<qint32> expectedWritten; // lines whose expected date the batch wrote
        std::set<qint32> gainingLoans;    // given an open line (new, reopened) or a person
        struct Renewal {
            qint32 loan = 0;
            qint32 copy = 0;
            QDate expected; // before the renewal
        };
        std::map<qint32, Renewal> renewals;            // by line
        provider::DataSetProvider* provider = nullptr; // the batch's, for its OwnerData
        QString liberar;                               // the desk that lends past a block
        std::map<qint32, qint32> personOf;             // loans whose person the batch wrote or read
        std::set<qint32> lockedPersons;       // locked for the rest of the batch's transaction
        std::map<qint32, OpenLine> openLines; // of the settled copies that have one
        std::map<qint32, char> statuses;      // of the settled copies, written at the end
        QString liberarCartao;                // the desk that lends past an expired card
        std::map<qint32, QString> statusOf;   // of the copies locked, as read
        std::set<qint32> outOfCirculation;    // lost, withdrawn or in repair: kept so
    };

    void noteLoan(provider::DeltaDataSet& delta, data::UpdateKind kind);
    void noteLine(provider::DeltaDataSet& delta, data::UpdateKind kind);
    void beginBatch(provider::DataSetProvider* provider);
    void checkBatch();
    // The limits and blocks of the rules, for every borrower the batch gave
    // open lines or renewals.
    void checkRules();
    // An expired card refuses a borrower new lines (gaining) and renewals
    // (renewed) unless the save's OwnerData carries LIBERAR_CARTAO, recorded
    // in LIBERACAO; a refusal answers the option CARTAO.
    void checkCard(qint32 who, const std::set<qint32>& gaining, const std::set<qint32>& renewed,
                   const Regras& rules);
    // The rules as this batch reads them, once.
    const Regras& regras();
    // Refuses a loan given to a person that does not exist, and locks every
    // person given a loan or an open line, each once, in key order.
    void checkPersons();
    // The person of loan, as this batch wrote or read it; -1 when there is
    // no such loan.
    qint32 personOfLoan(qint32 loan);
    // Locks the person's row once per batch; false when there is no such
    // person.
    bool lockPerson(qint32 person);
    void checkDates();
    // Locks the copy's row, so that a batch of another transaction touching
    // it waits for this one and then sees its lines; false when there is no
    // such copy.
    bool lockCopy(qint32 copy);
    // Refuses a copy held by two open lines, then decides its status from
    // them (written once the holds have had their say).
    void settleCopy(qint32 copy);
    void writeStatus(qint32 copy, char status);

    LinkContext& link_;
    Servidor& servidor_;

protected:
    // Nothing is served to a link that must log in and has not.
    void beforeCall() override;
    // The web catalogue's link reaches dspLeitor only.
    void beforeProvider(const provider::DataSetProvider& provider) const override;

private:
    BatchTouched touched_;
    std::optional<Regras> regras_; // of the batch being applied

public:
    // Components, in the order they are created.
    db::SqlDataset sqlEmprestimo;
    db::SqlDataset sqlEmprestimo_Item;
    provider::DataSetProvider dspEmprestimo;
    db::MasterLink dsrEmprestimo;
    db::SqlDataset sqlEmprestimoPesquisa;
    provider::DataSetProvider dspEmprestimoPesquisa;
    db::SqlDataset sqlBuscaLivro;
    provider::DataSetProvider dspBuscaLivro;
    db::SqlDataset sqlAtualizaLivros;

private:
    db::SqlDataset openLinesOfCopy_;
    db::SqlDataset lockCopy_;
    db::SqlDataset personExists_;
    db::SqlDataset copiesOfLoan_;
    db::SqlDataset datesOfLine_;
    db::SqlDataset datesOfLoan_;
    RegrasCirculacao regrasCirculacao_;
    // The holds, which every batch consults once its copies are settled.
    Reservas reservas_{conexao(), servidor_};
    // The notices to readers (dspAvisoAcao).
    Avisos avisos_{conexao()};

public:
    // The rules (dspParametros) and the renewals of a person's open lines
    // (dspRenovacao, parameter IDPESSOA).
    ParametrosProvider parametros{conexao()};
    db::SqlDataset sqlRenovacao{conexao(), QStringLiteral("sqlRenovacao")};
    provider::DataSetProvider dspRenovacao{QStringLiteral("dspRenovacao"), &sqlRenovacao};
    // A line whose RENOVACOES the change raises is renewed: its expected date
    // becomes the later of its due date and today, plus DIAS_RENOVACAO, and
    // its count one more than stored, with a row of FOLIO_AUDITORIA; refused
    // once the count reached MAX_RENOVACOES, when the line is no longer open,
    // and when the date would not move (DIAS_RENOVACAO 0). Only renewals are
    // taken: any other change of a line is refused.
    void dspRenovacaoBeforeUpdateRecord(provider::DataSetProvider* Sender, db::SqlDataset* SourceDS,
                                        provider::DeltaDataSet& DeltaDS,
                                        data::UpdateKind UpdateKind, bool& Applied);

    // --- The desk's providers: returning by copy key, the overdue list and
    // a borrower's open lines. Their statements are fixed; a data request
    // gives the key or the day as a bound parameter.
public:
    // The open line of one copy, with its title, borrower and dates; no row
    // when the copy is not out. Answers the copy's title (Null: no such copy).
    Variant dspDevolucaoDataRequest(provider::DataSetProvider* Sender, const Variant& Input);
    // The open lines whose expected date is before the day asked for (Empty:
    // today), most overdue first.
    Variant dspAtrasosDataRequest(provider::DataSetProvider* Sender, const Variant& Input);
    // The open lines of one person. Answers the person's name (Null: no such person).
    Variant dspPendentesDataRequest(provider::DataSetProvider* Sender, const Variant& Input);

    db::SqlDataset sqlDevolucao{conexao(), QStringLiteral("sqlDevolucao")};
    provider::DataSetProvider dspDevolucao{QStringLiteral("dspDevolucao"), &sqlDevolucao};
    db::SqlDataset sqlAtrasos{conexao(), QStringLiteral("sqlAtrasos")};
    provider::DataSetProvider dspAtrasos{QStringLiteral("dspAtrasos"), &sqlAtrasos};
    db::SqlDataset sqlPendentes{conexao(), QStringLiteral("sqlPendentes")};
    provider::DataSetProvider dspPendentes{QStringLiteral("dspPendentes"), &sqlPendentes};
    // The copies of a label request, in key order, one more than a desk
    // prints at most. Answers nothing.
    Variant dspEtiquetasDataRequest(provider::DataSetProvider* Sender, const Variant& Input);
    db::SqlDataset sqlEtiquetas{conexao(), QStringLiteral("sqlEtiquetas")};
    provider::DataSetProvider dspEtiquetas{QStringLiteral("dspEtiquetas"), &sqlEtiquetas};
    // The audit trail of a day (dspAuditoria), for ADMIN.
    AuditoriaProvider auditoria{conexao()};
    // The library's figures (dspEstatisticas), for ADMIN and BALCAO.
    EstatisticasProvider estatisticas{servidor_};
    // A copy's state out of circulation (dspEstadoExemplar) and the loan
    // history of a copy or a reader (dspHistorico).
    EstadosExemplar estados{conexao(), servidor_};
    // The web catalogue's readers (dspLeitor), for LEITOR_WEB: renewals
    // through dspRenovacao, holds through the module's Reservas.
    LeitorWeb leitorWeb{servidor_, dspRenovacao, reservas_};

private:
    // The link's connection, which every SQL dataset uses.
    db::Connection* conexao() const;
    void createDeskProviders();
    // The first column of the first row of sql with its one integer
    // parameter set to key; Null when there is no row.
    Variant lookUp(const QString& sql, const QString& param, qint32 key);

    db::SqlDataset deskLookup_{conexao(), QStringLiteral("deskLookup")};
};

} // namespace folio::server
