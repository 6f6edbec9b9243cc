#pragma once

#include "client/DeskModules.h"
#include "client/PendenciasPessoa.h"
#include "client/untHeranca.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/DBText.h"

#include <QPushButton>

#include <optional>

namespace folio::client {

// Loans: DMEmprestimo's cdsEmprestimo with its nested lines, searched
// through cdsEmprestimoPesquisa by loan key, person key or the beginning of
// the person's name. The borrower comes from the person form ("..."); the
// available copies of a book are looked up by its key (typed, then Enter,
// or picked through the book form) and added as loan lines; a return is a
// date typed into a line. A loan is never deleted here: "Excluir" is hidden.
class TfrmCadEmprestimo : public TfrmHeranca {
    Q_OBJECT
public:
    // The form works on the datasets of modules, which outlive it.
    TfrmCadEmprestimo(const DeskModules& modules, QWidget* owner);

    QLabel* Label1;
    ui::DBText* DBText1;
    QLabel* Label2;
    ui::DBEdit* DBEdit1;
    ui::DBEdit* DBEdit2;
    // The borrower's copies out and overdue, and whether they may borrow.
    QLabel* lblSituacao;
    QLabel* lblReservas;      // the borrower's holds waiting for pickup
    QPushButton* btnReservar; // a hold on the book typed, for the borrower
    QToolButton* spbPessoa;
    QLabel* Label3;
    ui::DBEdit* DBEdit3;
    QLabel* Label4;
    QLineEdit* edtPesquisaLivro;
    QPushButton* btnPesquisarLivro;
    ui::DBGrid* DBGrid2;
    QPushButton* btnAdicionar;
    QLabel* Label5;
    ui::DBNavigator* dbnItens;
    ui::DBGrid* dbItens;
    ui::DataSource* dsrItem;
    ui::DataSource* dsrLivroPesquisa;
    // "Exemplar :": a copy key scanned (or typed) and Enter adds its line.
    QLabel* lblExemplar;
    QLineEdit* edtExemplar;
    // Shown while DIAS_EMPRESTIMO is 0 (read when the first loan opens): no
    // loan period set; for an ADMIN, with a link that opens "Parâmetros".
    QLabel* lblPrazo;
    // Why the last scan into "Exemplar :" or "Pessoa : " was not taken; no
    // modal box, so that the scanner's next code is never lost in one.
    QLabel* lblLeitura;
    // The page "Em aberto": the borrower's copies still out; it also fills
    // in the name of a person whose key is typed into DBEdit1.
    TPendenciasPessoa* tbsPendencias;

    void FormShow();
    // lblPrazo as the rules stand.
    void mostrarPrazo();
    void spbPessoaClick();
    // Every character typed into edtPesquisaLivro: digits, Backspace and
    // Enter pass, anything else is dropped (key set to null). Enter runs the
    // copy lookup; its failure is the caller's.
    void edtPesquisaLivroKeyPress(QChar& key);
    void btnPesquisarLivroClick();
    void btnAdicionarClick();
    void btnReservarClick();
    // Enter in edtExemplar: the copy's line added and the box emptied, or
    // the refusal naming the copy in lblLeitura (with a beep), the code
    // selected for the next scan, and nothing added.
    void edtExemplarEnter();
    // "Salvar": a save refused for the borrower's overdue copies asks
    // whether to lend anyway, and on Sim goes again marked so.
    int salvarEmprestimo();

    // Enter in "Pessoa : ": on to the copies, or, for a copy's label
    // scanned there, the refusal in lblLeitura and the borrower as it was.
    void DBEdit1Enter();
    // A letter typed into "Pessoa : " begins a name: it goes on in the name
    // box beside it. Enter in the name beside "Pessoa : ": the persons whose name begins
    // with the text typed; one is taken at once, several are offered in the
    // person form as a picker, none is said in lblLeitura.
    void DBEdit2Enter();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool detailEdited() const override;

private:
    // The available copies of the book whose key is in edtPesquisaLivro.
    void buscarLivros();
    // The last lookup asked again, so that copies lent meanwhile are gone.
    void refreshLookup();

    // The borrower's status line and "Em aberto" again, once the event
    // that changed the loan is over, when the loan or its borrower changed
    // since they were last shown (always: also when not).
    void mostrarPessoaDepois(bool always = false);
    // The refusal of one more copy for the loan's borrower, in the server's
    // words, when it would pass the library's MAX_EXEMPLARES; empty when
    // it would not.
    QString limitRefusal();
    void avisarLeitura(const QString& text);
    void limparLeitura();
    // The page's foot shows one of lblLeitura, lblReservas and lblPrazo.
    void rodape();
    bool semPrazo_ = false;   // DIAS_EMPRESTIMO read as 0
    bool lendoAviso_ = false; // lblLeitura says why the last scan was refused

    struct ShownLoan {
        bool open = false;
        Variant loan;
        Variant person;
        bool operator==(const ShownLoan&) const = default;
    };
    std::optional<ShownLoan> shownLoan_;
    bool personPending_ = false;
    bool prazoLido_ = false; // lblPrazo shown as the rules stood at the first loan opened
    // The letter a scanned code began with in "Pessoa : " (ScanCode.h).
    QChar personCodeLetter_;
    QString lookupText_; // the book key of the last lookup
    // Lines were added since the loan was last saved: its slip is offered.
    bool linesAdded_ = false;

    // The data modules it works on.
    TDMEmprestimo* const DMEmprestimo;
    // Handed to the person and book forms it picks from.
    const DeskModules modules_;
};

// The loan form while one is open.
extern TfrmCadEmprestimo* frmCadEmprestimo;

} // namespace folio::client
