/*
 * Drives a search-then-edit window over two datasets: pesquisa(), the rows found, and cadastro(),
 * the one record shown or changed. A text search or a page of the listing fills the first; the key
 * in its field 0 becomes the parameter with which the second is reopened, for editing or just to
 * follow the current row. Changes stay in the record's dataset until saving or deleting applies
 * them, and a success refreshes the search so its rows match. dsrCadastroDataChange() derives the
 * buttons from the record's state and is also called by hand after steps that change it. Escape
 * and leaving the form ask before typed or refused changes are dropped.
 */
#include "client/untHeranca.h"

#include <QApplication>

#include "client/DeskRole.h"
#include "client/FormLayout.h"

#include "platform/ui/ErrorBox.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UpperCase.h"
#include "platform/variant/Error.h"
#include "schema/Contract.h"
#include "schema/KeyFormat.h"

#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace folio::client {

using clientdataset::ClientDataSet;
using clientdataset::DataSetState;
using ui::MessageAnswer;
using ui::MessageButtons;
using ui::MessageIcon;

namespace {

const QString ConfirmTitle = QStringLiteral("Confirmação !");
const QString ErrorTitle = QStringLiteral("Erro !");

// A search result's keys (its whole-number ID... columns) shown with six
// digits, as the records, labels and cards show them ("000002").
void keysAsPrinted(ClientDataSet& search) {
    // Run again after each open() and refresh() of the search, so the rows on screen keep the
    // printed form of their keys.
    if (!search.active()) {
        return;
    }
    for (int index = 0; index < search.fieldCount(); ++index) {
        clientdataset::Field* field = search.field(index);
        // A display format already set on a column is kept. The "ID" test is case-sensitive, and a
        // column starting with ID that holds text is left as it is.
        if (field->dataType() == data::FieldType::Integer && field->displayFormat().isEmpty() &&
            field->fieldName().startsWith(QLatin1String("ID"))) {
            field->setDisplayFormat(schema::KeyDisplayFormat);
        }
    }
}

// Nothing but blanks and control characters.
bool blank(const QString& text) {
    // An empty text is blank too, as the loop never runs. A no-break space (0xA0) lies above 0x20
    // and so counts as text.
    for (QChar c : text) {
        if (c.unicode() > 0x20) {
            return false;
        }
    }
    return true;
}

// The items of a drop-down list drawn as plain text, all of one height.
class FixedHeightItems : public QStyledItemDelegate {
public:
    FixedHeightItems(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}

    // Only the height is replaced; the width stays what the style works out from the item's text.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), height_};
    }

private:
    int height_;
};

QToolButton* speedButton(QWidget* parent, const QString& caption, int left, int top, int width) {
    auto* button = new QToolButton(parent);
    button->setText(caption);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Speed buttons take no focus: the control being typed into keeps it.
    button->setFocusPolicy(Qt::NoFocus);
    button->setGeometry(left, top, width, 22);
    return button;
}

} // namespace

TfrmHeranca::TfrmHeranca(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Formulário de Herança"));
    setFont(layout::deskFont());
    setClientSize(618, 316);

    // The panel and its search row first: they come first in the tab order.
    pnlTopo = new QFrame(this);
    pnlTopo->setFrameShape(QFrame::Panel);
    pnlTopo->setFrameShadow(QFrame::Raised);
    pnlTopo->setGeometry(0, 0, 618, 85);
    lblPesquisa = layout::label(pnlTopo, QStringLiteral("Pesquisar por ..."), 24, 40);
    lblTexto = layout::label(pnlTopo, QStringLiteral("Texto :"), 175, 40);
    cmbParametros = new QComboBox(pnlTopo);
    cmbParametros->setEditable(false);
    // setItemDelegate() does not take ownership, so the combo box is given as the delegate's
    // parent and deletes it.
    cmbParametros->setItemDelegate(new FixedHeightItems(13, cmbParametros));
    cmbParametros->setGeometry(24, 54, 145, 21);
    edtPesquisar = new QLineEdit(pnlTopo);
    edtPesquisar->setGeometry(175, 54, 318, 21);
    spbPesquisar = speedButton(pnlTopo, QStringLiteral("Pesquisar"), 499, 53, 89);
    spbIncluir = speedButton(pnlTopo, QStringLiteral("Incluir"), 24, 16, 57);
    spbEditar = speedButton(pnlTopo, QStringLiteral("Editar"), 87, 16, 58);
    spbExcluir = speedButton(pnlTopo, QStringLiteral("Excluir"), 152, 16, 58);
    spbCancelar = speedButton(pnlTopo, QStringLiteral("Cancelar"), 216, 16, 58);
    spbSalvar = speedButton(pnlTopo, QStringLiteral("Salvar"), 280, 16, 58);
    // It hands back the row chosen: "Escolher", never "Devolver", a word the
    // desk keeps for a copy coming back.
    spbDevolver = speedButton(pnlTopo, QStringLiteral("Escolher"), 466, 16, 58);
    spbDevolver->setVisible(false);
    spbSair = speedButton(pnlTopo, QStringLiteral("Sair"), 530, 16, 58);

    pclPrincipal = new QTabWidget(this);
    // The pages take what the panel leaves of the height: 316 - 85 = 231 pixels, starting at 85.
    pclPrincipal->setGeometry(0, 85, 618, 316 - 85);
    tbsConsulta = new QWidget;
    tbsCadastro = new QWidget;
    pclPrincipal->addTab(tbsConsulta, QStringLiteral("Consulta"));
    pclPrincipal->addTab(tbsCadastro, QStringLiteral("Cadastro"));
    pclPrincipal->setCurrentWidget(tbsConsulta);
    DBGrid1 = new ui::DBGrid(tbsConsulta);
    DBGrid1->horizontalHeader()->setFont(layout::deskFont());
    auto* fill = new QVBoxLayout(tbsConsulta);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(DBGrid1);
    auto* pages = new QHBoxLayout;
    pages->setContentsMargins(6, 2, 6, 2);
    lblListagem = new QLabel(tbsConsulta);
    // The caption uses the same constant that listar() compares the row count with, so the number
    // promised and the page fetched agree.
    btnProximos =
        new QPushButton(QStringLiteral("Próximos %1").arg(schema::ListingPage), tbsConsulta);
    btnProximos->setAutoDefault(false);
    pages->addWidget(lblListagem, 1);
    pages->addWidget(btnProximos);
    fill->addLayout(pages);
    lblListagem->hide();
    btnProximos->hide();

    dsrCadastro = new ui::DataSource(this);
    dsrPesquisa = new ui::DataSource(this);
    DBGrid1->setDataSource(dsrPesquisa);
    // Search results are read, never typed into: choosing a row opens it in
    // "Cadastro", or in picker mode hands it back as "Devolver" does.
    DBGrid1->setOptions(ui::DefaultGridOptions & ~ui::GridOptions(ui::GridOption::Editing) &
                        ~ui::GridOptions(ui::GridOption::CancelOnExit));
    // The buttons tell which mode the form is in, and picking a row wins over editing it. On a
    // read-only desk showEvent() has hidden "Editar", so the page is only turned and
    // followSearch() loads the row. While a record is being edited "Editar" is visible but
    // disabled, and choosing a row does nothing.
    DBGrid1->OnRowChosen = [this] {
        if (spbDevolver->isVisible()) {
            spbDevolverClick();
        } else if (spbEditar->isVisible() && spbEditar->isEnabled()) {
            spbEditarClick();
        } else if (somenteConsulta_) {
            pclPrincipal->setCurrentWidget(tbsCadastro);
        }
    };
    dsrCadastro->OnDataChange = [this](ui::DataSource&, const clientdataset::Field* field) {
        dsrCadastroDataChange(field);
    };

    // "Cadastro" follows the search's current row while nothing is edited.
    // Every other page shows the same record.
    connect(pclPrincipal, &QTabWidget::currentChanged, this, [this](int) {
        // This also runs when showCadastro() turns the page for an edit or a new record;
        // followSearch() then leaves the record alone because it is being edited.
        if (pclPrincipal->currentWidget() != tbsConsulta) {
            ui::handled([this] { followSearch(); });
        }
    });

    setTabOrder(cmbParametros, edtPesquisar);
    setTabOrder(edtPesquisar, pclPrincipal);

    ui::onClick(spbIncluir, [this] { spbIncluirClick(); });
    ui::onClick(spbEditar, [this] { spbEditarClick(); });
    ui::onClick(spbExcluir, [this] { spbExcluirClick(); });
    ui::onClick(spbCancelar, [this] { spbCancelarClick(); });
    ui::onClick(spbSalvar, [this] { spbSalvarClick(); });
    ui::onClick(spbSair, [this] { spbSairClick(); });
    ui::onClick(spbPesquisar, [this] { spbPesquisarClick(); });
    ui::onClick(spbDevolver, [this] { spbDevolverClick(); });
    ui::onClick(btnProximos, [this] {
        ClientDataSet* search = pesquisa();
        if (search && search->active() && !search->isEmpty()) {
            // The rows on screen are counted before listar() replaces them. If a page were 100
            // rows, the second would start with listedBefore_ at 100 and be captioned from 101.
            listedBefore_ += search->recordCount();
            // The listing runs by key, so the last row holds the highest key shown. It is read
            // before listar() closes the search, and the next page continues after it.
            search->last();
            listar(search->field(0)->asInteger());
        }
    });
    // Comes last because it needs every button to exist, and their captions to be set for the
    // tooltips.
    installKeyboard();
}

TfrmHeranca::~TfrmHeranca() {
    try {
        FormDestroy();
    } catch (...) {
        // A destructor lets nothing out; closing a search result does not fail.
    }
}

// Changes only the window, which then cannot be resized by the user. The panel and the pages are
// placed by coordinates and keep their own geometry.
void TfrmHeranca::setClientSize(int width, int height) {
    setFixedSize(width, height);
}

// A null dataset counts as not being edited, so callers can pass cadastro() without testing it
// first.
bool TfrmHeranca::editing(const ClientDataSet* dataSet) {
    return dataSet &&
           (dataSet->state() == DataSetState::Edit || dataSet->state() == DataSetState::Insert);
}

void TfrmHeranca::setVisible(bool visible) {
    // Centred once, just before the first show; a form hidden and shown again stays where the user
    // left it.
    if (visible && !isVisible() && !centred_) {
        layout::centreOnMainWindow(*this);
        centred_ = true;
    }
    QDialog::setVisible(visible);
}

void TfrmHeranca::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. They must not run the set-up or OnShow again.
    if (!event->spontaneous()) {
        // A register the desk's role may not change is only read here.
        if (cadastro() && !mesa::podeAlterar(cadastro()->providerName()) && !somenteConsulta_) {
            // The flag also keeps a later show from adding the suffix to the title a second time.
            somenteConsulta_ = true;
            for (QToolButton* button :
                 {spbIncluir, spbEditar, spbExcluir, spbCancelar, spbSalvar}) {
                button->setVisible(false);
            }
            // Reaches every data source below the form, including those a derived form added, so
            // that typing in a bound control does not start an edit.
            for (ui::DataSource* source : findChildren<ui::DataSource*>()) {
                source->setAutoEdit(false);
            }
            setWindowTitle(windowTitle() + QStringLiteral(" (somente consulta)"));
        }
        // The buttons follow the record's state from the start, whatever it is.
        dsrCadastroDataChange(nullptr);
    }
    if (OnShow && !event->spontaneous()) {
        ui::handled(OnShow);
    }
}

void TfrmHeranca::keyPressEvent(QKeyEvent* event) {
    // Escape closes no maintenance form; while the record is being edited it
    // is "Cancelar".
    if (event->key() == Qt::Key_Escape) {
        // Accepting the key and returning below keeps it from QDialog, whose own answer to Escape
        // is to reject the dialog.
        event->accept();
        if (editing(cadastro()) && spbCancelar->isEnabled()) {
            // What was typed or added is not dropped by a key without asking.
            bool cancel = true;
            ui::handled([&] {
                // Brings the text still in the focused box into the record, so that holdsEdits()
                // takes it into account.
                dsrCadastro->updateRecord();
                if (holdsEdits()) {
                    cancel = ui::messageBox(QStringLiteral("Há alterações não salvas em: %1.\r"
                                                           "Deseja cancelar assim mesmo e "
                                                           "perdê-las ?")
                                                .arg(registerName()),
                                            ConfirmTitle, MessageIcon::Warning,
                                            MessageButtons::YesNoDefaultNo) == MessageAnswer::Yes;
                }
            });
            if (cancel) {
                spbCancelar->click();
            }
        }
        return;
    }
    QDialog::keyPressEvent(event);
}

// The field is not looked at, so callers pass nullptr just to have the buttons worked out again.
// Browsing an unchanged record enables "Incluir" and "Editar" only; editing enables the other
// three instead. After a refused save the record is browsing with changes pending, and all five
// are enabled.
void TfrmHeranca::dsrCadastroDataChange(const clientdataset::Field*) {
    const DataSetState state = dsrCadastro->state();
    const bool editando = state == DataSetState::Edit || state == DataSetState::Insert;
    // A record the server refused stays with its changes until it is saved
    // again or they are dropped.
    const bool pendente = editando || holdsUnsavedChanges();
    spbIncluir->setEnabled(!editando);
    spbEditar->setEnabled(!editando);
    spbSalvar->setEnabled(pendente);
    spbCancelar->setEnabled(pendente);
    spbExcluir->setEnabled(pendente);
}

// Looks at changes already posted but not yet accepted by the server. Typing that has not been
// posted is covered by holdsEdits().
bool TfrmHeranca::holdsUnsavedChanges() const {
    const ClientDataSet* record = cadastro();
    return record && record->active() && record->changeCount() > 0;
}

// Each reason goes on a line of its own after the text; with no reasons recorded, the text comes
// back as it was.
QString TfrmHeranca::withReasons(const QString& text, const ClientDataSet& record) {
    QString shown = text;
    for (const QString& reason : record.applyErrors()) {
        shown += QLatin1Char('\r') + reason;
    }
    return shown;
}

// Shows the record page with the keyboard in its first control, so that what
// the user types next goes into the record.
void TfrmHeranca::showCadastro(bool first) {
    // The page has to be turned first: controls on a hidden page would fail the visibility test
    // below.
    pclPrincipal->setCurrentWidget(tbsCadastro);
    // For a record opened by "Editar", a control of the page that already has the keyboard keeps
    // it.
    if (!first && tbsCadastro->isAncestorOf(QApplication::focusWidget())) {
        return;
    }
    // The form's tab order decides which control of the page comes first.
    for (QWidget* widget = nextInFocusChain(); widget && widget != this;
         widget = widget->nextInFocusChain()) {
        // The focus chain is a ring, so the loop ends on coming back to the form; if no control
        // fits, the focus stays where it is. isVisibleTo(this) skips controls on hidden inner
        // pages but does not require the form itself to be on screen.
        if (tbsCadastro->isAncestorOf(widget) && widget->isVisibleTo(this) && widget->isEnabled() &&
            (widget->focusPolicy() & Qt::TabFocus)) {
            widget->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void TfrmHeranca::spbIncluirClick() {
    ClientDataSet* record = cadastro();
    if (!record->active()) {
        record->open();
    }
    // What the server refused before is not sent again with the new record.
    if (!editing(record) && record->changeCount() > 0) {
        record->cancelUpdates();
    }
    record->append();
    // A new record starts in the first box, wherever the last one was left.
    showCadastro(true);
}

void TfrmHeranca::spbEditarClick() {
    ClientDataSet* search = pesquisa();
    ClientDataSet* record = cadastro();
    if (!search->active() || search->isEmpty()) {
        return;
    }
    // The record is closed before its parameter changes, so that the open() below reads it afresh
    // with the new key.
    record->close();
    record->fetchParams();
    // A provider without a parameter gives the key nowhere to go. Here that is an error, while
    // followSearch() quietly does nothing in the same case.
    if (record->params().isEmpty()) {
        throw Error(QStringLiteral("List index out of bounds (0)"));
    }
    // By convention the record's first parameter is its key and the search's first column holds
    // that key. followSearch() and the listing button depend on the same column order.
    data::Param& key = record->params()[0];
    key.type = data::FieldType::Integer;
    key.value = Variant(search->field(0)->asInteger());
    record->open();
    // Edits a browsing record; a record that is gone comes back empty and is inserted.
    dsrCadastro->edit();
    showCadastro();
}

void TfrmHeranca::spbExcluirClick() {
    ClientDataSet* record = cadastro();
    if (!record->active()) {
        return;
    }
    if (ui::messageBox(QStringLiteral("Deseja excluir o registro ?"), ConfirmTitle,
                       MessageIcon::Information,
                       MessageButtons::YesNoDefaultNo) != MessageAnswer::Yes) {
        return;
    }
    // Takes the record out of the local dataset only; applyUpdates() sends the deletion, and an
    // answer of 0 is taken as success.
    record->deleteRecord();
    const bool applied = record->applyUpdates(0) == 0;
    if (applied) {
        dsrCadastroDataChange(nullptr);
        pesquisa()->refresh();
        keysAsPrinted(*pesquisa());
        pclPrincipal->setCurrentWidget(tbsConsulta);
        ui::messageBox(QStringLiteral("Dados excluidos !"), ConfirmTitle, MessageIcon::Information,
                       MessageButtons::Ok);
    } else {
        // The refused deletion is not kept to be sent again by a later save:
        // the record goes back to what was read, with the reasons shown.
        const QString shown =
            withReasons(QStringLiteral("Não foi possível exluir o registro ! "), *record);
        record->cancelUpdates();
        dsrCadastroDataChange(nullptr);
        pclPrincipal->setCurrentWidget(tbsConsulta);
        ui::messageBox(shown, ErrorTitle, MessageIcon::Error, MessageButtons::Ok);
    }
}

// cancel() drops what is typed but not posted, cancelUpdates() what is posted but not applied.
// After a refused save the changes are of the second kind, so cancel() alone would leave them to
// be sent with a later save.
void TfrmHeranca::spbCancelarClick() {
    ClientDataSet* record = cadastro();
    if (record->active()) {
        record->cancel();
    }
    record->cancelUpdates();
    record->close();
    dsrCadastroDataChange(nullptr);
    pclPrincipal->setCurrentWidget(tbsConsulta);
}

void TfrmHeranca::spbSalvarClick() {
    ClientDataSet* record = cadastro();
    // Goes on without an open edit too: a refused save leaves the record posted with its changes
    // pending, and pressing "Salvar" again sends them without another post().
    if (!record->active() || (!editing(record) && !holdsUnsavedChanges())) {
        return;
    }
    if (ui::messageBox(QStringLiteral("Deseja salvar o registro ?"), ConfirmTitle,
                       MessageIcon::Information, MessageButtons::YesNo) != MessageAnswer::Yes) {
        return;
    }
    if (editing(record)) {
        record->post();
    }
    // ApplySave, when set, replaces the plain apply and must keep its meaning: 0 for success,
    // anything else for a refusal.
    const bool applied = (ApplySave ? ApplySave(*record) : record->applyUpdates(0)) == 0;
    dsrCadastroDataChange(nullptr);
    // Runs after a refused save as well as after a good one, and before either message is shown.
    if (AfterSave) {
        AfterSave();
    }
    if (applied) {
        // The search's rows show the record as now stored.
        if (pesquisa() && pesquisa()->active()) {
            // Handled on its own because the record is already stored: trouble in refreshing the
            // list must not keep the success from being reported.
            ui::handled([this] {
                pesquisa()->refresh();
                keysAsPrinted(*pesquisa());
            });
        }
        pclPrincipal->setCurrentWidget(tbsConsulta);
        ui::messageBox(QStringLiteral("Dados salvos com êxito !"), ConfirmTitle,
                       MessageIcon::Information, MessageButtons::Ok);
    } else {
        // The changes are kept and the record page is shown, so the user can correct them and save
        // again or cancel.
        pclPrincipal->setCurrentWidget(tbsCadastro);
        ui::messageBox(withReasons(QStringLiteral("Problemas ao salvar ! "), *record), ErrorTitle,
                       MessageIcon::Error, MessageButtons::Ok);
    }
}

void TfrmHeranca::spbSairClick() {
    reject();
}

// "Sair" and the title bar's close button both end up here, since QDialog turns a close into
// reject(). The returns inside the lambda leave only the lambda: with no open record, or nothing
// edited, leave stays true and the form closes.
void TfrmHeranca::reject() {
    ClientDataSet* record = cadastro();
    bool leave = true;
    ui::handled([&] {
        if (!record || !record->active()) {
            return;
        }
        // What is still in a box counts as typed.
        if (editing(record)) {
            // Clicking "Sair" moves no focus, so the box being typed in has not been left. Its
            // text is fetched before the record is tested for edits.
            dsrCadastro->updateRecord();
        }
        if (!holdsEdits()) {
            // An edit with nothing typed in it ends with the form.
            record->cancel();
            return;
        }
        leave = ui::messageBox(QStringLiteral("Há alterações não salvas em: %1.\rDeseja sair "
                                              "assim mesmo e perdê-las ?")
                                   .arg(registerName()),
                               ConfirmTitle, MessageIcon::Warning,
                               MessageButtons::YesNoDefaultNo) == MessageAnswer::Yes;
        if (leave) {
            record->cancel();
            record->cancelUpdates();
            record->close();
            dsrCadastroDataChange(nullptr);
        }
    });
    if (leave) {
        QDialog::reject();
    }
}

bool TfrmHeranca::holdsEdits() const {
    const ClientDataSet* record = cadastro();
    // An open edit counts only once something in it has changed, so "Editar" followed straight by
    // "Sair" asks nothing. Posted changes the server refused count whatever the state.
    return (editing(record) && (record->modified() || detailEdited())) || holdsUnsavedChanges();
}

QString TfrmHeranca::registerName() const {
    // The register named as the main window names it when it closes.
    static const QHash<QString, QString> registers = {
        {QString::fromLatin1(schema::dspEditora), QStringLiteral("Editora")},
        {QString::fromLatin1(schema::dspLivro), QStringLiteral("Livros")},
        {QString::fromLatin1(schema::dspPessoa), QStringLiteral("Pessoas")},
        {QString::fromLatin1(schema::dspEmprestimo), QStringLiteral("Empréstimo")},
    };
    const ClientDataSet* record = cadastro();
    // A provider that is not in the table, or a form without a record dataset, is named by the
    // window's title.
    return record ? registers.value(record->providerName(), windowTitle()) : windowTitle();
}

void TfrmHeranca::followSearch() {
    ClientDataSet* search = pesquisa();
    ClientDataSet* record = cadastro();
    // An edit in progress or a refused change must survive a turn of the page, so the record is
    // not reloaded over it.
    if (!search || !record || editing(record) || holdsUnsavedChanges() || !search->active() ||
        search->isEmpty()) {
        return;
    }
    const Variant chosen(search->field(0)->asInteger());
    // The record already shows this key, so turning pages does not fetch it again. With record 15
    // open and row 16 now current, it is closed and reopened with 16.
    if (record->active() && !record->isEmpty() && record->field(0)->value() == chosen) {
        return;
    }
    record->close();
    record->fetchParams();
    if (record->params().isEmpty()) {
        return;
    }
    data::Param& key = record->params()[0];
    key.type = data::FieldType::Integer;
    key.value = chosen;
    record->open();
    dsrCadastroDataChange(nullptr);
}

void TfrmHeranca::spbPesquisarClick() {
    const QString text = edtPesquisar->text();
    if (blank(text)) {
        // Nothing typed: the whole register, from its first key.
        listedBefore_ = 0;
        listar(0);
        return;
    }
    QString failure;
    try {
        // The caption and the "Próximos" button belong to the keyed listing; the result of a text
        // search has neither.
        hideListing();
        ClientDataSet* search = pesquisa();
        // The request is set between close() and open(), so that the opening fetches with it. The
        // chosen parameter goes as its index in cmbParametros, which makes the order of those
        // entries part of the request.
        search->close();
        // The text goes as typed, blanks and all.
        search->dataRequest(schema::makeSearchRequest(cmbParametros->currentIndex(), text));
        search->open();
        keysAsPrinted(*search);
        return;
    } catch (...) {
        // Only the text is taken inside the handler. The message box runs its own event loop, so
        // it is shown after the exception has been dealt with.
        failure = ui::exceptionMessage(std::current_exception());
    }
    ui::messageBox(QStringLiteral("Problemas ao consultar dados !\rErro : ") + failure, ErrorTitle,
                   MessageIcon::Error, MessageButtons::Ok);
}

void TfrmHeranca::listar(qint32 after) {
    QString failure;
    try {
        ClientDataSet* search = pesquisa();
        search->close();
        search->dataRequest(schema::makeListingRequest(cmbParametros->currentIndex(), after));
        search->open();
        keysAsPrinted(*search);
        const int rows = search->recordCount();
        // A full page is taken to mean that more may follow. If 200 rows came in pages of 100, the
        // second page would be full and keep the button; the third would come back empty and say
        // "Não há mais registros."
        const bool more = rows == schema::ListingPage;
        if (rows == 0) {
            lblListagem->setText(listedBefore_ == 0 ? QStringLiteral("Nenhum registro cadastrado.")
                                                    : QStringLiteral("Não há mais registros."));
        } else {
            // The numbers are positions in the listing, not keys. With 100 rows listed before and
            // 37 in this page the caption reads "101 a 137" and adds that the list ends there, if
            // a full page is larger than 37.
            lblListagem->setText(
                QStringLiteral("Todos os registros, por código: %1 a %2%3")
                    .arg(listedBefore_ + 1)
                    .arg(listedBefore_ + rows)
                    .arg(more ? QStringLiteral(".") : QStringLiteral(" (o fim da lista).")));
        }
        lblListagem->show();
        btnProximos->setVisible(more);
        pclPrincipal->setCurrentWidget(tbsConsulta);
        return;
    } catch (...) {
        failure = ui::exceptionMessage(std::current_exception());
    }
    // After a failure the old caption and button would describe rows that are no longer shown.
    hideListing();
    ui::messageBox(QStringLiteral("Problemas ao consultar dados !\rErro : ") + failure, ErrorTitle,
                   MessageIcon::Error, MessageButtons::Ok);
}

void TfrmHeranca::hideListing() {
    lblListagem->hide();
    btnProximos->hide();
}

void TfrmHeranca::spbDevolverClick() {
    ClientDataSet* search = pesquisa();
    // With no row to hand back the form stays open. Otherwise the search's current row is the
    // answer, and it has to be read before the form is destroyed, because FormDestroy() closes the
    // search.
    if (search->active() && !search->isEmpty()) {
        accept();
    }
}

void TfrmHeranca::FormDestroy() {
    if (ClientDataSet* search = pesquisa()) {
        search->close();
    }
}

// Held as pointers to members, so one table serves every form of this class; installKeyboard()
// binds each to the buttons of its own form.
QList<ButtonKey> ButtonKeys() {
    return {
        {&TfrmHeranca::spbIncluir, QKeySequence(Qt::Key_F2)},
        {&TfrmHeranca::spbEditar, QKeySequence(Qt::Key_F3)},
        {&TfrmHeranca::spbExcluir, QKeySequence(Qt::Key_F4)},
        {&TfrmHeranca::spbPesquisar, QKeySequence(Qt::Key_F5)},
        {&TfrmHeranca::spbSalvar, QKeySequence(Qt::CTRL | Qt::Key_S)},
        {&TfrmHeranca::spbDevolver, QKeySequence(Qt::Key_F6)},
    };
}

void TfrmHeranca::installKeyboard() {
    connect(edtPesquisar, &QLineEdit::returnPressed, this,
            [this] { ui::handled([this] { spbPesquisarClick(); }); });
    ui::upperCaseTyping(edtPesquisar);
    for (const ButtonKey& key : ButtonKeys()) {
        QToolButton* button = this->*key.button;
        // Owned by the button: the key works while the button is shown and enabled.
        auto* shortcut = new QShortcut(key.keys, button);
        // The key works wherever the focus is in this window, including while the user types in a
        // box.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, button, [button] {
            if (button->isVisible() && button->isEnabled()) {
                button->click();
            }
        });
        // Shows the key beside the caption, such as "Editar (F3)", with modifiers spelled as the
        // platform does.
        button->setToolTip(QStringLiteral("%1 (%2)").arg(
            button->text(), key.keys.toString(QKeySequence::NativeText)));
    }
    // Written by hand because Escape has no entry in ButtonKeys(); keyPressEvent() handles it, as
    // it may have to ask first.
    spbCancelar->setToolTip(QStringLiteral("Cancelar (Esc)"));
}

} // namespace folio::client
