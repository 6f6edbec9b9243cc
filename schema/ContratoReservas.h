#pragma once

// The holds' part of the contract between the desk and RDMEmprestimo.

#include "platform/data/DataPacket.h"
#include "platform/variant/Variant.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace folio::schema {

// dspReservas delivers holds, as the last list request asked (ListaReservas):
// every active hold (waiting or set aside), the active holds of one title or
// of one borrower, or the copies set aside for one borrower, waiting for
// pickup. Rows come in queue order per title; POSICAO is the place among the
// title's active holds (1 the first); DIAS_RESTANTES the days left to pick up
// a copy set aside (0 on its last day). The data request answers nothing.
inline constexpr const char* dspReservas = "dspReservas";
data::FieldDefs reservasLayout();

enum class ListaReservas { Ativas = 0, DoLivro = 1, DaPessoa = 2, ParaRetirar = 3 };
struct PedidoLista {
    ListaReservas lista = ListaReservas::Ativas;
    qint32 chave = 0; // the title or the borrower
};
Variant makeListaReservas(const PedidoLista& pedido);
// Throws folio::Error when data is not a list request.
PedidoLista readListaReservas(const Variant& data);

// dspReservaAcao takes one change of the holds per data request, in a
// transaction of its own, and answers a RespostaReserva.
inline constexpr const char* dspReservaAcao = "dspReservaAcao";

enum class AcaoReserva {
    Colocar = 0,   // livro, pessoa: a new hold at the end of the title's queue
    Cancelar = 1,  // reserva
    Descer = 2,    // reserva: one place down its queue
    Suspender = 3, // reserva, ate (an invalid date lifts the suspension)
    Expirar = 4,   // every hold set aside past its pickup day
};
struct PedidoReserva {
    AcaoReserva acao = AcaoReserva::Colocar;
    qint32 reserva = 0;
    qint32 livro = 0;
    qint32 pessoa = 0;
    QDate ate;
    // Placing only: the desk's host name when the librarian places the hold
    // although a copy is on the shelf (liberar) or the borrower has overdue
    // copies (liberarAtraso); empty when not.
    QString liberar;
    QString liberarAtraso;
};
Variant makePedidoReserva(const PedidoReserva& pedido);
// Throws folio::Error when data is not a hold request.
PedidoReserva readPedidoReserva(const Variant& data);

// A copy set aside for a hold, as the desk tells the librarian.
struct Separado {
    qint32 exemplar = 0;
    qint32 reserva = 0;
    QString livro;
    QString pessoa;
    QString telefone;
    QDate retirarAte;
};
Variant makeSeparados(const QList<Separado>& separados);
// Skips what is not a copy set aside.
QList<Separado> readSeparados(const Variant& data);

// What a hold request did. A refusal the librarian may override names what
// to override in liberavel (recusaPrateleira, recusaAtraso): the same request
// sent with liberar or liberarAtraso set goes past it. Refusals that cannot
// be overridden fail the request.
inline constexpr const char* recusaPrateleira = "PRATELEIRA";
inline constexpr const char* recusaAtraso = "ATRASO";
struct RespostaReserva {
    qint32 reserva = 0; // the hold placed, or changed
    QString recusa;     // empty: done
    QString liberavel;
    QStringList feitos;        // what was done, one line each (expiry)
    QList<Separado> separados; // copies set aside by the change
};
Variant makeRespostaReserva(const RespostaReserva& resposta);
RespostaReserva readRespostaReserva(const Variant& data);

// Options of a loan or renewal save's OwnerData. LIBERAR_RESERVA, sent by
// the desk, lends a copy set aside for another reader, or renews a copy a
// waiting hold wants, on purpose: its value is the desk's host name,
// recorded in LIBERACAO_RESERVA. RESERVA, answered when a batch was refused
// for a hold, says why. SEPARADOS, answered by a stored batch, lists the
// copies it set aside (makeSeparados).
inline constexpr const char* optionLiberarReserva = "LIBERAR_RESERVA";
inline constexpr const char* optionReserva = "RESERVA";
inline constexpr const char* optionSeparados = "SEPARADOS";

// The days a reader has to pick up a copy set aside (PARAMETROS.DIAS_RETIRADA),
// as the database's check holds them.
inline constexpr int MinPickUpDays = 1;
inline constexpr int MaxPickUpDays = 365;

// The status of a copy set aside for a hold.
inline constexpr const char* statusSeparado = "R";

} // namespace folio::schema
