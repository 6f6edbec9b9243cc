#pragma once

#include "platform/db/SqlDataset.h"
#include "platform/provider/DataSetProvider.h"
#include "schema/ContratoAvisos.h"

#include <QDate>
#include <QList>

#include <map>

namespace folio::server {

class Correio;

// The notices to readers (dspAvisoAcao): a courtesy notice in the last
// DIAS_CORTESIA days before a line is due, reminders at AVISO_ATRASO1, 2
// and 3 days after it, and a copy set aside for a hold, one notice per
// reader and kind per run, listing every copy it concerns.
//
// What a notice lists is decided from the lines as they stand in the
// transaction that records it in the ledger (FOLIO_AVISO): an e-mail is one
// transaction of its own, read, recorded, sent and committed once the mail
// server took it, so a copy returned before is not in it, a refused or
// unsent message leaves nothing recorded, and a run stopped midway leaves
// exactly the notices sent. The letters of a run are decided and recorded in
// one transaction. A line told of once (for its due date, and reminder
// number) is never told of again: the ledger's unique key holds that even
// for two servers at once. A renewal moves the due date, and with it the
// notices a line gets.
//
// A run that missed days catches up: a line past reminder 2 that never got
// one gets reminder 2 (not 1 and 2); one still within the courtesy days that
// got none gets it. Readers who chose no notices get none; a reader without
// an e-mail address gets a letter.
//
// Used by one loan module, on its link's thread.
class Avisos {
public:
    explicit Avisos(db::Connection* connection);
    ~Avisos();

    schema::RespostaAviso executar(const schema::PedidoAviso& pedido);

    db::SqlDataset sqlAvisoAcao;
    provider::DataSetProvider dspAvisoAcao;

private:
    struct Regras {
        int cortesia = 0;
        int atraso[3] = {0, 0, 0};
        bool reserva = true;
        QString biblioteca;
        QString email;
    };
    struct Linha {
        schema::ItemAviso item;
        QDate ref; // the date the ledger keys it by
    };
    struct Decidido {
        schema::Aviso aviso;
        QList<Linha> linhas;
    };

    Regras regras();
    std::map<QChar, schema::ModeloAviso> modelos();
    // The notices of dia, as the lines stand now in the active transaction:
    // every reader's, or only pessoa's of kind tipo.
    QList<Decidido> decidir(const QDate& dia, const Regras& regras,
                            const std::map<QChar, schema::ModeloAviso>& modelos, qint32 pessoa = 0,
                            QChar tipo = QChar());
    // Records decidido as resultado; true, false when another run recorded
    // one of its lines first.
    bool gravar(Decidido& decidido, QChar resultado);
    void gravarFalha(Decidido decidido, const QString& mensagem);

    schema::RespostaAviso enviar(const QDate& dia, bool cartas);
    schema::RespostaAviso registro(const QDate& dia);
    schema::RespostaAviso gravarModelo(const schema::ModeloAviso& modelo, bool padrao);

    db::Connection* connection_;
    db::SqlDataset rules_;
    db::SqlDataset templates_;
    db::SqlDataset loanLines_;
    db::SqlDataset loanLinesOf_;
    db::SqlDataset holds_;
    db::SqlDataset holdsOf_;
    db::SqlDataset key_;
    db::SqlDataset insert_;
    db::SqlDataset insertLine_;
    db::SqlDataset ledger_;
};

} // namespace folio::server
