#pragma once

#include "client/untDMEmprestimo.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DataSource.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>

namespace folio::client {

// "Histórico de Empréstimos": the loan lines of one copy or one reader,
// newest first, one page of schema::HistoricoPagina lines at a time
// (DMEmprestimo's cdsHistorico): reader or title, loan, expected and return
// dates, days late, and whether the copy was lost. "Mais recentes" and
// "Anteriores" turn the pages. Used on the user-interface thread.
class TfrmHistorico : public QDialog {
    Q_OBJECT
public:
    // The history of the copy or reader key, on module's datasets; title
    // names them in the window's caption.
    TfrmHistorico(TDMEmprestimo& module, schema::HistoricoDe de, qint32 key, const QString& title,
                  QWidget* owner);
    ~TfrmHistorico() override;

    ui::DBGrid* grdHistorico;
    QLabel* lblPagina;
    QPushButton* btnRecentes;
    QPushButton* btnAnteriores;
    QPushButton* btnFechar;

    // Shows page (0 the newest).
    void mostrar(int page);
    int pagina() const { return page_; }
    int total() const { return total_; }

private:
    TDMEmprestimo& module_;
    ui::DataSource* dsrHistorico;
    schema::HistoricoDe de_;
    qint32 key_;
    int page_ = 0;
    int total_ = 0;
};

} // namespace folio::client
