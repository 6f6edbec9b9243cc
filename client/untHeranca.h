#pragma once

#include "platform/clientdataset/ClientDataSet.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DataSource.h"

#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include <functional>

namespace folio::client {

// The form every maintenance form derives from: a search row that asks a
// search provider and shows the answer on the page "Consulta", a page
// "Cadastro" on which the derived form lays out the record, and the buttons
// that insert, edit, delete, abandon and save that record.
//
// A derived form sets its caption, the datasets of dsrCadastro (one master
// record fetched by its key, the key being the provider's first parameter)
// and dsrPesquisa (the search result, whose first field is the key), the
// columns of DBGrid1, the controls of tbsCadastro, and an OnShow handler
// that fills cmbParametros and selects its first option.
//
// Neither dataset belongs to the form: both live in the data modules with
// their state, which outlives the form. Destroying the form closes the
// search dataset.
//
// A register the desk's role may not change (mesa::podeAlterar) opens
// read-only: "(somente consulta)" in the caption, and neither the buttons
// that insert, edit, delete, cancel or save nor typing into the record.
//
// Shown modally. "Sair" and the close box end it with Rejected; "Devolver"
// (hidden unless the opener shows it: picker mode) with Accepted when the
// search dataset holds a row, whose current row is then the choice.
class TfrmHeranca : public QDialog {
    Q_OBJECT
public:
    explicit TfrmHeranca(QWidget* owner);
    ~TfrmHeranca() override;

    QFrame* pnlTopo;
    QTabWidget* pclPrincipal;
    QWidget* tbsConsulta;
    QWidget* tbsCadastro;
    QToolButton* spbIncluir;
    QToolButton* spbExcluir;
    QToolButton* spbEditar;
    QToolButton* spbCancelar;
    QToolButton* spbSalvar;
    QToolButton* spbSair;
    ui::DBGrid* DBGrid1;
    QComboBox* cmbParametros;
    QLineEdit* edtPesquisar;
    QToolButton* spbPesquisar;
    ui::DataSource* dsrCadastro;
    ui::DataSource* dsrPesquisa;
    QLabel* lblPesquisa;
    QLabel* lblTexto;
    QToolButton* spbDevolver;
    // An empty search lists the whole register by key, a page at a time:
    // which records the grid shows, and the next page.
    QLabel* lblListagem;
    QPushButton* btnProximos;

    // The button enabling rule, on every data change of dsrCadastro and
    // after every save, deletion and cancel: "Salvar", "Cancelar" and
    // "Excluir" while the record is edited or holds changes not yet stored.
    void dsrCadastroDataChange(const clientdataset::Field* field);
    void spbIncluirClick();
    void spbEditarClick();
    void spbExcluirClick();
    void spbCancelarClick();
    void spbSalvarClick();
    void spbSairClick();
    void spbPesquisarClick();
    void spbDevolverClick();
    void FormDestroy();

    // Runs every time the form is shown.
    std::function<void()> OnShow;
    // Runs after every save the server answered, stored or refused.
    std::function<void()> AfterSave;
    // Sends the record's changes when "Salvar" is answered Yes, answering
    // how many records failed; unset, the record's applyUpdates(0).
    std::function<int(clientdataset::ClientDataSet&)> ApplySave;

    // Centred on the main window's client area when it is first shown.
    void setVisible(bool visible) override;
    // "Sair" and closing the form: with changes not stored (a record edited
    // with new values, or holding what the server refused) it asks first, as
    // closing the main window does, and on Yes drops them, so the form
    // opened again shows the record as stored; on No it stays open.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    // The record dataset and the search dataset, as the data sources hold them.
    clientdataset::ClientDataSet* cadastro() const { return dsrCadastro->dataSet(); }
    clientdataset::ClientDataSet* pesquisa() const { return dsrPesquisa->dataSet(); }
    static bool editing(const clientdataset::ClientDataSet* dataSet);
    // Whether the record dataset is open with changes not yet stored: a
    // record the server refused keeps them, to be corrected and saved again.
    bool holdsUnsavedChanges() const;
    // A box's first line, then the server's reasons for what the last
    // apply of record refused, one a line.
    static QString withReasons(const QString& text, const clientdataset::ClientDataSet& record);
    // Sets a form's client area and keeps it fixed, as a dialog border does.
    void setClientSize(int width, int height);
    // With first, the keyboard goes to the page's first control even when
    // it is in another one of the page.
    void showCadastro(bool first = false);
    // Whether the record is edited with values typed (or details added or
    // changed: detailEdited), or holds changes not yet stored.
    bool holdsEdits() const;
    // A derived form with detail rows: whether one is edited or added
    // since the record was read.
    virtual bool detailEdited() const { return false; }
    // The register as the main window names it ("Livros", "Empréstimo").
    QString registerName() const;

private:
    bool centred_ = false;
    // Of a listing: the records shown before the page in the grid.
    int listedBefore_ = 0;
    // Lists the page of records whose key follows after (0: the first).
    void listar(qint32 after);
    void hideListing();
    // The desk's role may not change this register: it is searched and
    // read, with no button that edits it.
    bool somenteConsulta_ = false;
    // "Cadastro" (or another page of the record) shown while the record is
    // neither edited nor holds changes: the record of the search's current
    // row, as stored.
    void followSearch();
    // The keyboard of the search row and of the button bar, whose speed
    // buttons take no focus: Enter in the search text runs "Pesquisar",
    // typed letters become capitals as in the record's edits, and each
    // button has its key, shown in its tooltip (see ButtonKeys).
    void installKeyboard();
};

// The keys of the button bar: F2 Incluir, F3 Editar, F4 Excluir, F5
// Pesquisar, Ctrl+S Salvar, F6 Devolver; Esc runs Cancelar while the record
// is in edit or insert, after asking (default "Não") when something was
// typed or added. A key does what a click does, and nothing while its
// button is disabled or hidden.
struct ButtonKey {
    QToolButton* TfrmHeranca::*button;
    QKeySequence keys;
};
QList<ButtonKey> ButtonKeys();

} // namespace folio::client
