#pragma once

#include "client/untHeranca.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/DBText.h"

namespace folio::client {

// Book titles with their copies: DMPrincipal's cdsLivro and its nested
// cdsLivroItem, searched through cdsLivroPesquisa by key or by the beginning
// of the title. "Gerar" adds as many copies as the quantity says; "..."
// picks the publisher through the publisher form. The copies show in
// copy-number order. "Salvar" with a quantity typed but never generated
// says so and leaves the book in edit, rather than store it without the
// copies the librarian meant.
class TfrmCadLivro : public TfrmHeranca {
    Q_OBJECT
public:
    explicit TfrmCadLivro(QWidget* owner);

    QLabel* Label1;
    ui::DBText* DBText1;
    QLabel* Label2;
    ui::DBEdit* DBEdit1;
    QLabel* Label3;
    ui::DBEdit* DBEdit2;
    QToolButton* spbEditora;
    QLabel* Label4;
    ui::DBEdit* DBEdit3;
    QToolButton* spbGerar;
    // "Etiquetas": the labels form with the book's copies, to print all or some.
    QToolButton* spbEtiquetas;
    ui::DBGrid* DBGrid2;
    ui::DBNavigator* DBNavigator1;
    ui::DataSource* dsrItem;

    void FormShow();
    void spbGerarClick();
    void spbEditoraClick();
    void spbEtiquetasClick();
    // "Salvar": the base form's, once the quantity typed has been generated.
    void spbSalvarClick();

private:
    // A quantity was typed since the last "Gerar" on this record.
    bool quantidadeDigitada_ = false;
};

// The book form while one is open.
extern TfrmCadLivro* frmCadLivro;

} // namespace folio::client
