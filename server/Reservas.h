#pragma once

#include "platform/db/SqlDataset.h"
#include "platform/provider/DataSetProvider.h"
#include "schema/ContratoReservas.h"
#include "server/RegrasCirculacao.h"

#include <QDate>
#include <QList>

#include <map>
#include <set>

namespace folio::server {

class Servidor;

// One active hold (waiting or set aside) of a title, as read under its lock.
struct Reserva {
    qint32 key = 0;
    qint32 person = 0;
    qint32 order = 0;
    QChar state;          // 'A' waiting, 'S' set aside
    QDate suspendedUntil; // skipped up to and including this day
    qint32 copy = 0;      // set aside, 0 when none
    QDate pickUpUntil;
};

// The open line of a copy, with its loan and borrower.
struct OpenLine {
    qint32 line = 0; // 0: none
    qint32 loan = 0;
    qint32 person = 0;
};

// What a loan or renewal batch left for the holds to decide: the copies whose
// status it decided again (each locked by the batch), their open lines, the
// statuses it decided, the lines that lend a copy in it, the renewals, and
// the desk's override of a hold.
struct LoteReservas {
    std::set<qint32> copies;
    // The open line of each of those copies, as the batch read it under the
    // copy's lock (a copy without one is not listed); the borrower is given
    // for the lines that lend.
    std::map<qint32, OpenLine> openLines;
    // The status the batch decided for each copy from its open lines.
    // aposLote changes those it sets aside or puts back on the shelf and
    // adds the copies it frees; the batch then writes each one once.
    std::map<qint32, char> statuses;
    std::set<qint32> lentLines;
    struct Renovacao {
        qint32 copy = 0;
        qint32 person = 0; // the borrower renewing
    };
    QList<Renovacao> renewals;
    QString liberar; // LIBERAR_RESERVA: the desk's host name, empty when not asked
    Variant* ownerData = nullptr;
};

// The holds: a borrower waits for a title, first come first served, and a
// copy that comes back (a return, a cancelled, suspended or expired hold) is
// set aside for the first waiting hold that is not suspended, with the status
// "R"; the hold is met when that borrower borrows a copy of the title, and a
// copy set aside is lent to nobody else unless the desk overrides it
// (recorded in LIBERACAO_RESERVA). A title with a waiting hold refuses
// renewals of its copies the same way.
//
// Everything runs inside the transaction of the batch or of the request, with
// the rows locked, so that two servers never set one copy aside twice or meet
// one hold twice: the copies first, in key order, then each hold as it is
// about to change, read again once locked (a hold another desk changed
// meanwhile is seen as it stored it). The database's unique indexes back
// both rules. Every change of a hold is written to the audit trail by
// RESERVA's triggers.
//
// Used by one loan module, on its link's thread.
class Reservas {
public:
    Reservas(db::Connection* connection, Servidor& servidor);
    // On servidor's connection.
    explicit Reservas(Servidor& servidor);

    // Before a batch locks the copies it touched: the copies set aside for
    // the holds of their titles, which it locks with them, in key order, so
    // that an expired hold can pass its copy on.
    std::set<qint32> copiasSeparadasDosTitulos(const std::set<qint32>& copies);
    // Once the batch wrote every touched copy's status from its open lines:
    // expires the holds of the titles touched that were not picked up in
    // time, meets the holds of the borrowers lent a copy of their title,
    // refuses (unless overridden) a copy set aside for another borrower and
    // a renewal a waiting hold wants, and sets aside each copy that came
    // back. Throws folio::Error, naming title, copy and borrower, to refuse;
    // sets the option SEPARADOS of the batch's OwnerData when it set copies
    // aside, RESERVA when it refuses for a hold.
    void aposLote(LoteReservas& lote);

    // Once a book batch stored new copies (each locked here, in key order):
    // each one of a title with a waiting hold is set aside for it, and
    // SEPARADOS of ownerData lists them.
    void novosExemplares(const std::set<qint32>& copies, Variant* ownerData);

    // A hold request (schema::PedidoReserva), in a transaction of its own.
    schema::RespostaReserva executar(const schema::PedidoReserva& pedido);

    // dspReservas: lists holds as the last list request asked; dspReservaAcao:
    // hold requests.
    db::SqlDataset sqlReservas;
    provider::DataSetProvider dspReservas;
    db::SqlDataset sqlReservaAcao;
    provider::DataSetProvider dspReservaAcao;

private:
    // The title's active holds in queue order, as read now, unlocked: all of
    // them (whole), or those set aside and the first few waiting, partial_
    // saying whether more may wait behind them.
    QList<Reserva> readHolds(qint32 title, bool whole);
    // Locks hold's row and reads it again; false when it is no longer
    // active (or gone).
    bool lockHold(Reserva& hold);
    bool lockCopy(qint32 copy);
    // The copy's title, -1 when there is no such copy; kept for the batch.
    qint32 titleOf(qint32 copy);
    OpenLine openLineOf(qint32 copy);
    // Writes the copy's status, or, inside aposLote, leaves it to the batch.
    void setStatus(qint32 copy, const char* status);
    // Sets copy aside for the first waiting hold of holds that is not
    // suspended today, or puts it back on the shelf.
    void passOn(qint32 copy, qint32 title, QList<Reserva>& holds,
                QList<schema::Separado>& separados);
    // The same over holds only; false when it put the copy on the shelf.
    bool passOnTo(qint32 copy, qint32 title, QList<Reserva>& holds,
                  QList<schema::Separado>& separados);
    // Sets copy aside for hold if it still waits, unsuspended; false when it
    // does not, or (changedElsewhere given) when another transaction changed
    // it meanwhile, which then says so.
    bool setAside(Reserva& hold, qint32 copy, bool* changedElsewhere);
    void end(Reserva& hold, const char* state);
    void meet(Reserva& hold, qint32 loan, qint32 copy);
    void backToWaiting(Reserva& hold, const QDate& suspendedUntil);
    void recordOverride(qint32 hold, qint32 title, qint32 person, qint32 loan, const QString& host,
                        const QString& why);
    QString personName(qint32 person, QString* phone = nullptr);
    QString titleName(qint32 title);
    // What the desk is told of hold, just set aside: its reader, telephone
    // and title, and the day to pick it up by (kept in hold too).
    schema::Separado separado(Reserva& hold, qint32 title);

    schema::RespostaReserva colocar(const schema::PedidoReserva& pedido);
    schema::RespostaReserva mudar(const schema::PedidoReserva& pedido);
    schema::RespostaReserva expirar();
    // The hold of key as stored (any state); state is a blank QChar when none.
    Reserva stored(qint32 key, qint32* title);

    Variant dspReservasDataRequest(const Variant& input);

    db::Connection* connection_;
    Servidor& servidor_;
    RegrasCirculacao regras_;
    std::map<qint32, qint32> titleOf_; // of the batch being checked
    std::set<qint32> locked_;          // copies the batch locked
    QDate today_;
    bool partial_ = false;
    std::map<qint32, QString> titleNames_;            // of the batch or request, once read
    std::map<qint32, char>* batchStatuses_ = nullptr; // inside aposLote

    db::SqlDataset titleOfCopy_;
    db::SqlDataset titleAndAside_;
    db::SqlDataset activeHolds_;
    db::SqlDataset lockHold_;
    db::SqlDataset asideAndFirstWaiting_;
    db::SqlDataset asideFor_;
    db::SqlDataset lockCopy_;
    db::SqlDataset openLine_;
    db::SqlDataset status_;
    db::SqlDataset setAside_;
    db::SqlDataset end_;
    db::SqlDataset meet_;
    db::SqlDataset backToWaiting_;
    db::SqlDataset suspend_;
    db::SqlDataset reorder_;
    db::SqlDataset insert_;
    db::SqlDataset override_;
    db::SqlDataset person_;
    db::SqlDataset title_;
    db::SqlDataset copiesOfTitle_;
    db::SqlDataset heldBy_;
    db::SqlDataset storedHold_;
    db::SqlDataset expired_;
};

} // namespace folio::server
