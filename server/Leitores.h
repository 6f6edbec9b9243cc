#pragma once

#include "platform/db/SqlDataset.h"
#include "platform/provider/DataSetProvider.h"
#include "schema/ContratoEstados.h"

#include <QStringList>

namespace folio::server {

class Servidor;

// A reader's card and the erasure of a reader's data on request, for the
// registration module (dspLeitorCadastro, schema::PedidoLeitor).
//
// Each request runs in a transaction of its own (or the one in force), the
// person's row locked as a lending batch locks it:
// - renewing the card sets PESSOA.VALIDADE_CARTAO to today plus
//   PARAMETROS.MESES_CARTAO months (Null when that is 0);
// - anonymising replaces every column of ColunasPessoais by its mark and
//   sets DATA_ANONIMIZACAO, after which the database refuses any change of
//   the row (PESSOA_ANONIMA_FICA); the loan lines stay, for the counts. It is
//   refused while the reader holds a copy or has an active hold, and, where
//   desks log in, to any role but ADMIN. The audit trail records that it was
//   done, never what was erased.
// Refusals throw folio::Error in Portuguese, naming the person. Used by one
// registration module, on its link's thread.
class Leitores {
public:
    Leitores(db::Connection* connection, Servidor& servidor);

    schema::RespostaLeitor executar(const schema::PedidoLeitor& pedido);

    // A personal column of PESSOA and what it holds once erased (marca
    // nullptr: Null). One more personal column is one more line of the list.
    struct ColunaPessoal {
        const char* coluna;
        const char* marca;
    };
    static const QList<ColunaPessoal>& colunasPessoais();

    db::SqlDataset sqlLeitor;
    provider::DataSetProvider dspLeitor;

private:
    bool ler(qint32 person, schema::RespostaLeitor& resposta);
    void anonimizar(qint32 person);

    db::Connection* connection_;
    Servidor& servidor_;
    db::SqlDataset read_;
    db::SqlDataset lock_;
    db::SqlDataset renew_;
    db::SqlDataset erase_;
    db::SqlDataset forgetSessions_;
    db::SqlDataset forgetPin_;
};

} // namespace folio::server
