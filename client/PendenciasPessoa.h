#pragma once

#include "platform/ui/DBEdit.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DataSource.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QWidget>

namespace folio::client {

class TDMEmprestimo;

// The loan form's page "Em aberto": the copies the loan's borrower still has
// out (the loan module's cdsPendentes), with title, loan date, expected date
// and days late, refreshed whenever the page is shown.
//
// Beside the counts it says whether the library's rules let the borrower
// take more copies (signal situacaoMostrada, which the loan form shows on
// its first page). "Renovar" renews the line chosen in the grid, "Renovar
// todos" every line shown that may be, under the server's rules.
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
    QLabel* lblSituacao;
    ui::DBGrid* dbPendencias;
    QPushButton* btnRenovar;
    QPushButton* btnRenovarTodos;
    ui::DataSource* dsrPendentes;

    // Leaving the key box: the name of the person whose key was typed.
    void DBEdit1Exit();
    // The open lines of the loan's person; answers the person's name, Null
    // when no person has the key, Empty when the loan has no person.
    Variant mostrarPessoa();
    void btnRenovarClick();
    // Renews every line it may, each in a save of its own, and lists the
    // others with the reason.
    void btnRenovarTodosClick();
    // The copies person has out as stored (cdsPendentes fetched again).
    QSet<qint32> copiasEmAberto(qint32 person);

signals:
    // The borrower's counts and whether they may borrow; empty: no borrower.
    void situacaoMostrada(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void renovar(const QList<qint32>& copies);
    TDMEmprestimo* const DMEmprestimo;
    // Held as a widget: it is compared with while it is being destroyed.
    QPointer<QWidget> personKey_;
};

} // namespace folio::client
