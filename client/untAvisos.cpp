/*
 * Lists, sends and prints the notices of one day, and edits the texts they are written from.
 * Requests for notices and templates go through ask(), which sends the action, the day and a
 * template and returns the parsed answer. Notices in an answer go to list(), which keeps them in
 * avisos_ and fills the grid; templates go to loadTemplates(), which keeps them in modelos_ and
 * refills the edit boxes. Grid rows and avisos_ share their indexes, as do the entries of cmbTipo
 * and Kinds, so neither pair may be reordered on one side only.
 */
#include "client/untAvisos.h"

#include "client/FormLayout.h"
#include "client/NoticeLetters.h"
#include "client/untDMEmprestimo.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/MessageBox.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QVBoxLayout>

namespace folio::client {

using ui::MessageButtons;
using ui::MessageIcon;

TfrmAvisos* frmAvisos = nullptr;

namespace {

// The order here is the order of the entries in cmbTipo: showTemplate and edited turn the combo's
// index straight into a kind.
const QChar Kinds[] = {schema::avisoCortesia, schema::avisoAtraso, schema::avisoReserva};

// Only overdue notices carry their number in the text; the other kinds show the plain name of the
// kind.
QString kindText(const schema::Aviso& aviso) {
    return aviso.tipo == schema::avisoAtraso
               ? QStringLiteral("%1 aviso de atraso").arg(schema::ordinal(aviso.numero))
               : schema::nomeDoTipo(aviso.tipo);
}

// A failure brings its message along. A result that is none of the three known ones reads as "A
// enviar".
QString outcomeText(const schema::Aviso& aviso) {
    if (aviso.resultado == schema::resultadoEnviado) {
        return QStringLiteral("Enviado");
    }
    if (aviso.resultado == schema::resultadoCarta) {
        return QStringLiteral("Carta gravada");
    }
    if (aviso.resultado == schema::resultadoFalhou) {
        return QStringLiteral("Falhou: ") + aviso.mensagem;
    }
    return QStringLiteral("A enviar");
}

} // namespace

TfrmAvisos::TfrmAvisos(const DeskModules& modules, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      DMEmprestimo(modules.emprestimo) {
    setWindowTitle(QStringLiteral("Avisos"));
    setFont(layout::deskFont());
    // The controls are placed by fixed coordinates and would not follow a resize, so the size is
    // fixed.
    setFixedSize(760, 520);
    pclAvisos = new QTabWidget(this);
    pclAvisos->setGeometry(6, 6, 748, 474);

    // Created without a parent because addTab hands the page to the tab widget, which then owns
    // it; the same goes for the "Modelos" page.
    auto* page = new QWidget;
    pclAvisos->addTab(page, QStringLiteral("Avisos"));
    layout::label(page, QStringLiteral("Dia : "), 10, 13);
    edtDia = new QDateEdit(QDate::currentDate(), page);
    edtDia->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    edtDia->setCalendarPopup(true);
    edtDia->setGeometry(44, 10, 100, 21);
    btnPrevia = layout::button(page, QStringLiteral("Prévia"));
    btnPrevia->setGeometry(156, 8, 90, 25);
    btnRegistro = layout::button(page, QStringLiteral("Registro do dia"));
    btnRegistro->setGeometry(252, 8, 110, 25);
    btnEnviar = layout::button(page, QStringLiteral("Enviar agora"));
    btnEnviar->setGeometry(368, 8, 100, 25);
    btnCartas = layout::button(page, QStringLiteral("Cartas do dia..."));
    btnCartas->setGeometry(474, 8, 110, 25);
    grdAvisos = new QTableWidget(0, 7, page);
    grdAvisos->setGeometry(10, 40, 724, 230);
    grdAvisos->setHorizontalHeaderLabels({QStringLiteral("Leitor"), QStringLiteral("Nome"),
                                          QStringLiteral("Aviso"), QStringLiteral("Por"),
                                          QStringLiteral("Destino"), QStringLiteral("Exemplares"),
                                          QStringLiteral("Situação")});
    grdAvisos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdAvisos->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdAvisos->setSelectionMode(QAbstractItemView::SingleSelection);
    grdAvisos->verticalHeader()->hide();
    grdAvisos->horizontalHeader()->setStretchLastSection(true);
    txtAviso = new QPlainTextEdit(page);
    txtAviso->setReadOnly(true);
    txtAviso->setGeometry(10, 276, 724, 142);
    lblTotal = layout::label(page, QString(), 10, 426);
    lblTotal->setFixedWidth(720);

    auto* modelos = new QWidget;
    pclAvisos->addTab(modelos, QStringLiteral("Modelos"));
    layout::label(modelos, QStringLiteral("Tipo : "), 10, 13);
    cmbTipo = new QComboBox(modelos);
    // Filled before currentIndexChanged is connected: the first entry moves the index from -1 to
    // 0, and showTemplate would then run before the boxes it fills exist.
    for (QChar kind : Kinds) {
        cmbTipo->addItem(schema::nomeDoTipo(kind));
    }
    cmbTipo->setGeometry(70, 10, 120, 21);
    lblPadrao = layout::label(modelos, QString(), 200, 13);
    lblPadrao->setFixedWidth(300);
    layout::label(modelos, QStringLiteral("Assunto : "), 10, 41);
    edtAssunto = new QLineEdit(modelos);
    edtAssunto->setGeometry(70, 38, 660, 21);
    edtAssunto->setMaxLength(200);
    layout::label(modelos, QStringLiteral("Texto : "), 10, 66);
    txtModelo = new QPlainTextEdit(modelos);
    txtModelo->setGeometry(70, 64, 660, 130);
    layout::label(modelos, QStringLiteral("Exemplar : "), 10, 203);
    edtLinha = new QLineEdit(modelos);
    edtLinha->setGeometry(70, 200, 660, 21);
    edtLinha->setMaxLength(400);
    layout::label(modelos,
                  QStringLiteral("{biblioteca} {nome} {dia} {aviso} {quantidade} {itens}; em "
                                 "Exemplar: {titulo} {exemplar} {data} {dias} {aviso}"),
                  70, 226);
    layout::label(modelos, QStringLiteral("Prévia : "), 10, 250);
    txtPrevia = new QPlainTextEdit(modelos);
    txtPrevia->setReadOnly(true);
    txtPrevia->setGeometry(70, 248, 660, 160);
    btnGravarModelo = layout::button(modelos, QStringLiteral("Salvar modelo"));
    btnGravarModelo->setGeometry(530, 414, 100, 25);
    btnModeloPadrao = layout::button(modelos, QStringLiteral("Texto de fábrica"));
    btnModeloPadrao->setGeometry(636, 414, 100, 25);

    btnSair = layout::button(this, QStringLiteral("Sair"));
    btnSair->setGeometry(664, 488, 90, 25);

    ui::onClick(btnPrevia, [this] { btnPreviaClick(); });
    ui::onClick(btnRegistro, [this] { btnRegistroClick(); });
    ui::onClick(btnEnviar, [this] { btnEnviarClick(); });
    // The suggested name uses the ISO form of the date, since the slashes of dd/MM/yyyy cannot
    // stand in a file name. An empty path means the dialog was cancelled, and nothing is asked of
    // the server.
    ui::onClick(btnCartas, [this] {
        const QString path = QFileDialog::getSaveFileName(
            this, QStringLiteral("Cartas do dia"),
            QStringLiteral("cartas-%1.pdf").arg(edtDia->date().toString(Qt::ISODate)),
            QStringLiteral("PDF (*.pdf)"));
        if (!path.isEmpty()) {
            cartasDoDia(path);
        }
    });
    ui::onClick(btnGravarModelo, [this] { btnGravarModeloClick(); });
    ui::onClick(btnModeloPadrao, [this] { btnModeloPadraoClick(); });
    ui::onClick(btnSair, [this] { reject(); });
    // The row is -1 when no cell is current, as happens while list() empties the grid; the text
    // box is then cleared instead of avisos_ being read out of range.
    connect(grdAvisos, &QTableWidget::currentCellChanged, this, [this](int row) {
        txtAviso->setPlainText(row >= 0 && row < avisos_.size()
                                   ? avisos_[row].assunto + QStringLiteral("\n\n") +
                                         avisos_[row].texto
                                   : QString());
    });
    // Choosing another kind refills the boxes from modelos_, so text typed but not saved is
    // dropped.
    connect(cmbTipo, &QComboBox::currentIndexChanged, this, [this] { showTemplate(); });
    // The preview follows each change typed, except while showTemplate is filling the boxes
    // itself.
    for (QLineEdit* edit : {edtAssunto, edtLinha}) {
        connect(edit, &QLineEdit::textChanged, this, [this] {
            if (!loading_) {
                txtPrevia->setPlainText(previa());
            }
        });
    }
    connect(txtModelo, &QPlainTextEdit::textChanged, this, [this] {
        if (!loading_) {
            txtPrevia->setPlainText(previa());
        }
    });
    // Comes last because it needs edtDia for the request and all the template boxes for the
    // answer. The notice list stays empty until a button asks for it.
    loadTemplates(ask(schema::AcaoAviso::Modelos).modelos);
}

TfrmAvisos::~TfrmAvisos() = default;

// The day is read from edtDia at each call, so every action works on the date shown at that
// moment. Actions that concern no template leave modelo at its default.
schema::RespostaAviso TfrmAvisos::ask(schema::AcaoAviso acao, const schema::ModeloAviso& modelo) {
    schema::PedidoAviso pedido;
    pedido.acao = acao;
    pedido.dia = edtDia->date();
    pedido.cartas = true;
    pedido.modelo = modelo;
    return schema::readRespostaAviso(
        DMEmprestimo->cdsAvisoAcao.dataRequest(schema::makePedidoAviso(pedido)));
}

// Replaces the whole list and selects its first notice, which brings that notice's text into
// txtAviso through the currentCellChanged handler.
void TfrmAvisos::list(const QList<schema::Aviso>& avisos, const QString& total) {
    // Stored before the grid is touched, because the changes of current cell below make the
    // handler read avisos_.
    avisos_ = avisos;
    // Going through zero rows drops the old items and the current cell. Without it, a list shown
    // while row 0 was current would see no change at setCurrentCell(0, 0), and the text box would
    // stay blank.
    grdAvisos->setRowCount(0);
    grdAvisos->setRowCount(int(avisos.size()));
    for (int row = 0; row < avisos.size(); ++row) {
        const schema::Aviso& aviso = avisos[row];
        // Person 57 shows as 000057. A destination of several lines is joined with commas to fit
        // one row, and a notice with no items leaves the cell blank rather than showing 0.
        const QStringList cells = {
            QStringLiteral("%1").arg(aviso.pessoa, 6, 10, QLatin1Char('0')),
            aviso.nome,
            kindText(aviso),
            aviso.meio == schema::meioCarta ? QStringLiteral("Carta") : QStringLiteral("E-mail"),
            QString(aviso.destino).replace(QLatin1Char('\n'), QStringLiteral(", ")),
            aviso.itens.isEmpty() ? QString() : QString::number(aviso.itens.size()),
            outcomeText(aviso)};
        for (int column = 0; column < cells.size(); ++column) {
            grdAvisos->setItem(row, column, new QTableWidgetItem(cells[column]));
        }
    }
    grdAvisos->resizeColumnsToContents();
    // With an empty list no cell becomes current, so the previous notice's text has to be cleared
    // here.
    txtAviso->clear();
    if (!avisos.isEmpty()) {
        grdAvisos->setCurrentCell(0, 0);
    }
    lblTotal->setText(total);
}

void TfrmAvisos::btnPreviaClick() {
    const schema::RespostaAviso resposta = ask(schema::AcaoAviso::Previa);
    list(resposta.avisos, QStringLiteral("%1 aviso(s) seriam enviados em %2; nada foi gravado.")
                              .arg(resposta.avisos.size())
                              .arg(edtDia->date().toString(QStringLiteral("dd/MM/yyyy"))));
}

void TfrmAvisos::btnRegistroClick() {
    const schema::RespostaAviso resposta = ask(schema::AcaoAviso::Registro);
    list(resposta.avisos, QStringLiteral("%1 aviso(s) no registro de %2.")
                              .arg(resposta.avisos.size())
                              .arg(edtDia->date().toString(QStringLiteral("dd/MM/yyyy"))));
}

// False means only that the librarian did not confirm. Once the run has been asked for the answer
// is true, even when parada is filled in.
bool TfrmAvisos::btnEnviarClick() {
    if (ui::messageBox(QStringLiteral("Enviar agora os avisos de %1 ? As cartas ficam gravadas "
                                      "para imprimir em \"Cartas do dia\".")
                           .arg(edtDia->date().toString(QStringLiteral("dd/MM/yyyy"))),
                       QStringLiteral("Confirmação !"), MessageIcon::Question,
                       MessageButtons::YesNo) != ui::MessageAnswer::Yes) {
        return false;
    }
    const schema::RespostaAviso resposta = ask(schema::AcaoAviso::Enviar);
    list(resposta.avisos,
         QStringLiteral("%1 aviso(s) enviados ou gravados.").arg(resposta.avisos.size()));
    // Shown after the list is filled, so the notices that came back are already in the grid behind
    // the warning.
    if (!resposta.parada.isEmpty()) {
        ui::messageBox(resposta.parada, QStringLiteral("Aviso !"), MessageIcon::Warning,
                       MessageButtons::Ok);
    }
    return true;
}

// Asks for the ledger again instead of using avisos_, which may hold a preview or the list of
// another day.
bool TfrmAvisos::cartasDoDia(const QString& path) {
    QList<schema::Aviso> letters;
    for (const schema::Aviso& aviso : ask(schema::AcaoAviso::Registro).avisos) {
        // Both tests are needed: a notice meant as a letter but with another result, such as a
        // failure, is left out of the PDF.
        if (aviso.meio == schema::meioCarta && aviso.resultado == schema::resultadoCarta) {
            letters.append(aviso);
        }
    }
    if (letters.isEmpty()) {
        ui::messageBox(QStringLiteral("Nenhuma carta foi gravada em %1 !")
                           .arg(edtDia->date().toString(QStringLiteral("dd/MM/yyyy"))),
                       QStringLiteral("Aviso !"), MessageIcon::Warning, MessageButtons::Ok);
        return false;
    }
    // Closing first makes open() read the parameters anew, so the letters carry the library's
    // current name; the dataset is closed again once the name is copied.
    DMEmprestimo->cdsParametros.close();
    DMEmprestimo->cdsParametros.open();
    const QString library =
        DMEmprestimo->cdsParametros.fieldByName(QStringLiteral("BIBLIOTECA")).asString();
    DMEmprestimo->cdsParametros.close();
    QString reason;
    if (!NoticeLetters(letters, library).writePdf(path, &reason)) {
        ui::messageBox(
            QStringLiteral("Não foi possível gravar as cartas em %1: %2 !").arg(path, reason),
            QStringLiteral("Erro !"), MessageIcon::Error, MessageButtons::Ok);
        return false;
    }
    return true;
}

// The answer's list replaces the old one whole. A kind missing from it falls back to modeloPadrao
// in showTemplate.
void TfrmAvisos::loadTemplates(const QList<schema::ModeloAviso>& modelos) {
    modelos_ = modelos;
    showTemplate();
}

void TfrmAvisos::showTemplate() {
    // A combo with no selection has index -1; it is treated as the first kind.
    const QChar kind = Kinds[std::max(0, cmbTipo->currentIndex())];
    // Starts from the built-in text and lets a stored template of the same kind take its place, so
    // there is always something to edit.
    schema::ModeloAviso modelo = schema::modeloPadrao(kind);
    for (const schema::ModeloAviso& stored : modelos_) {
        if (stored.tipo == kind) {
            modelo = stored;
        }
    }
    // Each setter fires textChanged. Without the flag the preview would be composed from a mix,
    // such as the new subject over the previous kind's text; it is made once below, when all three
    // boxes agree.
    loading_ = true;
    edtAssunto->setText(modelo.assunto);
    txtModelo->setPlainText(modelo.texto);
    edtLinha->setText(modelo.linha);
    loading_ = false;
    lblPadrao->setText(modelo.padrao ? QStringLiteral("(texto de fábrica)")
                                     : QStringLiteral("(texto da biblioteca)"));
    txtPrevia->setPlainText(previa());
}

// Gathers what the boxes hold now, saved or not, for both the preview and the server.
schema::ModeloAviso TfrmAvisos::edited() const {
    schema::ModeloAviso modelo;
    modelo.tipo = Kinds[std::max(0, cmbTipo->currentIndex())];
    modelo.assunto = edtAssunto->text();
    modelo.texto = txtModelo->toPlainText();
    modelo.linha = edtLinha->text();
    // Text taken from the boxes counts as the library's own, even when it was not changed.
    modelo.padrao = false;
    return modelo;
}

// Composed on the client with schema::redigir, with no request to the server, so it can run at
// every key typed.
QString TfrmAvisos::previa() const {
    const schema::ModeloAviso modelo = edited();
    const QDate day = edtDia->date();
    QList<schema::ItemAviso> itens;
    schema::ItemAviso first;
    first.exemplar = 57;
    first.titulo = QStringLiteral("DOM CASMURRO");
    schema::ItemAviso second;
    second.exemplar = 112;
    second.titulo = QStringLiteral("MEMÓRIAS PÓSTUMAS DE BRÁS CUBAS");
    int numero = 0;
    // For an overdue notice the first copy was due 8 days before the day and is on its notice 2,
    // the second was due 1 day before and is on its notice 1; the notice as a whole takes the
    // higher number, 2. For the other kinds both dates lie 2 days ahead and the number stays 0. In
    // both cases dias is a positive distance, whichever side of the day the date is on.
    if (modelo.tipo == schema::avisoAtraso) {
        first.data = day.addDays(-8);
        first.dias = 8;
        first.numero = 2;
        second.data = day.addDays(-1);
        second.dias = 1;
        second.numero = 1;
        numero = 2;
    } else {
        first.data = day.addDays(2);
        first.dias = 2;
        second.data = day.addDays(2);
        second.dias = 2;
    }
    itens << first << second;
    // A fixed name, so that typing does not open cdsParametros as cartasDoDia does.
    QString library = QStringLiteral("Biblioteca");
    const schema::TextoAviso texto =
        schema::redigir(modelo, library, QStringLiteral("MARIA DA SILVA"), day, numero, itens);
    return texto.assunto + QStringLiteral("\n\n") + texto.texto;
}

// The boxes are refilled from the server's answer, so they show what it returned rather than what
// was typed. The success message is reached only once that answer has been read.
void TfrmAvisos::btnGravarModeloClick() {
    loadTemplates(ask(schema::AcaoAviso::GravarModelo, edited()).modelos);
    ui::messageBox(QStringLiteral("Modelo salvo com êxito !"), QStringLiteral("Confirmação !"),
                   MessageIcon::Information, MessageButtons::Ok);
}

// The template sent carries the kind chosen in cmbTipo. The answer then overwrites the boxes, and
// unsaved typing goes with it; no confirmation is asked.
void TfrmAvisos::btnModeloPadraoClick() {
    loadTemplates(ask(schema::AcaoAviso::ModeloPadrao, edited()).modelos);
}

} // namespace folio::client
