#pragma once

#include "client/DeskModules.h"

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace folio::client {

// "Parâmetros": the library's circulation rules, one set for every desk
// (DMEmprestimo's cdsParametros, provider dspParametros). The boxes show the
// rules as stored when the form opens; "Salvar" checks that each number is
// a whole number within its bounds, saying which box is wrong otherwise,
// and saves them; the server checks them again and refuses a save whose
// rules another desk changed meanwhile, and the rules then stay as they
// are stored (the form shows them again).
class TfrmParametros : public QDialog {
    Q_OBJECT
public:
    // Works on modules' loan module, which outlives it.
    TfrmParametros(const DeskModules& modules, QWidget* owner);
    ~TfrmParametros() override;

    QLineEdit* edtDiasEmprestimo;
    QLineEdit* edtDiasRenovacao;
    QLineEdit* edtMaxRenovacoes;
    QLineEdit* edtMaxExemplares;
    QLineEdit* edtDiasRetirada; // days to pick up a copy set aside for a hold
    QCheckBox* chkBloquearAtraso;
    // LIBERAR_ATRASO: ADMIN when checked, BALCAO (any desk user) when not.
    QCheckBox* chkSoAdminLibera;
    QPushButton* btnSalvar;
    QPushButton* btnSair;
    // "Avisos aos leitores": the notices' rules (courtesy days before the
    // due date, the days of the three reminders after it, 0 for none), the
    // notice of a hold set aside, and the library's name and address the
    // notices are signed and sent with.
    QGroupBox* grpAvisos;
    QLineEdit* edtDiasCortesia;
    QLineEdit* edtAvisoAtraso1;
    QLineEdit* edtAvisoAtraso2;
    QLineEdit* edtAvisoAtraso3;
    QCheckBox* chkAvisoReserva;
    QLineEdit* edtBiblioteca;
    QLineEdit* edtEmailBiblioteca;
    // "Catálogos...": the Z39.50 servers of copy cataloguing (TfrmCatalogos).
    QPushButton* btnCatalogos;
    // "Importar...": books or readers brought in from a file (TfrmImportar).
    QPushButton* btnImportar;

    // The rules as stored, into the boxes.
    void carregar();
    // Answers whether the rules were saved.
    bool btnSalvarClick();

private:
    TDMEmprestimo* const DMEmprestimo;
    const DeskModules modules_;
};

// The rules' form while one is open.
extern TfrmParametros* frmParametros;

} // namespace folio::client
