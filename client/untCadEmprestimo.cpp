#include "client/untCadEmprestimo.h"

#include "client/DeskReservas.h"
#include "client/DeskRole.h"
#include "client/ExemplarScan.h"
#include "client/FormLayout.h"
#include "client/FormOpener.h"
#include "client/Receipts.h"
#include "client/ScanCode.h"
#include "client/untCadLivro.h"
#include "client/untCadPessoa.h"
#include "client/untDMEmprestimo.h"
#include "client/untParametros.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/MessageBox.h"
#include "schema/Contract.h"
#include "schema/KeyFormat.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QSet>

namespace folio::client {

using clientdataset::ClientDataSet;
using clientdataset::DataSetState;
using ui::NavigatorButton;

TfrmCadEmprestimo* frmCadEmprestimo = nullptr;

namespace {

// The page becomes the button's parent and so deletes it; left and top count from the page's
// corner, not the form's.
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
    // The borrower's name is in the box above: the line says the rest, and
    // is as wide as the page.
    lblSituacao = layout::label(page, QString(), 61, 51);
    lblSituacao->setFixedWidth(552);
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
    // As wide as the page lets it, its dates in sight without scrolling;
    // a title longer than its column shows whole in its tooltip.
    dbItens = new ui::DBGrid(page);
    dbItens->setGeometry(322, 116, 291, 120);
    dbItens->setColumns(
        {{QStringLiteral("IDLIVRO_ITEM"), QStringLiteral("Item do Livro"), 48},
         // The title comes with the copy: the server never writes it.
         {QStringLiteral("LIVRO"), QStringLiteral("Livro"), 70, true},
         {QStringLiteral("DATA_PREVISTA"), QStringLiteral("Data Prevista"), 74},
         {QStringLiteral("DATA_DEVOLUCAO"), QStringLiteral("Data de Devolução"), 80}});
    dbItens->setDataSource(dsrItem);
    // Said while the library has set no loan period; an ADMIN sets it from here.
    lblPrazo = new QLabel(page);
    lblPrazo->setGeometry(12, 235, 600, 12);
    lblPrazo->setTextFormat(Qt::RichText);
    lblPrazo->hide();
    connect(lblPrazo, &QLabel::linkActivated, this, [this] {
        ui::handled([this] {
            showModal<TfrmParametros>(frmParametros, this, modules_);
            mostrarPrazo();
        });
    });
    // Why the last scan was not taken, in red over the notice above: no box
    // takes the next scan's keys.
    lblLeitura = new QLabel(page);
    lblLeitura->setGeometry(12, 235, 600, 12);
    QPalette red = lblLeitura->palette();
    red.setColor(QPalette::WindowText, QColor(0xB0, 0, 0));
    lblLeitura->setPalette(red);
    lblLeitura->hide();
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
    connect(tbsPendencias, &TPendenciasPessoa::situacaoMostrada, lblSituacao,
            [this](const QString& text) {
                lblSituacao->setText(text);
                lblSituacao->setToolTip(text);
            });
    // The borrower's holds waiting for pickup, as soon as the borrower is known
    // (at the page's foot, shared with lblLeitura and lblPrazo: rodape()).
    lblReservas = layout::label(page, QString(), 12, 235);
    lblReservas->setFixedSize(600, 12);
    lblReservas->setStyleSheet(QStringLiteral("color: #a04000;"));
    connect(tbsPendencias, &TPendenciasPessoa::situacaoMostrada, this, [this] {
        ui::handled([this] {
            const bool known = DMEmprestimo->cdsEmprestimo.active() &&
                               !DMEmprestimo->cdsEmprestimoIDPESSOA->isNull();
            lblReservas->setText(
                known ? reservas::paraRetirar(*DMEmprestimo,
                                              DMEmprestimo->cdsEmprestimoIDPESSOA->asInteger())
                      : QString());
            rodape();
        });
    });
    // A hold for the loan's borrower on the book typed in "Código do Livro",
    // when no copy of it is free.
    btnReservar = new QPushButton(QStringLiteral("Reservar"), page);
    btnReservar->setAutoDefault(false);
    btnReservar->setGeometry(241, 178, 75, 25);
    ui::onClick(btnReservar, [this] { btnReservarClick(); });
    pclPrincipal->addTab(tbsPendencias, QStringLiteral("Em aberto"));
    // The status line and "Em aberto" follow the loan shown, whichever way
    // it came (a search row chosen, "Editar", a borrower picked or typed).
    connect(dsrCadastro, &ui::DataSource::dataChanged, this,
            [this](const clientdataset::Field* field) {
                if (!field || field == DMEmprestimo->cdsEmprestimoIDPESSOA) {
                    mostrarPessoaDepois();
                }
            });
    connect(dsrCadastro, &ui::DataSource::stateChanged, this, [this] { mostrarPessoaDepois(); });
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
    AfterSave = [this] {
        refreshLookup();
        mostrarPessoaDepois(true);
    };
    // A loan abandoned leaves nothing half read.
    connect(spbCancelar, &QAbstractButton::clicked, this, [this] {
        edtExemplar->clear();
        limparLeitura();
        linesAdded_ = false;
    });
    // A loan opened again starts with nothing added.
    connect(spbEditar, &QAbstractButton::clicked, this, [this] { linesAdded_ = false; });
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
        [this](const QString& atrasos) {
            if (!mesa::podeLiberarAtraso(DMEmprestimo->LerRegras().liberarSoAdmin)) {
                ui::messageBox(QStringLiteral("A pessoa tem exemplares em atraso (%1). Pela regra "
                                              "da biblioteca, só um usuário ADMIN pode emprestar "
                                              "mesmo assim !")
                                   .arg(atrasos),
                               QStringLiteral("Aviso !"), ui::MessageIcon::Warning,
                               ui::MessageButtons::Ok);
                return false;
            }
            return ui::messageBox(
                       QStringLiteral(
                           "A pessoa tem exemplares em atraso (%1). Emprestar mesmo assim ?")
                           .arg(atrasos),
                       QStringLiteral("Confirmação !"), ui::MessageIcon::Warning,
                       ui::MessageButtons::YesNoDefaultNo) == ui::MessageAnswer::Yes;
        },
        // Going past a reader's hold is an override too: Enter says "Não".
        [](const QString& reserva) {
            return ui::messageBox(reserva + QStringLiteral(". Emprestar mesmo assim ?"),
                                  QStringLiteral("Confirmação !"), ui::MessageIcon::Warning,
                                  ui::MessageButtons::YesNoDefaultNo) == ui::MessageAnswer::Yes;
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

void TfrmCadEmprestimo::mostrarPrazo() {
    semPrazo_ = DMEmprestimo->LerRegras().diasEmprestimo == 0;
    if (!semPrazo_) {
        rodape();
        return;
    }
    QString text = QStringLiteral("A biblioteca não definiu o prazo de empréstimo: a data "
                                  "prevista é o dia do empréstimo.");
    if (mesa::papel().isEmpty() || mesa::papel() == QLatin1String("ADMIN")) {
        text += QStringLiteral(" <a href=\"parametros\">Definir o prazo</a>");
    }
    lblPrazo->setText(text);
    rodape();
}

void TfrmCadEmprestimo::rodape() {
    // One line at the page's foot: why a scan was refused, else the
    // borrower's holds to pick up, else that no loan period is set.
    const bool leitura = !lblLeitura->text().isEmpty() && lendoAviso_;
    const bool reservasAqui = !leitura && !lblReservas->text().isEmpty();
    lblLeitura->setVisible(leitura);
    lblReservas->setVisible(reservasAqui);
    lblPrazo->setVisible(!leitura && !reservasAqui && semPrazo_);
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
    if (watched == DBEdit1 && event->type() == QEvent::FocusIn) {
        personCodeLetter_ = QChar();
    }
    if ((watched == edtExemplar || watched == DBEdit1) && event->type() == QEvent::KeyPress) {
        const auto* pressed = static_cast<QKeyEvent*>(event);
        const int key = pressed->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == edtExemplar) {
                ui::handled([this] { edtExemplarEnter(); });
            } else {
                ui::handled([this] { DBEdit1Enter(); });
            }
            return true;
        }
        // The letter before a scanned code's digits says what was scanned;
        // the box of a whole number would drop it unread.
        const QString text = pressed->text();
        if (watched == DBEdit1 && text.size() == 1 && text.at(0).isLetter() &&
            (DBEdit1->text().isEmpty() || DBEdit1->selectedText() == DBEdit1->text())) {
            const QChar letter = text.at(0).toUpper();
            if (letter == CopyCodeLetter || letter == CardCodeLetter) {
                personCodeLetter_ = letter;
                return true;
            }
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
    // Compares with "0" to "9" rather than asking QChar for a digit, which would also accept
    // digits of other scripts that the key check in buscarLivros cannot read.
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
                 .arg(schema::keyText(key)));
    }
}

void TfrmCadEmprestimo::refreshLookup() {
    ClientDataSet* busca = dsrLivroPesquisa->dataSet();
    // A closed lookup means that none was made or that the last one was refused, so there is
    // nothing to repeat. Unlike buscarLivros, an empty answer gives no warning here: the last copy
    // may just have been lent by this save.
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
        // setText sends no key press, so the lookup has to be started by hand after it.
        edtPesquisaLivro->setText(
            form.dsrPesquisa->dataSet()->fieldByName(QStringLiteral("IDLIVRO")).asString());
        buscarLivros();
    });
}

void TfrmCadEmprestimo::DBEdit1Enter() {
    const QChar letter = personCodeLetter_;
    personCodeLetter_ = QChar();
    if (letter == CopyCodeLetter) {
        // A copy's label is no borrower: the key box goes back to the loan's.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(DBEdit1, &escape);
        avisarLeitura(copyInCardBox());
        DBEdit1->setFocus(Qt::OtherFocusReason);
        DBEdit1->selectAll();
        return;
    }
    limparLeitura();
    edtExemplar->setFocus(Qt::TabFocusReason);
}

void TfrmCadEmprestimo::avisarLeitura(const QString& text) {
    lblLeitura->setText(text);
    lblLeitura->setToolTip(text);
    lendoAviso_ = true;
    rodape();
    QApplication::beep();
}

void TfrmCadEmprestimo::limparLeitura() {
    lendoAviso_ = false;
    rodape();
}

bool TfrmCadEmprestimo::detailEdited() const {
    const ClientDataSet& itens = DMEmprestimo->cdsEmprestimo_Item;
    return itens.active() && (linesAdded_ || editing(&itens) || itens.changeCount() > 0);
}

void TfrmCadEmprestimo::mostrarPessoaDepois(bool always) {
    if (always) {
        shownLoan_.reset();
    }
    if (personPending_) {
        return;
    }
    personPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            personPending_ = false;
            const ClientDataSet& loan = DMEmprestimo->cdsEmprestimo;
            const ShownLoan now{
                loan.active() && !loan.isEmpty(),
                loan.active() ? DMEmprestimo->cdsEmprestimoIDEMPRESTIMO->value() : Variant(),
                loan.active() ? DMEmprestimo->cdsEmprestimoIDPESSOA->value() : Variant()};
            // Once a loan is open (the server reached): whether a period is set.
            if (now.open && !prazoLido_) {
                prazoLido_ = true;
                ui::handled([this] { mostrarPrazo(); });
            }
            if (shownLoan_ && *shownLoan_ == now) {
                return;
            }
            shownLoan_ = now;
            ui::handled([this] { tbsPendencias->mostrarPessoa(); });
        },
        Qt::QueuedConnection);
}

QString TfrmCadEmprestimo::limitRefusal() {
    ClientDataSet& itens = DMEmprestimo->cdsEmprestimo_Item;
    if (!itens.active() || DMEmprestimo->cdsEmprestimoIDPESSOA->isNull()) {
        return {};
    }
    const RegrasDaBiblioteca rules = DMEmprestimo->LerRegras();
    if (rules.maxExemplares <= 0) {
        return {};
    }
    // The borrower's copies out as stored, and this loan's open lines not
    // yet stored, each copy once.
    const qint32 person = DMEmprestimo->cdsEmprestimoIDPESSOA->asInteger();
    QSet<qint32> out = tbsPendencias->copiasEmAberto(person);
    for (int row = 0; row < itens.recordCount(); ++row) {
        if (itens.valueInRow(row, *DMEmprestimo->cdsEmprestimo_ItemDATA_DEVOLUCAO).isBlank()) {
            out.insert(
                itens.valueInRow(row, *DMEmprestimo->cdsEmprestimo_ItemIDLIVRO_ITEM).toInt());
        }
    }
    const int after = int(out.size()) + 1;
    if (after <= rules.maxExemplares) {
        return {};
    }
    // In the words the server refuses the save with.
    return QStringLiteral("A pessoa %1 ficaria com %2 exemplares emprestados; o limite é %3 !")
        .arg(keyShown(person))
        .arg(after)
        .arg(rules.maxExemplares);
}

void TfrmCadEmprestimo::edtExemplarEnter() {
    QString refused;
    const ScanRead read = readScan(edtExemplar->text());
    if (read.kind == ScanRead::Kind::Copy && DMEmprestimo->cdsEmprestimo_Item.active()) {
        refused = limitRefusal();
    }
    if (refused.isEmpty()) {
        refused = lendScannedCopy(*DMEmprestimo, edtExemplar->text());
    }
    if (!refused.isEmpty()) {
        avisarLeitura(refused);
        edtExemplar->setFocus();
        edtExemplar->selectAll();
        return;
    }
    limparLeitura();
    linesAdded_ = true;
    edtExemplar->clear();
    edtExemplar->setFocus();
    mostrarPessoaDepois(true);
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
    mostrarPessoaDepois(true);
}

} // namespace folio::client
