#pragma once

#include "client/DeskModules.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DataSource.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <optional>

namespace folio::client {

// "Auditoria": the audit trail of one day (DMEmprestimo's cdsAuditoria,
// provider dspAuditoria), oldest first: who (user and role), when, what
// (action, table, key of the record, detail). "Dia" is required (today when
// the form opens); "Usuário", "Tabela" (empty: every table) and "Chave"
// narrow the rows. "Pesquisar" checks the boxes, saying which one is wrong,
// then asks the server; the line below the grid counts the rows and says
// when the day holds more than the server delivers. Only ADMIN may read the
// trail; the server refuses any other role, and the refusal is shown.
class TfrmAuditoria : public QDialog {
    Q_OBJECT
public:
    // Works on modules' loan module, which outlives it.
    TfrmAuditoria(const DeskModules& modules, QWidget* owner);
    ~TfrmAuditoria() override;

    QDateEdit* edtDia;
    QLineEdit* edtUsuario;
    QComboBox* cmbTabela;
    QLineEdit* edtChave;
    QPushButton* btnPesquisar;
    ui::DBGrid* dbAuditoria;
    QLabel* lblTotal;
    // "Avisos do dia": the notices recorded on "Dia" (TfrmAvisos, its ledger).
    QPushButton* btnAvisos;
    QPushButton* btnSair;
    ui::DataSource* dsrAuditoria;

    // Answers whether the rows were fetched.
    bool btnPesquisarClick();

    // The grid's columns, in order.
    static const QList<ui::GridColumn>& columns();
    // The line below the grid for count rows fetched.
    static QString countText(int count);

private:
    // The key typed, none when the box is empty; nullopt as well, after a
    // warning, when it is no key (wrong is then set).
    std::optional<qint32> chave(bool& wrong);

    TDMEmprestimo* const DMEmprestimo;
    const DeskModules modules_;
};

// The audit form while one is open.
extern TfrmAuditoria* frmAuditoria;

} // namespace folio::client
