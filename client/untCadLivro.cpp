#include "client/untCadLivro.h"

#include "client/DeskReservas.h"
#include "client/DeskRole.h"
#include "client/EstadoExemplarForm.h"
#include "client/FormLayout.h"
#include "client/FormOpener.h"
#include "client/HistoricoEmprestimos.h"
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
    spbEstado = new QToolButton(page);
    spbEstado->setText(QStringLiteral("Estado"));
    spbEstado->setToolTip(QStringLiteral("Extraviado, baixado, em reparo ou de volta à estante"));
    spbEstado->setFocusPolicy(Qt::NoFocus);
    spbEstado->setGeometry(17, 286, 70, 22);
    spbHistorico = new QToolButton(page);
    spbHistorico->setText(QStringLiteral("Histórico"));
    spbHistorico->setToolTip(QStringLiteral("Os empréstimos do exemplar escolhido"));
    spbHistorico->setFocusPolicy(Qt::NoFocus);
    spbHistorico->setGeometry(93, 286, 72, 22);
    // Only the collection changes a copy's state (the server refuses the others).
    spbEstado->setVisible(mesa::podeAlterar(QString::fromLatin1(schema::dspLivro)));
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
    ui::onClick(spbEstado, [this] { spbEstadoClick(); });
    ui::onClick(spbHistorico, [this] { spbHistoricoClick(); });
    disconnect(spbExcluir, &QAbstractButton::clicked, nullptr, nullptr);
    ui::onClick(spbExcluir, [this] { spbExcluirClick(); });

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
    quantidadeDigitada_ = false;
    // The book gets as many copies as the quantity says, counting those it
    // has: "Gerar" again (or a double click) adds nothing, a larger quantity
    // the difference. A copy started with the navigator is the first new one.
    const int started = copias.state() == DataSetState::Insert ? 1 : 0;
    const int has = copias.recordCount() - started;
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
        for (int i = has; i < n; ++i) {
            if (copias.state() != DataSetState::Insert) {
                copias.append();
            }
            copias.post();
        }
    } catch (...) {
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
        if (!editoras->active() || editoras->isEmpty()) {
            return;
        }
        DMPrincipal->cdsLivroIDEDITORA->setAsInteger(
            editoras->fieldByName(QStringLiteral("IDEDITORA")).asInteger());
        DMPrincipal->cdsLivroEDITORA->setAsString(
            editoras->fieldByName(QStringLiteral("EDITORA")).asString());
    });
}

void TfrmCadLivro::spbSalvarClick() {
    if (quantidadeDigitada_ && editing(cadastro())) {
        dsrCadastro->updateRecord();
        const int typed = DMPrincipal->cdsLivroQUANTIDADE->asInteger();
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
    // A copy lost or withdrawn needs no label.
    for (int row = 0; row < copias.recordCount(); ++row) {
        const QString status =
            copias.valueInRow(row, *DMPrincipal->cdsLivroItemSTATUS).toString().trimmed();
        if (status != QLatin1String(schema::statusExtraviado) &&
            status != QLatin1String(schema::statusBaixado)) {
            rows.append(row);
        }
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

void TfrmCadLivro::reread() {
    ClientDataSet& livro = DMPrincipal->cdsLivro;
    const bool edited = editing(&livro);
    if (edited) {
        livro.cancel();
    }
    livro.refresh();
    if (edited && !livro.isEmpty()) {
        dsrCadastro->edit();
    }
}

qint32 TfrmCadLivro::copiaEscolhida() {
    ClientDataSet& livro = DMPrincipal->cdsLivro;
    ClientDataSet& copias = DMPrincipal->cdsLivroItem;
    auto warn = [](const QString& text) {
        ui::messageBox(text, QStringLiteral("Aviso !"), ui::MessageIcon::Warning,
                       ui::MessageButtons::Ok);
    };
    if (!livro.active() || livro.isEmpty() || !copias.active() || copias.isEmpty()) {
        warn(QStringLiteral("Abra um livro e escolha um dos seus exemplares !"));
        return 0;
    }
    if (livro.changeCount() > 0 || copias.state() == DataSetState::Insert ||
        (editing(&livro) && (livro.modified() || copias.modified()))) {
        warn(QStringLiteral("Salve o livro antes de mudar o estado ou ver o histórico de um "
                            "exemplar !"));
        return 0;
    }
    return DMPrincipal->cdsLivroItemIDLIVRO_ITEM->asInteger();
}

void TfrmCadLivro::spbEstadoClick() {
    const qint32 copy = copiaEscolhida();
    if (copy <= 0) {
        return;
    }
    const int row = DMPrincipal->cdsLivroItem.recNo();
    TfrmEstadoExemplar form(*modules_.emprestimo, copy, this);
    if (form.exec() != QDialog::Accepted) {
        return;
    }
    // The copies as the server holds them now, the same one chosen.
    reread();
    if (row > 0 && row <= DMPrincipal->cdsLivroItem.recordCount()) {
        DMPrincipal->cdsLivroItem.setRecNo(row);
    }
    reservas::avisarSeparados(this, form.resposta().separados);
}

void TfrmCadLivro::spbHistoricoClick() {
    const qint32 copy = copiaEscolhida();
    if (copy <= 0) {
        return;
    }
    TfrmHistorico form(*modules_.emprestimo, schema::HistoricoDe::Exemplar, copy,
                       QStringLiteral("exemplar %1 de %2")
                           .arg(copy, 6, 10, QLatin1Char('0'))
                           .arg(DMPrincipal->cdsLivroLIVRO->asString()),
                       this);
    form.exec();
}

void TfrmCadLivro::spbExcluirClick() {
    ClientDataSet& livro = DMPrincipal->cdsLivro;
    ClientDataSet& copias = DMPrincipal->cdsLivroItem;
    if (!livro.active() || livro.isEmpty() || livro.state() == DataSetState::Insert ||
        !copias.active()) {
        TfrmHeranca::spbExcluirClick();
        return;
    }
    // Whether any copy was ever lent: the history that a deletion would lose.
    QList<qint32> keys;
    int lines = 0;
    for (int row = 0; row < copias.recordCount(); ++row) {
        const qint32 copy = copias.valueInRow(row, *DMPrincipal->cdsLivroItemIDLIVRO_ITEM).toInt();
        keys.append(copy);
        if (copy > 0) {
            lines += modules_.emprestimo->AbrirHistorico({schema::HistoricoDe::Exemplar, copy, 0});
        }
    }
    modules_.emprestimo->cdsHistorico.close();
    if (lines == 0) {
        TfrmHeranca::spbExcluirClick();
        return;
    }
    if (ui::messageBox(QStringLiteral("O livro %1 tem %2 empréstimo(s) no histórico e não pode ser "
                                      "excluído, para que o histórico não se perca. Deseja dar "
                                      "baixa nos seus exemplares ?")
                           .arg(DMPrincipal->cdsLivroLIVRO->asString())
                           .arg(lines),
                       QStringLiteral("Confirmação !"), ui::MessageIcon::Warning,
                       ui::MessageButtons::YesNoDefaultNo) != ui::MessageAnswer::Yes) {
        return;
    }
    QStringList refused;
    for (qint32 copy : keys) {
        const schema::RespostaEstado atual =
            modules_.emprestimo->EstadoExemplar({schema::AcaoEstado::Ler, copy});
        if (atual.estado == QLatin1String(schema::statusBaixado)) {
            continue;
        }
        try {
            modules_.emprestimo->EstadoExemplar({schema::AcaoEstado::Mudar, copy,
                                                 QString::fromLatin1(schema::statusBaixado),
                                                 QStringLiteral("baixa do livro")});
        } catch (...) {
            refused << ui::exceptionMessage(std::current_exception());
        }
    }
    reread();
    if (refused.isEmpty()) {
        ui::messageBox(QStringLiteral("Os exemplares do livro foram baixados !"),
                       QStringLiteral("Aviso !"), ui::MessageIcon::Information,
                       ui::MessageButtons::Ok);
    } else {
        ui::messageBox(QStringLiteral("Alguns exemplares não foram baixados ! \r") +
                           refused.join(QLatin1Char('\r')),
                       QStringLiteral("Erro !"), ui::MessageIcon::Error, ui::MessageButtons::Ok);
    }
}

} // namespace folio::client
