#pragma once

#include "client/untDMEmprestimo.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace folio::client {

// "Estado do Exemplar": a copy taken out of circulation (lost, withdrawn,
// in repair) with its reason, or brought back to the shelf, through the
// server (dspEstadoExemplar), which checks every rule and who may do it.
// Shows the copy's state as the server reads it; "Gravar" sends the state
// chosen and, when the server refuses, says why and stays open. Used on the
// user-interface thread.
class TfrmEstadoExemplar : public QDialog {
    Q_OBJECT
public:
    TfrmEstadoExemplar(TDMEmprestimo& module, qint32 copy, QWidget* owner);

    QLabel* lblAtual;
    QComboBox* cmbEstado; // its items' data: the status letter
    QLineEdit* edtMotivo;
    QPushButton* btnGravar;
    QPushButton* btnCancelar;

    void btnGravarClick();
    // What the change did, once stored.
    const schema::RespostaEstado& resposta() const { return resposta_; }

private:
    TDMEmprestimo& module_;
    qint32 copy_;
    schema::RespostaEstado resposta_;
};

// The state of a copy in words: "extraviado desde 04/01/2027 (capa rasgada)".
QString estadoDescrito(const schema::RespostaEstado& estado);

} // namespace folio::client
