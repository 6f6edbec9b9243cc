#include "client/untCadLivro.h"

#include "client/DeskReservas.h"
#include "client/FormLayout.h"
#include "client/FormOpener.h"
#include "client/untCadEditora.h"
#include "client/untDMPrincipal.h"
#include "client/untEtiquetas.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/MessageBox.h"
#include "schema/Contract.h"
#include "schema/Isbn.h"

namespace folio::client {

using clientdataset::ClientDataSet;
using clientdataset::DataSetState;
using ui::GridOption;
using ui::NavigatorButton;

TfrmCadLivro* frmCadLivro = nullptr;

namespace {

// The height the catalogue's rows add to the base form's.
constexpr int CatalogueHeight = 80;

} // namespace

TfrmCadLivro::TfrmCadLivro(const DeskModules& modules, QWidget* owner)
    : TfrmHeranca(owner), DMPrincipal(modules.principal), modules_(modules) {
    setWindowTitle(QStringLiteral("Cadastro de Livros"));
    DBGrid1->setColumns({{QStringLiteral("IDLIVRO"), QStringLiteral("Código"), -1},
                         {QStringLiteral("LIVRO"), QStringLiteral("Livro"), 300}});
    dsrItem = new ui::DataSource(this);

    QWidget* page = tbsCadastro;
    Label1 = layout::label(page, QStringLiteral("Código : "), 20, 16);
    DBText1 = layout::dbText(page, dsrCadastro, QStringLiteral("IDLIVRO"), 69, 16, 65);
    Label2 = layout::label(page, QStringLiteral("Livro : "), 140, 16);
    DBEdit1 = layout::dbEdit(page, dsrCadastro, QStringLiteral("LIVRO"), 179, 13, 356);
    Label3 = layout::label(page, QStringLiteral("Editora : "), 20, 51);
    // The publisher's name comes from the picker only.
    DBEdit2 = layout::dbEdit(page, dsrCadastro, QStringLiteral("EDITORA"), 76, 48, 243);
    DBEdit2->setReadOnly(true);
    spbEditora = new QToolButton(page);
    spbEditora->setText(QStringLiteral("..."));
    // Tab reaches it and Space opens the picker: the publisher is chosen by
    // keyboard too.
    spbEditora->setFocusPolicy(Qt::StrongFocus);
    spbEditora->setGeometry(325, 48, 23, 22);
    Label4 = layout::label(page, QStringLiteral("Quantidade : "), 361, 51);
    DBEdit3 = layout::dbEdit(page, dsrCadastro, QStringLiteral("QUANTIDADE"), 436, 49, 37);
    spbGerar = new QToolButton(page);
    spbGerar->setText(QStringLiteral("Gerar"));
    spbGerar->setFocusPolicy(Qt::NoFocus);
    spbGerar->setGeometry(479, 48, 50, 22);
    spbEtiquetas = new QToolButton(page);
    spbEtiquetas->setText(QStringLiteral("Etiquetas"));
    spbEtiquetas->setFocusPolicy(Qt::NoFocus);
    spbEtiquetas->setGeometry(535, 48, 61, 22);

    // No copy is typed into: no in-place editing, and deleting goes through
    // the navigator's confirmation.
    DBGrid2 = new ui::DBGrid(page);
    DBGrid2->setGeometry(17, 76, 579, 86);
    DBGrid2->setOptions(ui::DefaultGridOptions & ~ui::GridOptions(GridOption::Editing) &
                        ~ui::GridOptions(GridOption::ConfirmDelete));
    DBGrid2->setColumns(
        {{QStringLiteral("ITEM"), QStringLiteral("Item"), -1},
         {QStringLiteral("STATUS"), QStringLiteral("Status"), -1},
         {QStringLiteral("DATA_ENTRADA"), QStringLiteral("Data de Entrada"), 150},
         // The copy's key as its label prints it; a new copy
         // gets its key from the server at the save, and
         // shows "(novo)" until then.
         {QStringLiteral("IDLIVRO_ITEM"), QStringLiteral("Exemplar"), 70, true, true}});
    DBGrid2->setDataSource(dsrItem);
    DBNavigator1 = new ui::DBNavigator(page);
    DBNavigator1->setGeometry(17, 168, 585, 25);
    DBNavigator1->setVisibleButtons(
        {NavigatorButton::First, NavigatorButton::Prior, NavigatorButton::Next,
         NavigatorButton::Last, NavigatorButton::Insert, NavigatorButton::Delete,
         NavigatorButton::Edit, NavigatorButton::Post, NavigatorButton::Cancel});
    DBNavigator1->setDataSource(dsrItem);

    // The catalogue takes three rows below the copies: the form grows by them.
    setClientSize(618, 316 + CatalogueHeight);
    pclPrincipal->setGeometry(0, pnlTopo->height(), 618, 316 + CatalogueHeight - pnlTopo->height());
    lblAutor = layout::label(page, QStringLiteral("Autor : "), 20, 206);
    DBEditAutor = layout::dbEdit(page, dsrCadastro, QStringLiteral("AUTOR"), 76, 203, 300);
    lblAno = layout::label(page, QStringLiteral("Ano : "), 386, 206);
    DBEditAno = layout::dbEdit(page, dsrCadastro, QStringLiteral("ANO"), 418, 203, 45);
    lblEdicao = layout::label(page, QStringLiteral("Edição : "), 471, 206);
    DBEditEdicao = layout::dbEdit(page, dsrCadastro, QStringLiteral("EDICAO"), 520, 203, 76);
    lblIsbn = layout::label(page, QStringLiteral("ISBN : "), 20, 233);
    DBEditIsbn = layout::dbEdit(page, dsrCadastro, QStringLiteral("ISBN"), 76, 230, 130);
    lblClassificacao = layout::label(page, QStringLiteral("Classificação : "), 300, 233);
    DBEditClassificacao =
        layout::dbEdit(page, dsrCadastro, QStringLiteral("CLASSIFICACAO"), 380, 230, 216);
    lblAssunto = layout::label(page, QStringLiteral("Assunto : "), 20, 260);
    DBEditAssunto = layout::dbEdit(page, dsrCadastro, QStringLiteral("ASSUNTO"), 76, 257, 520);
    spbBuscar = new QToolButton(page);
    spbBuscar->setText(QStringLiteral("Buscar"));
    spbBuscar->setToolTip(
        QStringLiteral("Busca o registro do livro nos servidores de catálogo, pelo ISBN ou "
                       "pelo título e autor"));
    spbBuscar->setFocusPolicy(Qt::NoFocus);
    spbBuscar->setGeometry(212, 229, 60, 22);
    buscaCatalogo = std::make_unique<BuscaCatalogo>(this, DMPrincipal);
    ui::onClick(spbBuscar, [this] { spbBuscarClick(); });
    connect(DBEditIsbn, &QLineEdit::returnPressed, this, [this] {
        ui::handled([this] {
            if (DMPrincipal->cdsLivro.state() != DataSetState::Insert) {
                return;
            }
            const schema::Isbn isbn = schema::readIsbn(DBEditIsbn->text());
            if (!isbn.valid()) {
                return;
            }
            if (ui::messageBox(QStringLiteral("Deseja buscar o registro do ISBN %1 nos "
                                              "servidores de catálogo ?")
                                   .arg(isbn.digits),
                               QStringLiteral("Confirmação !"), ui::MessageIcon::Information,
                               ui::MessageButtons::YesNo) == ui::MessageAnswer::Yes) {
                spbBuscarClick();
            }
        });
    });
    setTabOrder(DBNavigator1, DBEditAutor);
    setTabOrder(DBEditAutor, DBEditAno);
    setTabOrder(DBEditAno, DBEditEdicao);
    setTabOrder(DBEditEdicao, DBEditIsbn);
    setTabOrder(DBEditIsbn, DBEditClassificacao);
    setTabOrder(DBEditClassificacao, DBEditAssunto);

    // A barcode reader types an ISBN's 13 digits: the search by ISBN is chosen
    // for them, and the reader's Enter runs it. No key has 13 digits.
    connect(edtPesquisar, &QLineEdit::textChanged, this, [this](const QString& text) {
        const int isbn = int(schema::LivroPesquisa::Isbn);
        if (cmbParametros->count() > isbn && schema::isScannedIsbn(text.trimmed())) {
            cmbParametros->setCurrentIndex(isbn);
        }
    });

    ui::onClick(spbGerar, [this] { spbGerarClick(); });
    // "Salvar" checks the quantity first; its key clicks the button too.
    disconnect(spbSalvar, &QAbstractButton::clicked, nullptr, nullptr);
    ui::onClick(spbSalvar, [this] { spbSalvarClick(); });
    connect(DBEdit3, &QLineEdit::textEdited, this, [this] { quantidadeDigitada_ = true; });
    connect(dsrCadastro, &ui::DataSource::stateChanged, this, [this] {
        if (!dsrCadastro->isEditing()) {
            quantidadeDigitada_ = false;
        }
    });
    ui::onClick(spbEditora, [this] { spbEditoraClick(); });
    setTabOrder(DBEdit2, spbEditora);
    setTabOrder(spbEditora, DBEdit3);
    ui::onClick(spbEtiquetas, [this] { spbEtiquetasClick(); });

    dsrCadastro->setDataSet(&DMPrincipal->cdsLivro);
    dsrPesquisa->setDataSet(&DMPrincipal->cdsLivroPesquisa);
    dsrItem->setDataSet(&DMPrincipal->cdsLivroItem);
    OnShow = [this] { FormShow(); };
    reservas::oferecerNoLivro(*this, modules_);
}

void TfrmCadLivro::FormShow() {
    cmbParametros->addItem(QStringLiteral("1 - Código"));
    cmbParametros->addItem(QStringLiteral("2 - Livro"));
    cmbParametros->addItem(QStringLiteral("3 - Autor"));
    cmbParametros->addItem(QStringLiteral("4 - ISBN"));
    cmbParametros->addItem(QStringLiteral("5 - Assunto"));
    cmbParametros->addItem(QStringLiteral("6 - Palavra"));
    cmbParametros->setCurrentIndex(0);
}

void TfrmCadLivro::spbGerarClick() {
    ClientDataSet& livro = DMPrincipal->cdsLivro;
    ClientDataSet& copias = DMPrincipal->cdsLivroItem;
    if (!livro.active() || livro.isEmpty() || !editing(&livro)) {
        return;
    }
    // The quantity just typed counts, though the focus is still in its box.
    dsrCadastro->updateRecord();
    const int n = DMPrincipal->cdsLivroQUANTIDADE->asInteger();
    // Cleared even when the quantity is then refused as too small, as "Salvar" objects only to
    // missing copies.
    quantidadeDigitada_ = false;
    // The book gets as many copies as the quantity says, counting those it
    // has: "Gerar" again (or a double click) adds nothing, a larger quantity
    // the difference. A copy started with the navigator is the first new one.
    const int started = copias.state() == DataSetState::Insert ? 1 : 0;
    // A copy still being inserted is in recordCount but not yet posted, so it is left out. With
    // two posted copies and one started, recordCount is 3 and has is 2.
    const int has = copias.recordCount() - started;
    // A quantity of zero or less gives no message and falls through to the loop, which then makes
    // no pass.
    if (n > 0 && n < has) {
        // Copies are taken away one by one with the navigator, never by
        // guessing which ones: some may be out on loan.
        ui::messageBox(QStringLiteral("O livro já tem %1 exemplares: para ficar com %2, exclua "
                                      "os que sobram com o navegador !")
                           .arg(has)
                           .arg(n),
                       QStringLiteral("Aviso !"), ui::MessageIcon::Warning, ui::MessageButtons::Ok);
        return;
    }
    // The grid and the navigator are told once, when every copy is in.
    copias.disableControls();
    try {
        // With has 2 and n 5 it makes three passes, for i 2, 3 and 4. If a copy was already
        // started, the first pass posts that one and the other two append their own, which gives
        // five copies either way.
        for (int i = has; i < n; ++i) {
            if (copias.state() != DataSetState::Insert) {
                copias.append();
            }
            copias.post();
        }
    } catch (...) {
        // Every disableControls needs its enableControls, or the grid and navigator would stay
        // frozen after a failed post. Copies posted before the failure remain, and since has is
        // counted afresh, the next "Gerar" adds only what is still missing.
        copias.enableControls();
        throw;
    }
    copias.enableControls();
}

void TfrmCadLivro::spbEditoraClick() {
    if (!editing(&DMPrincipal->cdsLivro)) {
        return;
    }
    pick<TfrmCadEditora>(frmCadEditora, this, modules_, [this](TfrmCadEditora& form) {
        const ClientDataSet* editoras = form.dsrPesquisa->dataSet();
        // With no row to take from, the book keeps the publisher it had.
        if (!editoras->active() || editoras->isEmpty()) {
            return;
        }
        // Key and name are set together: the box shows only the name, so a key changed alone would
        // go unnoticed.
        DMPrincipal->cdsLivroIDEDITORA->setAsInteger(
            editoras->fieldByName(QStringLiteral("IDEDITORA")).asInteger());
        DMPrincipal->cdsLivroEDITORA->setAsString(
            editoras->fieldByName(QStringLiteral("EDITORA")).asString());
    });
}

void TfrmCadLivro::spbSalvarClick() {
    // Without a typed quantity the book is saved whatever the number says, so a book whose
    // quantity and copies already differ can still be corrected in other fields.
    if (quantidadeDigitada_ && editing(cadastro())) {
        // Moves the text of the focused box into the field; without it the comparison would use
        // the old quantity.
        dsrCadastro->updateRecord();
        const int typed = DMPrincipal->cdsLivroQUANTIDADE->asInteger();
        // With 5 typed and 3 copies present the save stops here, and the flag stays set, so it
        // stops again until "Gerar" runs or the number is lowered. An equal or smaller quantity
        // goes through.
        if (typed > DMPrincipal->cdsLivroItem.recordCount()) {
            ui::messageBox(QStringLiteral("A quantidade %1 ainda não foi gerada: clique em "
                                          "\"Gerar\" para criar os exemplares !")
                               .arg(typed),
                           QStringLiteral("Aviso !"), ui::MessageIcon::Warning,
                           ui::MessageButtons::Ok);
            DBEdit3->setFocus();
            return;
        }
    }
    TfrmHeranca::spbSalvarClick();
}

void TfrmCadLivro::spbBuscarClick() {
    // What is typed in the ISBN box counts, though the focus is still there.
    dsrCadastro->updateRecord();
    buscaCatalogo->buscar();
}

void TfrmCadLivro::spbEtiquetasClick() {
    ClientDataSet& livro = DMPrincipal->cdsLivro;
    ClientDataSet& copias = DMPrincipal->cdsLivroItem;
    auto warn = [](const QString& text) {
        ui::messageBox(text, QStringLiteral("Aviso !"), ui::MessageIcon::Warning,
                       ui::MessageButtons::Ok);
    };
    if (!livro.active() || livro.isEmpty() || !copias.active()) {
        warn(QStringLiteral("Abra um livro para imprimir as etiquetas dos seus exemplares !"));
        return;
    }
    // New copies have no key of their own until the book is saved.
    if (livro.changeCount() > 0 || (editing(&livro) && (livro.modified() || copias.modified()))) {
        warn(QStringLiteral("Salve o livro antes de imprimir as etiquetas dos seus exemplares !"));
        return;
    }
    // Every copy of the book; the labels form lets the librarian leave some out.
    QList<int> rows;
    for (int row = 0; row < copias.recordCount(); ++row) {
        rows.append(row);
    }
    const QString title = DMPrincipal->cdsLivroLIVRO->asString();
    QList<CopyLabel> labels;
    for (int row : rows) {
        labels.append({copias.valueInRow(row, *DMPrincipal->cdsLivroItemIDLIVRO_ITEM).toInt(),
                       title, DMPrincipal->cdsLivroAUTOR->asString(),
                       DMPrincipal->cdsLivroCLASSIFICACAO->asString()});
    }
    if (labels.isEmpty()) {
        warn(QStringLiteral("O livro %1 não tem exemplares !").arg(title));
        return;
    }
    FormReference<TfrmEtiquetas> form(frmEtiquetas, this, modules_);
    form->setCopies(labels,
                    labels.size() == 1
                        ? QStringLiteral("1 exemplar de %1").arg(title)
                        : QStringLiteral("%1 exemplares de %2").arg(labels.size()).arg(title));
    form->exec();
}

} // namespace folio::client
