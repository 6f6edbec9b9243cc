#pragma once

#include "platform/ui/DBEdit.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DataSource.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace folio::client {

class TDMEmprestimo;

// The loan form's page "Em aberto": the copies the loan's borrower still has
// out (the loan module's cdsPendentes), with title, loan date, expected date
// and days late, refreshed whenever the page is shown.
//
// It also watches the borrower's key box: on leaving it with a key typed
// into a loan being edited, the borrower's name is filled in, or a warning
// says that no person has that key and the focus goes back to the box.
class TPendenciasPessoa : public QWidget {
    Q_OBJECT
public:
    // Shows dm's cdsPendentes; dm outlives the page.
    TPendenciasPessoa(TDMEmprestimo& dm, ui::DBEdit* personKey);
    ~TPendenciasPessoa() override;

    QLabel* lblPessoa;
    ui::DBGrid* dbPendencias;
    ui::DataSource* dsrPendentes;

    // Leaving the key box: the name of the person whose key was typed.
    void DBEdit1Exit();
    // The open lines of the loan's person; answers the person's name, Null
    // when no person has the key, Empty when the loan has no person.
    Variant mostrarPessoa();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    TDMEmprestimo* const DMEmprestimo;
    // Held as a widget: it is compared with while it is being destroyed.
    QPointer<QWidget> personKey_;
};

} // namespace folio::client
