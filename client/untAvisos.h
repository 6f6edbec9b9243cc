#pragma once

#include "client/DeskModules.h"
#include "schema/ContratoAvisos.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

namespace folio::client {

// "Avisos": the notices to readers (DMEmprestimo's cdsAvisoAcao, provider
// dspAvisoAcao). On "Avisos", "Prévia" lists what a run of "Dia" would send
// (the dry run, nothing recorded), "Registro do dia" the ledger of that day
// (what was sent, when, by whom's run, how it went), "Enviar agora" runs the
// day now (e-mails sent, letters recorded) after asking, and "Cartas do
// dia..." writes every letter recorded that day to a PDF. The notice chosen
// in the list shows its subject and text below it. On "Modelos" an ADMIN
// edits the texts of each kind, with a preview over sample data; "Texto de
// fábrica" brings back the texts ServerFolio comes with. The server checks
// every change, and only ADMIN may write a text.
class TfrmAvisos : public QDialog {
    Q_OBJECT
public:
    // Works on modules' loan module, which outlives it.
    TfrmAvisos(const DeskModules& modules, QWidget* owner);
    ~TfrmAvisos() override;

    QTabWidget* pclAvisos;
    QDateEdit* edtDia;
    QPushButton* btnPrevia;
    QPushButton* btnRegistro;
    QPushButton* btnEnviar;
    QPushButton* btnCartas;
    QTableWidget* grdAvisos;
    QPlainTextEdit* txtAviso;
    QLabel* lblTotal;

    QComboBox* cmbTipo;
    QLineEdit* edtAssunto;
    QPlainTextEdit* txtModelo;
    QLineEdit* edtLinha;
    QPlainTextEdit* txtPrevia;
    QLabel* lblPadrao;
    QPushButton* btnGravarModelo;
    QPushButton* btnModeloPadrao;
    QPushButton* btnSair;

    void btnPreviaClick();
    void btnRegistroClick();
    // Asks first; answers whether the run was made.
    bool btnEnviarClick();
    // Answers whether a file was written.
    bool cartasDoDia(const QString& path);
    void btnGravarModeloClick();
    void btnModeloPadraoClick();

    // What the list shows.
    const QList<schema::Aviso>& avisos() const { return avisos_; }
    // The preview of the template being edited, over sample data.
    QString previa() const;

private:
    schema::RespostaAviso ask(schema::AcaoAviso acao, const schema::ModeloAviso& modelo = {});
    void list(const QList<schema::Aviso>& avisos, const QString& total);
    void loadTemplates(const QList<schema::ModeloAviso>& modelos);
    void showTemplate();
    schema::ModeloAviso edited() const;

    TDMEmprestimo* const DMEmprestimo;
    QList<schema::Aviso> avisos_;
    QList<schema::ModeloAviso> modelos_;
    bool loading_ = false;
};

// The notices' form while one is open.
extern TfrmAvisos* frmAvisos;

} // namespace folio::client
