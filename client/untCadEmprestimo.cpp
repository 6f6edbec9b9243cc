#include "client/untCadEmprestimo.h"

#include "client/DeskReservas.h"
#include "client/ExemplarScan.h"
#include "client/FormLayout.h"
#include "client/FormOpener.h"
#include "client/Receipts.h"
#include "client/untCadLivro.h"
#include "client/untCadPessoa.h"
#include "client/untDMEmprestimo.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/MessageBox.h"
#include "schema/Contract.h"

#include <QKeyEvent>

namespace folio::client {

using clientdataset::ClientDataSet;
using clientdataset::DataSetState;
using ui::NavigatorButton;

TfrmCadEmprestimo* frmCadEmprestimo = nullptr;

namespace {

QPushButton* button(QWidget* page, const QString& caption, int left, int top, int width,
                    int height) {
    auto* shown = new QPushButton(caption, page);
    // Enter in a box of the form clicks no button.
    shown->setAutoDefault(false);
    shown->setGeometry(left, top, width, height);
    return shown;
}

} // namespace

TfrmCadEmprestimo::TfrmCadEmprestimo(const DeskModules& modules, QWidget* owner)
    : TfrmHeranca(owner), DMEmprestimo(modules.emprestimo), modules_(modules) {
    setWindowTitle(QStringLiteral("Empréstimos"));
    setClientSize(621, 359);
    pnlTopo->resize(621, pnlTopo->height());
    pclPrincipal->setGeometry(0, pnlTopo->height(), 621, 274);
    spbExcluir->setEnabled(false);
    spbExcluir->setVisible(false);
    DBGrid1->setColumns({{QStringLiteral("IDEMPRESTIMO"), QStringLiteral("Empréstimo"), -1},
                         {QStringLiteral("IDPESSOA"), QStringLiteral("Código da Pessoa"), 100},
                         {QStringLiteral("PESSOA"), QStringLiteral("Pessoa"), 250}});
    dsrItem = new ui::DataSource(this);
    dsrLivroPesquisa = new ui::DataSource(this);

    QWidget* page = tbsCadastro;
    Label1 = layout::label(page, QStringLiteral("Código : "), 12, 8);
    DBText1 = layout::dbText(page, dsrCadastro, QStringLiteral("IDEMPRESTIMO"), 61, 8, 65, 17);
    Label2 = layout::label(page, QStringLiteral("Pessoa : "), 11, 31);
    DBEdit1 = layout::dbEdit(page, dsrCadastro, QStringLiteral("IDPESSOA"), 61, 27, 52);
    DBEdit2 = layout::dbEdit(page, dsrCadastro, QStringLiteral("PESSOA"), 119, 27, 282);
    spbPessoa = new QToolButton(page);
    spbPessoa->setText(QStringLiteral("..."));
    spbPessoa->setFocusPolicy(Qt::NoFocus);
    spbPessoa->setGeometry(407, 27, 23, 22);
    lblSituacao = layout::label(page, QString(), 119, 51);
    lblSituacao->setFixedWidth(480);
    Label3 = layout::label(page, QStringLiteral("Data do Empréstimo : "), 454, 8);
    DBEdit3 = layout::dbEdit(page, dsrCadastro, QStringLiteral("DATA_EMPRESTIMO"), 454, 27, 121);
    Label4 = layout::label(page, QStringLiteral("Código do Livro : "), 12, 70);
    edtPesquisaLivro = new QLineEdit(page);
    edtPesquisaLivro->setGeometry(12, 89, 121, 21);
    edtPesquisaLivro->installEventFilter(this);
    btnPesquisarLivro = button(page, QStringLiteral("Pesquisar Livro"), 139, 85, 86, 25);
    DBGrid2 = new ui::DBGrid(page);
    DBGrid2->setGeometry(12, 116, 213, 120);
    DBGrid2->setColumns({{QStringLiteral("ITEM"), QStringLiteral("Item"), -1},
                         {QStringLiteral("STATUS"), QStringLiteral("Status"), -1}});
    DBGrid2->setDataSource(dsrLivroPesquisa);
    btnAdicionar = button(page, QStringLiteral("Adicionar ->"), 241, 208, 75, 25);
    Label5 = layout::label(page, QStringLiteral("Itens : "), 329, 70);
    // A line comes only from "Adicionar ->": the navigator inserts none.
    dbnItens = new ui::DBNavigator(page);
    dbnItens->setGeometry(329, 85, 270, 25);
    dbnItens->setVisibleButtons(
        {NavigatorButton::First, NavigatorButton::Prior, NavigatorButton::Next,
         NavigatorButton::Last, NavigatorButton::Delete, NavigatorButton::Edit,
         NavigatorButton::Post, NavigatorButton::Cancel, NavigatorButton::Refresh});
    dbnItens->setDataSource(dsrItem);
    // The return dates are typed into these cells.
    dbItens = new ui::DBGrid(page);
    dbItens->setGeometry(330, 116, 269, 120);
    dbItens->setColumns(
        {{QStringLiteral("IDLIVRO_ITEM"), QStringLiteral("Item do Livro"), 70},
         // The title comes with the copy: the server never writes it.
         {QStringLiteral("LIVRO"), QStringLiteral("Livro"), 250, true},
         {QStringLiteral("DATA_PREVISTA"), QStringLiteral("Data Prevista"), 100},
         {QStringLiteral("DATA_DEVOLUCAO"), QStringLiteral("Data de Devolução"), 100}});
    dbItens->setDataSource(dsrItem);
    lblExemplar = layout::label(page, QStringLiteral("Exemplar : "), 440, 70);
    edtExemplar = new QLineEdit(page);
    edtExemplar->setGeometry(500, 66, 99, 19);
    edtExemplar->installEventFilter(this);
    DBEdit1->installEventFilter(this);

    setTabOrder(DBEdit1, DBEdit2);
    setTabOrder(DBEdit2, DBEdit3);
    setTabOrder(DBEdit3, edtPesquisaLivro);
    setTabOrder(edtPesquisaLivro, btnPesquisarLivro);
    setTabOrder(btnPesquisarLivro, DBGrid2);
    setTabOrder(DBGrid2, dbItens);
    setTabOrder(dbItens, btnAdicionar);

    ui::onClick(spbPessoa, [this] { spbPessoaClick(); });
    tbsPendencias = new TPendenciasPessoa(*DMEmprestimo, DBEdit1);
    connect(tbsPendencias, &TPendenciasPessoa::situacaoMostrada, lblSituacao, &QLabel::setText);
    // The borrower's holds waiting for pickup, as soon as the borrower is known.
    lblReservas = layout::label(page, QString(), 12, 237);
    lblReservas->setFixedSize(590, 14);
    lblReservas->setStyleSheet(QStringLiteral("color: #a04000;"));
    connect(tbsPendencias, &TPendenciasPessoa::situacaoMostrada, this, [this] {
        ui::handled([this] {
            const bool known = DMEmprestimo->cdsEmprestimo.active() &&
                               !DMEmprestimo->cdsEmprestimoIDPESSOA->isNull();
            lblReservas->setText(
                known ? reservas::paraRetirar(*DMEmprestimo,
                                              DMEmprestimo->cdsEmprestimoIDPESSOA->asInteger())
                      : QString());
        });
    });
    // A hold for the loan's borrower on the book typed in "Código do Livro",
    // when no copy of it is free.
    btnReservar = new QPushButton(QStringLiteral("Reservar"), page);
    btnReservar->setAutoDefault(false);
    btnReservar->setGeometry(241, 178, 75, 25);
    ui::onClick(btnReservar, [this] { btnReservarClick(); });
    pclPrincipal->addTab(tbsPendencias, QStringLiteral("Em aberto"));
    ui::onClick(btnPesquisarLivro, [this] { btnPesquisarLivroClick(); });
    ui::onClick(btnAdicionar, [this] { btnAdicionarClick(); });

    dsrCadastro->setDataSet(&DMEmprestimo->cdsEmprestimo);
    dsrPesquisa->setDataSet(&DMEmprestimo->cdsEmprestimoPesquisa);
    dsrItem->setDataSet(&DMEmprestimo->cdsEmprestimo_Item);
    dsrLivroPesquisa->setDataSet(&DMEmprestimo->cdsBuscaLivros);
    // A lookup left from an earlier opening may be out of date: the form
    // starts without one.
    DMEmprestimo->cdsBuscaLivros.close();
    OnShow = [this] { FormShow(); };
    AfterSave = [this] { refreshLookup(); };
    // "Salvar": the base form's; once a loan is stored, its slip is offered.
    disconnect(spbSalvar, &QAbstractButton::clicked, nullptr, nullptr);
    ui::onClick(spbSalvar, [this] {
        ClientDataSet& emprestimo = DMEmprestimo->cdsEmprestimo;
        const bool lending = emprestimo.state() == DataSetState::Insert || linesAdded_;
        TfrmHeranca::spbSalvarClick();
        if (emprestimo.active() && !editing(&emprestimo) && emprestimo.changeCount() == 0) {
            linesAdded_ = false;
            if (lending) {
                receipts::offerLoanReceipt(this, *DMEmprestimo);
            }
            // A return in the lines grid may set its copy aside for a reader.
            reservas::avisarSeparados(this, DMEmprestimo->UltimosSeparados);
            DMEmprestimo->UltimosSeparados.clear();
        }
    });
    ApplySave = [this](ClientDataSet&) { return salvarEmprestimo(); };
}

int TfrmCadEmprestimo::salvarEmprestimo() {
    return DMEmprestimo->SalvarEmprestimo(
        [](const QString& atrasos) {
            return ui::messageBox(
                       QStringLiteral(
                           "A pessoa tem exemplares em atraso (%1). Emprestar mesmo assim ?")
                           .arg(atrasos),
                       QStringLiteral("Confirmação !"), ui::MessageIcon::Warning,
                       ui::MessageButtons::YesNo) == ui::MessageAnswer::Yes;
        },
        [](const QString& reserva) {
            return ui::messageBox(reserva + QStringLiteral(". Emprestar mesmo assim ?"),
                                  QStringLiteral("Confirmação !"), ui::MessageIcon::Warning,
                                  ui::MessageButtons::YesNo) == ui::MessageAnswer::Yes;
        });
}

void TfrmCadEmprestimo::btnReservarClick() {
    bool isKey = false;
    const qint32 book = edtPesquisaLivro->text().trimmed().toInt(&isKey);
    const bool person =
        DMEmprestimo->cdsEmprestimo.active() && !DMEmprestimo->cdsEmprestimoIDPESSOA->isNull();
    if (!isKey || book <= 0 || !person) {
        ui::messageBox(QStringLiteral("Escolha a pessoa e digite o código do livro em \"Código do "
                                      "Livro\" para reservar !"),
                       QStringLiteral("Aviso !"), ui::MessageIcon::Warning, ui::MessageButtons::Ok);
        return;
    }
    reservas::colocar(this, *DMEmprestimo, book, DMEmprestimo->cdsEmprestimoIDPESSOA->asInteger());
}

void TfrmCadEmprestimo::FormShow() {
    cmbParametros->addItem(QStringLiteral("1 - Empréstimo"));
    cmbParametros->addItem(QStringLiteral("2 - Código da Pessoa"));
    cmbParametros->addItem(QStringLiteral("3 - Nome da Pessoa"));
    cmbParametros->setCurrentIndex(0);
}

void TfrmCadEmprestimo::spbPessoaClick() {
    if (!editing(cadastro())) {
        return;
    }
    pick<TfrmCadPessoa>(frmCadPessoa, this, modules_, [this](TfrmCadPessoa& form) {
        const ClientDataSet* pessoas = form.dsrPesquisa->dataSet();
        DMEmprestimo->cdsEmprestimoIDPESSOA->setAsInteger(
            pessoas->fieldByName(QStringLiteral("IDPESSOA")).asInteger());
        DMEmprestimo->cdsEmprestimoPESSOA->setAsString(
            pessoas->fieldByName(QStringLiteral("PESSOA")).asString());
    });
    tbsPendencias->mostrarPessoa();
}

bool TfrmCadEmprestimo::eventFilter(QObject* watched, QEvent* event) {
    // A scanner ends each key with Enter: a borrower's card in "Pessoa : "
    // moves on to the copies, a copy's label adds its line.
    if ((watched == edtExemplar || watched == DBEdit1) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == edtExemplar) {
                ui::handled([this] { edtExemplarEnter(); });
            } else {
                edtExemplar->setFocus(Qt::TabFocusReason);
            }
            return true;
        }
    }
    if (watched == edtPesquisaLivro && event->type() == QEvent::KeyPress) {
        const auto* pressed = static_cast<QKeyEvent*>(event);
        const QString text = pressed->text();
        // Keys that type no character (the arrows, Delete) are no key press
        // here, nor is Tab, which moves the focus on.
        const bool moving = pressed->key() == Qt::Key_Tab || pressed->key() == Qt::Key_Backtab;
        if (text.size() == 1 && !moving) {
            QChar key = text.at(0);
            ui::handled([&] { edtPesquisaLivroKeyPress(key); });
            if (key.isNull()) {
                return true;
            }
        }
    }
    return TfrmHeranca::eventFilter(watched, event);
}

void TfrmCadEmprestimo::edtPesquisaLivroKeyPress(QChar& key) {
    const bool digit = key >= QLatin1Char('0') && key <= QLatin1Char('9');
    if (!digit && key != QLatin1Char('\b') && key != QLatin1Char('\r')) {
        key = QChar();
        return;
    }
    if (key == QLatin1Char('\r')) {
        buscarLivros();
    }
}

void TfrmCadEmprestimo::buscarLivros() {
    const QString typed = edtPesquisaLivro->text().trimmed();
    ClientDataSet* busca = dsrLivroPesquisa->dataSet();
    auto warn = [this, busca](const QString& text) {
        busca->close();
        ui::messageBox(text, QStringLiteral("Aviso !"), ui::MessageIcon::Warning,
                       ui::MessageButtons::Ok);
        edtPesquisaLivro->setFocus();
        edtPesquisaLivro->selectAll();
    };
    bool isKey = false;
    const qint32 key = typed.toInt(&isKey);
    if (!isKey || key <= 0) {
        warn(typed.isEmpty()
                 ? QStringLiteral("Digite o código do livro em \"Código do Livro\" !")
                 : QStringLiteral("Código do Livro: %1 não é o código de um livro !").arg(typed));
        return;
    }
    lookupText_ = edtPesquisaLivro->text();
    busca->close();
    busca->dataRequest(schema::makeCopyLookupRequest(lookupText_));
    busca->open();
    if (busca->isEmpty()) {
        warn(QStringLiteral("O livro %1 não existe ou não tem exemplar disponível !")
                 .arg(key, 6, 10, QLatin1Char('0')));
    }
}

void TfrmCadEmprestimo::refreshLookup() {
    ClientDataSet* busca = dsrLivroPesquisa->dataSet();
    if (!busca->active()) {
        return;
    }
    busca->close();
    busca->dataRequest(schema::makeCopyLookupRequest(lookupText_));
    busca->open();
}

void TfrmCadEmprestimo::btnPesquisarLivroClick() {
    if (!editing(cadastro())) {
        return;
    }
    pick<TfrmCadLivro>(frmCadLivro, this, modules_, [this](TfrmCadLivro& form) {
        edtPesquisaLivro->setText(
            form.dsrPesquisa->dataSet()->fieldByName(QStringLiteral("IDLIVRO")).asString());
        buscarLivros();
    });
}

void TfrmCadEmprestimo::edtExemplarEnter() {
    const QString refused = lendScannedCopy(*DMEmprestimo, edtExemplar->text());
    if (!refused.isEmpty()) {
        ui::messageBox(refused, QStringLiteral("Aviso !"), ui::MessageIcon::Warning,
                       ui::MessageButtons::Ok);
        edtExemplar->setFocus();
        edtExemplar->selectAll();
        return;
    }
    linesAdded_ = true;
    edtExemplar->clear();
    edtExemplar->setFocus();
}

void TfrmCadEmprestimo::btnAdicionarClick() {
    ClientDataSet* itens = dsrItem->dataSet();
    ClientDataSet* busca = dsrLivroPesquisa->dataSet();
    // Nothing looked up (or nothing found): no copy to add.
    if (!itens->active() || !busca->active() || busca->isEmpty()) {
        return;
    }
    if (itens->filtered()) {
        itens->setFiltered(false);
    }
    // The same copy twice is refused: counted through the lines' filter.
    itens->setFilter(QStringLiteral("IDLIVRO_ITEM = ") +
                     busca->fieldByName(QStringLiteral("IDLIVRO_ITEM")).asString());
    itens->setFiltered(true);
    const int count = itens->recordCount();
    itens->setFiltered(false);
    if (count > 0) {
        ui::messageBox(QStringLiteral("Este livro já foi adicionado !"), QStringLiteral("Aviso !"),
                       ui::MessageIcon::Warning, ui::MessageButtons::Ok);
        edtPesquisaLivro->setFocus();
        return;
    }
    if (itens->state() != DataSetState::Insert) {
        itens->insert();
    }
    DMEmprestimo->cdsEmprestimo_ItemIDLIVRO_ITEM->setAsInteger(
        busca->fieldByName(QStringLiteral("IDLIVRO_ITEM")).asInteger());
    DMEmprestimo->cdsEmprestimo_ItemLIVRO->setAsString(
        busca->fieldByName(QStringLiteral("LIVRO")).asString());
    itens->post();
    linesAdded_ = true;
}

} // namespace folio::client
