#pragma once

#include "client/DeskModules.h"
#include "client/untHeranca.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DBText.h"

#include <QGroupBox>

namespace folio::client {

// Persons, the borrowers: DMPrincipal's cdsPessoa, searched through
// cdsPessoaPesquisa by key, by the beginning of the name or by the digits of
// the telephone. Beside the data: the card's validity ("Renovar Cartão"
// renews it by the library's rule), the reader's loans ("Histórico") and,
// for ADMIN, "Anonimizar", which erases the reader's personal data for good
// on request. "Excluir" on a reader with loan history says it would lose it
// and offers "Anonimizar" instead.
class TfrmCadPessoa : public TfrmHeranca {
    Q_OBJECT
public:
    // The form works on the datasets of modules, which outlive it.
    TfrmCadPessoa(const DeskModules& modules, QWidget* owner);

    QLabel* Label1;
    ui::DBText* DBText1;
    QLabel* Label2;
    ui::DBEdit* DBEdit1;
    QLabel* Label3;
    ui::DBEdit* DBEdit2;
    QLabel* Label4;
    ui::DBEdit* DBEdit3;
    QLabel* Label5;
    ui::DBEdit* DBEdit4;
    QLabel* Label6;
    ui::DBEdit* DBEdit5;
    QLabel* Label7;
    ui::DBEdit* DBEdit6;

    // "Avisos": where the reader's notices go (e-mail address) and how they
    // want them (E e-mail, C letter, N none), in a group of its own.
    QGroupBox* grpAvisos;
    QLabel* lblEmail;
    ui::DBEdit* edtEmail;
    QLabel* lblAvisoPor;
    ui::DBEdit* edtAvisoPor;

    // "Cartão": the borrower's card, with the key as a barcode.
    QToolButton* spbCartao;
    QLabel* lblValidade;
    ui::DBText* DBTextValidade; // VALIDADE_CARTAO
    QToolButton* spbRenovarCartao;
    QToolButton* spbHistorico;
    QToolButton* spbAnonimizar;
    void FormShow();
    void spbCartaoClick();
    void spbRenovarCartaoClick();
    void spbHistoricoClick();
    void spbAnonimizarClick();
    void spbExcluirClick();

    // --- The reader's PIN for the web catalogue: "PIN" sets, resets or
    // removes it (TfrmPinLeitor, then dspPinLeitor), for a person already
    // saved; the PIN is kept by nobody on the desk.
    QToolButton* spbPin;
    void spbPinClick();

private:
    // The key of the saved person shown, or 0 (with a warning).
    qint32 pessoaSalva(const QString& why);
    // The person read again from the server, in edit again if it was.
    void reread();
    // Asks, then erases the reader's data; true when it was done.
    bool anonimizar(qint32 person);
    // The data modules it works on.
    TDMPrincipal* const DMPrincipal;
    const DeskModules modules_;
};

// The person form while one is open.
extern TfrmCadPessoa* frmCadPessoa;

} // namespace folio::client
