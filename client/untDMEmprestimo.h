#pragma once

#include "platform/clientdataset/ClientDataSet.h"
#include "platform/provider/AppServer.h"
#include "platform/socket/SharedConnection.h"
#include "schema/ContratoReservas.h"
#include "schema/Regras.h"

#include <functional>

namespace folio::client {

class TDMPrincipal;

// The library's circulation rules as the desk last read them (dspParametros),
// with the server's defaults where there is no row.
using RegrasDaBiblioteca = schema::RegrasDeCirculacao;

// The client's loan data module: loans with their lines, the loan search
// result and the available copies of one book. Every dataset starts closed.
//
// The datasets reach RDMEmprestimo through SharedEmprestimo, the child
// connection "RDMEmprestimo" of principal's socket connection. Tests and
// tools may hand the module another connection instead, which must outlive
// it. principal (whose Incrementar numbers the new lines) must outlive it.
class TDMEmprestimo {
public:
    explicit TDMEmprestimo(TDMPrincipal& principal,
                           provider::AppServerConnection* connection = nullptr);
    ~TDMEmprestimo();
    TDMEmprestimo(const TDMEmprestimo&) = delete;
    TDMEmprestimo& operator=(const TDMEmprestimo&) = delete;

    // A new loan is dated today.
    void cdsEmprestimoAfterInsert(clientdataset::ClientDataSet& dataSet);
    // A new line: next temporary key (through the main module's Incrementar),
    // expected back today, or the loan date plus the library's loan period
    // when one is set (DIAS_EMPRESTIMO, read from the server each time).
    void cdsEmprestimo_ItemAfterInsert(clientdataset::ClientDataSet& dataSet);

    socket::SharedConnection SharedEmprestimo;

    clientdataset::ClientDataSet cdsEmprestimo;
    clientdataset::Field* cdsEmprestimoIDEMPRESTIMO;
    clientdataset::Field* cdsEmprestimoIDPESSOA;
    clientdataset::Field* cdsEmprestimoDATA_EMPRESTIMO;
    clientdataset::Field* cdsEmprestimoPESSOA;
    clientdataset::Field* cdsEmprestimosqlEmprestimo_Item;

    // The lines of the current loan.
    clientdataset::ClientDataSet cdsEmprestimo_Item;
    clientdataset::Field* cdsEmprestimo_ItemIDEMPRESTIMO_ITEM;
    clientdataset::Field* cdsEmprestimo_ItemIDLIVRO_ITEM;
    clientdataset::Field* cdsEmprestimo_ItemDATA_PREVISTA;
    clientdataset::Field* cdsEmprestimo_ItemDATA_DEVOLUCAO;
    clientdataset::Field* cdsEmprestimo_ItemLIVRO;
    clientdataset::Field* cdsEmprestimo_ItemIDEMPRESTIMO;
    clientdataset::Field* cdsEmprestimo_ItemIncremento;

    // Search result and copy lookup: their fields come with each packet.
    clientdataset::ClientDataSet cdsEmprestimoPesquisa;
    clientdataset::ClientDataSet cdsBuscaLivros;

    // The desk's lists: the open line of one copy (dspDevolucao), the
    // overdue lines (dspAtrasos) and the open lines of one borrower
    // (dspPendentes). Their fields come with each packet.
    clientdataset::ClientDataSet cdsDevolucao;
    clientdataset::ClientDataSet cdsAtrasos;
    clientdataset::ClientDataSet cdsPendentes;
    // The loan form's scanned copy (dspDevolucao: its open line, if any) and
    // the copies to print labels for (dspEtiquetas).
    clientdataset::ClientDataSet cdsExemplar;
    clientdataset::ClientDataSet cdsEtiquetas;
    // The audit trail of a day (dspAuditoria), for the form "Auditoria".
    clientdataset::ClientDataSet cdsAuditoria;
    // The library's figures (dspEstatisticas), for the form "Estatísticas".
    clientdataset::ClientDataSet cdsEstatisticas{QStringLiteral("cdsEstatisticas")};

    // Records day as the return date of line lineKey of loan loanKey and
    // saves it through dspEmprestimo in a batch of its own, so that the
    // server marks the copy available and its refusals apply. Uses a loan
    // dataset of its own: the loan form's record, and whatever it holds
    // unsaved, is not touched. Answers nothing when the return was stored,
    // and the server's reasons (at least one) when it was not. Throws when
    // the line is not in the loan or already came back.
    QStringList DevolverItem(qint32 loanKey, qint32 lineKey, const QDate& day);
    // Undoes the return of line lineKey of loan loanKey recorded on returned
    // (its return date cleared, so that the copy is out again), as
    // DevolverItem saves it. Throws when the line's return date is no
    // longer returned.
    QStringList DesfazerDevolucao(qint32 loanKey, qint32 lineKey, const QDate& returned);

    // The rules (dspParametros), kept in cdsParametros: one row, its fields
    // from the packet. The rules' form edits and saves that row.
    clientdataset::ClientDataSet cdsParametros;
    RegrasDaBiblioteca LerRegras();

    // Renews the open lines of person that lend the copies copyKeys (a copy
    // has one open line at most) through dspRenovacao in one batch: the
    // server sets their new expected dates. Answers nothing when every one
    // was renewed, else the reasons, and none was.
    // A renewal refused because a waiting hold wants the copy asks
    // passarReserva with the reason; on true it goes again past the hold.
    QStringList RenovarItens(qint32 person, const QList<qint32>& copyKeys,
                             const std::function<bool(const QString&)>& passarReserva = {});

    // Saves the loan (cdsEmprestimo's change log). When the server refuses
    // it because the borrower has overdue copies, lendAnyway is asked with
    // the copies and how late they are; on true the same save goes again,
    // marked to lend past the block (LIBERAR, this desk's host name).
    // Answers the number of records that failed, as applyUpdates does.
    // Likewise, a save refused for a copy set aside for another reader asks
    // passarReserva with the reason, and on true goes again marked to lend
    // past the hold (LIBERAR_RESERVA).
    int SalvarEmprestimo(const std::function<bool(const QString& atrasos)>& lendAnyway,
                         const std::function<bool(const QString& reserva)>& passarReserva = {});

    // The holds (dspReservas: lists; dspReservaAcao: changes, see
    // client/DeskReservas.h).
    clientdataset::ClientDataSet cdsReservas;
    clientdataset::ClientDataSet cdsReservaAcao;
    // The notices to readers (dspAvisoAcao): data requests only.
    clientdataset::ClientDataSet cdsAvisoAcao;
    // The copies the last save of a loan, return or renewal set aside for
    // holds (SEPARADOS), to be told at the counter.
    QList<schema::Separado> UltimosSeparados;

private:
    // A return recorded on day, or, with undone, that return undone.
    QStringList gravarDevolucao(qint32 loanKey, qint32 lineKey, const QDate& day,
                                const QDate& undone);
    TDMPrincipal& principal_;
    // The connection every dataset goes through: SharedEmprestimo, or the one given.
    provider::AppServerConnection* link_;
    QString liberar_; // the host name a save goes with, while it is sent
    QString atrasos_; // what the last save's refusal for overdue copies named
    // The host name a save past a hold goes with; what the last save's
    // refusal for a hold said.
    QString liberarReserva_;
    QString reserva_;
    // Reads the holds' options of a save's answer.
    void readHolds(const Variant& ownerData);
};

} // namespace folio::client
