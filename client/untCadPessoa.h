#pragma once

#include "client/DeskModules.h"
#include "client/untHeranca.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DBText.h"

#include <QGroupBox>

namespace folio::client {

// Persons, the borrowers: DMPrincipal's cdsPessoa, searched through
// cdsPessoaPesquisa by key or by the beginning of the name.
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
    void FormShow();
    void spbCartaoClick();

    // --- The reader's PIN for the web catalogue: "PIN" sets, resets or
    // removes it (TfrmPinLeitor, then dspPinLeitor), for a person already
    // saved; the PIN is kept by nobody on the desk.
    QToolButton* spbPin;
    void spbPinClick();

private:
    // A person already saved is open; else says so and answers false.
    bool pessoaSalva(const QString& para);
    // The data modules it works on.
    TDMPrincipal* const DMPrincipal;
};

// The person form while one is open.
extern TfrmCadPessoa* frmCadPessoa;

} // namespace folio::client
