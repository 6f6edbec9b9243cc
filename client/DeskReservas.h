#pragma once

#include "client/Receipt.h"
#include "schema/ContratoReservas.h"

#include <QList>
#include <QString>

class QWidget;

namespace folio::client {

class TDMEmprestimo;

// The holds as the desk handles them, through DMEmprestimo's cdsReservaAcao
// and cdsReservas. Used on the user-interface thread.
namespace reservas {

// Places a hold on book for person. A refusal the librarian may override (a
// copy on the shelf, overdue copies) is asked in a box "... Reservar mesmo
// assim ?"; on Yes the request goes again past it. Answers the hold's key,
// 0 when none was placed (the refusal was shown, or declined). A refusal
// that cannot be overridden is shown as an error.
qint32 colocar(QWidget* owner, TDMEmprestimo& module, qint32 book, qint32 person);

// Sends one change of a hold (cancel, move down, suspend, expire) and shows
// the copies it set aside as avisarSeparados does. Failures reach the caller.
schema::RespostaReserva mudar(QWidget* owner, TDMEmprestimo& module,
                              const schema::PedidoReserva& pedido);

// For each copy set aside: a box that names the reader and their telephone
// and the day to pick it up by, then its slip, to put with the copy.
void avisarSeparados(QWidget* owner, const QList<schema::Separado>& separados);
QString textoSeparado(const schema::Separado& separado);
Receipt ofSeparado(const schema::Separado& separado);

// "Reservas para retirar: 001 DOM CASMURRO (até 11/01/2027)": the copies set
// aside for person, empty when none.
QString paraRetirar(TDMEmprestimo& module, qint32 person);

} // namespace reservas

} // namespace folio::client

namespace folio::client {

class TfrmCadLivro;
struct DeskModules;

namespace reservas {

// The book form's "Reservar": a hold on the book shown for a reader picked
// through the person form (picker mode). Adds the button to form's top
// panel; the book must be stored (not a new one being typed).
void oferecerNoLivro(TfrmCadLivro& form, const DeskModules& modules);

} // namespace reservas

} // namespace folio::client
