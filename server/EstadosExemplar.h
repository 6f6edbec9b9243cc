#pragma once

#include "platform/db/SqlDataset.h"
#include "platform/provider/DataSetProvider.h"
#include "schema/ContratoEstados.h"
#include "server/Reservas.h"

namespace folio::server {

class Servidor;

// The states of a copy out of circulation (lost, withdrawn, in repair) and
// the loan history of a copy or a reader, for the loan module.
//
// dspEstadoExemplar takes a schema::PedidoEstado per data request, in a
// transaction of its own (or the one in force), with the copy's row locked
// as a loan batch locks it, so that a loan and a change of state of one copy
// take turns and the later sees the earlier: a copy on loan or set aside for
// a hold keeps its state, a copy out of circulation is lent to nobody
// (TRDMEmprestimo::settleCopy and the database's LIVRO_ITEM_ESTADO_BU). Each
// change writes a row of LIVRO_ITEM_ESTADO, with its date and reason, which
// the database also writes to the audit trail. A copy back on the shelf goes
// to the first reader waiting for its title (Reservas::novosExemplares).
// Refusals throw folio::Error in Portuguese, naming the copy.
//
// dspHistorico delivers one page of a copy's or a reader's loan lines
// (schema::PedidoHistorico), every value a bound parameter.
//
// Used by one loan module, on its link's thread.
class EstadosExemplar {
public:
    EstadosExemplar(db::Connection* connection, Servidor& servidor);

    schema::RespostaEstado executar(const schema::PedidoEstado& pedido);

    db::SqlDataset sqlEstadoExemplar;
    provider::DataSetProvider dspEstadoExemplar;
    db::SqlDataset sqlHistorico;
    provider::DataSetProvider dspHistorico;

private:
    Variant dspHistoricoDataRequest(const Variant& input);
    // The copy's row read (locked when lock); false when there is none.
    bool ler(qint32 copy, bool lock, schema::RespostaEstado& estado);
    void mudar(const schema::PedidoEstado& pedido, schema::RespostaEstado& estado);
    void extraviar(const schema::PedidoEstado& pedido, schema::RespostaEstado& estado);
    void gravar(qint32 copy, const QString& from, const QString& to, const QDate& day,
                const QString& why, qint32 line);

    db::Connection* connection_;
    Servidor& servidor_;
    Reservas reservas_;
    db::SqlDataset copy_;
    db::SqlDataset lockCopy_;
    db::SqlDataset latest_;
    db::SqlDataset openLine_;
    db::SqlDataset aside_;
    db::SqlDataset status_;
    db::SqlDataset record_;
    db::SqlDataset lose_;
    db::SqlDataset count_;
};

} // namespace folio::server
