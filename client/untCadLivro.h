#pragma once

#include "client/BuscaCatalogo.h"
#include "client/DeskModules.h"
#include "client/untHeranca.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/DBText.h"

#include <memory>

namespace folio::client {

// Book titles with their copies: DMPrincipal's cdsLivro and its nested
// cdsLivroItem, searched through cdsLivroPesquisa by key, by the beginning
// of the title, by author, ISBN, subject or any word; an ISBN's barcode
// scanned into the search text (13 digits) chooses the search by ISBN, so
// Enter finds the book. Below the copies, the book's catalogue: author(s),
// year, edition, ISBN, call number and subject(s). "Gerar" brings the copies up to the quantity
// typed, once (a smaller quantity adds nothing and says how to take copies away); "..." picks the
// publisher through the publisher form. The copies show in copy-number order. "Salvar" with a
// larger quantity typed but not generated says so and leaves the book in edit, rather than store it
// without the copies the librarian meant.
class TfrmCadLivro : public TfrmHeranca {
    Q_OBJECT
public:
    // The form works on the datasets of modules, which outlive it.
    TfrmCadLivro(const DeskModules& modules, QWidget* owner);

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
    // "Estado": the copy chosen lost, withdrawn, in repair or back on the
    // shelf (TfrmEstadoExemplar); "Histórico": its loans (TfrmHistorico).
    QToolButton* spbEstado;
    QToolButton* spbHistorico;
    void spbEstadoClick();
    void spbHistoricoClick();
    ui::DBGrid* DBGrid2;
    ui::DBNavigator* DBNavigator1;
    ui::DataSource* dsrItem;
    // The catalogue, below the copies.
    QLabel* lblAutor;
    ui::DBEdit* DBEditAutor;
    QLabel* lblAno;
    ui::DBEdit* DBEditAno;
    QLabel* lblEdicao;
    ui::DBEdit* DBEditEdicao;
    QLabel* lblIsbn;
    ui::DBEdit* DBEditIsbn;
    QLabel* lblClassificacao;
    ui::DBEdit* DBEditClassificacao;
    QLabel* lblAssunto;
    ui::DBEdit* DBEditAssunto;
    // "Buscar": the book's record from the library's Z39.50 servers, by its
    // ISBN or else its title and author (BuscaCatalogo). An ISBN scanned into
    // the box of a new book (its digits and Enter) offers the same.
    QToolButton* spbBuscar;
    std::unique_ptr<BuscaCatalogo> buscaCatalogo;
    void spbBuscarClick();

    void FormShow();
    void spbGerarClick();
    void spbEditoraClick();
    void spbEtiquetasClick();
    // "Salvar": the base form's, once the quantity typed has been generated.
    void spbSalvarClick();
    // "Excluir": a book whose copies were ever lent is not deleted (its
    // history would be lost); the form says so and offers to withdraw its
    // copies instead. Otherwise the base form's.
    void spbExcluirClick();

private:
    // The key of the copy chosen in the grid of a saved book, or 0 (with a
    // warning) when there is none.
    qint32 copiaEscolhida();
    // The book read again from the server, in edit again if it was.
    void reread();
    // A quantity was typed since the last "Gerar" on this record.
    bool quantidadeDigitada_ = false;

    // The data modules it works on.
    TDMPrincipal* const DMPrincipal;
    // Handed to the publisher form it picks from.
    const DeskModules modules_;
};

// The book form while one is open.
extern TfrmCadLivro* frmCadLivro;

} // namespace folio::client
