/*
 * Runs the import dialog in two phases: a check that reads the chosen file and asks the server
 * about it part by part with store off, then a single request that stores it. Both phases share
 * arquivo_ (the parsed file), previa_ (the server's totals and notes) and the flags verificando_
 * (a request is under way), verificado_ (previa_ may be acted on) and cancelar_. permitir derives
 * the buttons from that state, so it has to run after each change to it. limpar returns everything
 * to the unchecked state, and storing is refused until a check has run to its end.
 */
#include "client/untImportar.h"

#include "client/FormLayout.h"
#include "client/untDMPrincipal.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/MessageBox.h"
#include "platform/variant/Error.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QSet>

namespace folio::client {

using schema::ImportAnswer;
using schema::ImportNote;
using schema::ImportRequest;
using ui::MessageAnswer;
using ui::MessageButtons;
using ui::MessageIcon;

namespace {

// Builds a read-only grid item: the flags leave out editing but keep selection, and the tooltip
// gives the whole text where the column is too narrow for it. The caller must hand the item to
// setItem, which takes ownership.
QTableWidgetItem* cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setToolTip(text);
    return item;
}

} // namespace

// Builds the controls at fixed positions, connects them, and finishes by calling limpar, which
// touches the grid, the bar, the summary and the buttons and so needs them all to exist.
TfrmImportar::TfrmImportar(const DeskModules& modules, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      DMPrincipal(modules.principal) {
    setWindowTitle(QStringLiteral("Importar"));
    setFont(layout::deskFont());
    setFixedSize(720, 440);
    layout::label(this, QStringLiteral("Arquivo :"), 12, 16);
    edtArquivo = new QLineEdit(this);
    edtArquivo->setGeometry(70, 12, 450, 21);
    btnArquivo = layout::button(this, QStringLiteral("Arquivo..."));
    btnArquivo->setGeometry(526, 11, 90, 23);
    rbLivros = new QRadioButton(QStringLiteral("Livros"), this);
    rbLivros->setGeometry(70, 40, 70, 21);
    // The defaults are set before any signal is connected, so they do not run the handlers below
    // on a half-built form.
    rbLivros->setChecked(true);
    rbPessoas = new QRadioButton(QStringLiteral("Pessoas"), this);
    rbPessoas->setGeometry(144, 40, 80, 21);
    chkUnimarc = new QCheckBox(QStringLiteral("MARC em UNIMARC"), this);
    chkUnimarc->setGeometry(230, 40, 130, 21);
    chkTudoOuNada = new QCheckBox(
        QStringLiteral("Tudo ou nada: com um problema em qualquer linha, nada é gravado"), this);
    chkTudoOuNada->setGeometry(70, 64, 440, 21);
    chkTudoOuNada->setChecked(true);
    btnVerificar = layout::button(this, QStringLiteral("Verificar"));
    btnVerificar->setGeometry(526, 40, 90, 25);

    grdPrevia = new QTableWidget(0, Colunas, this);
    grdPrevia->setGeometry(12, 92, 696, 268);
    grdPrevia->setHorizontalHeaderLabels({QStringLiteral("Linha"), QStringLiteral("Título"),
                                          QStringLiteral("Autor"), QStringLiteral("ISBN"),
                                          QStringLiteral("Editora"), QStringLiteral("Exemp."),
                                          QStringLiteral("Situação")});
    // One width for each column, in the order of the header labels. They add up to 754 against a
    // grid 696 wide, so the last column is reached by scrolling.
    const int widths[Colunas] = {44, 170, 110, 96, 90, 44, 200};
    for (int column = 0; column < Colunas; ++column) {
        grdPrevia->setColumnWidth(column, widths[column]);
    }
    grdPrevia->verticalHeader()->hide();
    grdPrevia->verticalHeader()->setDefaultSectionSize(18);
    grdPrevia->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdPrevia->setEditTriggers(QAbstractItemView::NoEditTriggers);

    pbrProgresso = new QProgressBar(this);
    pbrProgresso->setGeometry(12, 366, 696, 18);
    // The idle range is 0 to 1 and not 0 to 0, because Qt draws an empty range as a busy bar.
    pbrProgresso->setRange(0, 1);
    pbrProgresso->setValue(0);
    lblResumo = new QLabel(this);
    lblResumo->setGeometry(12, 388, 696, 17);
    btnImportar = layout::button(this, QStringLiteral("Importar"));
    btnImportar->setGeometry(420, 408, 90, 25);
    btnCancelar = layout::button(this, QStringLiteral("Cancelar"));
    btnCancelar->setGeometry(518, 408, 90, 25);
    btnSair = layout::button(this, QStringLiteral("Sair"));
    btnSair->setGeometry(616, 408, 90, 25);

    ui::onClick(btnArquivo, [this] {
        const QString path = QFileDialog::getOpenFileName(
            this, QStringLiteral("Arquivo a importar"), edtArquivo->text(),
            QStringLiteral("Planilhas e registros MARC (*.csv *.txt *.mrc *.iso *.xml);;"
                           "Todos os arquivos (*)"));
        // The path is empty when the file dialog is dismissed; the text already in the box then
        // stays.
        if (!path.isEmpty()) {
            edtArquivo->setText(path);
        }
    });
    ui::onClick(btnVerificar, [this] { btnVerificarClick(); });
    ui::onClick(btnImportar, [this] { btnImportarClick(); });
    ui::onClick(btnCancelar, [this] { btnCancelarClick(); });
    ui::onClick(btnSair, [this] { reject(); });
    // What is checked is the file and kind shown: changing them drops it.
    auto changed = [this] {
        // While a check runs, its loop still indexes arquivo_, and events are delivered between
        // parts. Clearing here at that moment would empty the lists under the loop, so the change
        // is ignored until verificando_ is off.
        if (!verificando_ && verificado_) {
            limpar(QStringLiteral("Clique em \"Verificar\" para ver as linhas do arquivo."));
        }
    };
    connect(edtArquivo, &QLineEdit::textEdited, this, changed);
    // The two radio buttons exclude each other, so watching one of them catches a switch in either
    // direction.
    connect(rbLivros, &QRadioButton::toggled, this, changed);
    connect(chkUnimarc, &QCheckBox::toggled, this, changed);
    // This option does not drop the check: the lines found stay the same, and only the rule in
    // permitir about problems blocking the store has to be judged again.
    connect(chkTudoOuNada, &QCheckBox::toggled, this, [this] { permitir(); });
    limpar(QStringLiteral("Escolha o arquivo e clique em \"Verificar\": nada é gravado antes de "
                          "\"Importar\"."));
}

// Forgets the parsed file, the preview and the row index together, so that none of them can
// describe a different file from the others, then shows resumo. The path and the options keep
// their values. permitir comes last because it reads the fields reset here.
void TfrmImportar::limpar(const QString& resumo) {
    arquivo_ = ImportFile();
    previa_ = ImportAnswer();
    linhaDoNumero_.clear();
    verificado_ = false;
    grdPrevia->setRowCount(0);
    pbrProgresso->setRange(0, 1);
    pbrProgresso->setValue(0);
    lblResumo->setText(resumo);
    permitir();
}

// Sets the buttons from the current state. Storing needs a finished check, at least one new record
// and, with "Tudo ou nada" ticked, no problems: 3 new books and 2 problem lines leave "Importar"
// disabled while it is ticked and enable it when it is cleared. For a file of people,
// previa_.books counts the people.
void TfrmImportar::permitir() {
    const bool pessoas = !arquivo_.persons.isEmpty();
    const bool podeGravar = verificado_ && previa_.books > 0 &&
                            (!chkTudoOuNada->isChecked() || previa_.problems.isEmpty());
    btnImportar->setEnabled(!verificando_ && podeGravar);
    // The tests go from the earliest obstacle to the last. By the time !podeGravar is reached, the
    // file is checked and has something new, so the only reason left is problems combined with
    // "Tudo ou nada".
    btnImportar->setToolTip(
        !verificado_         ? QStringLiteral("Verifique o arquivo primeiro")
        : previa_.books == 0 ? (pessoas ? QStringLiteral("Nenhuma pessoa nova no arquivo")
                                        : QStringLiteral("Nenhum livro novo no arquivo"))
        : !podeGravar ? QStringLiteral("Há linhas com problemas: corrija o arquivo, ou desmarque "
                                       "\"Tudo ou nada\" para gravar as outras")
                      : QString());
    btnVerificar->setEnabled(!verificando_);
    // "Cancelar" has two uses, stopping a running check and dropping a finished one, hence either
    // flag enables it.
    btnCancelar->setEnabled(verificando_ || verificado_);
    btnSair->setEnabled(!verificando_);
}

// Fills the grid from arquivo_ and records which row shows each line number, which marcar needs to
// place the server's notes. It must therefore run before the first answer is marked.
void TfrmImportar::mostrarLinhas() {
    const bool pessoas = rbPessoas->isChecked();
    // Both kinds of file share the same columns, so the headings are rewritten on each fill;
    // otherwise those of the previous kind would remain.
    grdPrevia->horizontalHeaderItem(Titulo)->setText(pessoas ? QStringLiteral("Pessoa")
                                                             : QStringLiteral("Título"));
    grdPrevia->horizontalHeaderItem(Autor)->setText(pessoas ? QStringLiteral("Endereço")
                                                            : QStringLiteral("Autor"));
    grdPrevia->horizontalHeaderItem(Isbn)->setText(pessoas ? QStringLiteral("Cidade")
                                                           : QStringLiteral("ISBN"));
    grdPrevia->horizontalHeaderItem(Editora)->setText(pessoas ? QStringLiteral("Telefone")
                                                              : QStringLiteral("Editora"));
    grdPrevia->horizontalHeaderItem(Exemplares)
        ->setText(pessoas ? QStringLiteral("UF") : QStringLiteral("Exemp."));
    const int linhas = int(pessoas ? arquivo_.persons.size() : arquivo_.lines.size());
    grdPrevia->setRowCount(linhas);
    for (int row = 0; row < linhas; ++row) {
        QStringList texts;
        qint32 number = 0;
        if (pessoas) {
            const schema::PersonLine& line = arquivo_.persons[row];
            number = line.number;
            // The order must follow the columns from Titulo to Exemplares, since the loop below
            // takes texts[column - Titulo]: Titulo reads entry 0, and the fifth column reads entry
            // 4.
            texts = {line.name, line.address, line.city, line.phone, line.state};
        } else {
            const schema::ImportLine& line = arquivo_.lines[row];
            number = line.number;
            texts = {line.title, line.author, line.isbn, line.publisher, line.copies};
        }
        linhaDoNumero_.insert(number, row);
        grdPrevia->setItem(row, Linha, cell(QString::number(number)));
        for (int column = Titulo; column <= Exemplares; ++column) {
            grdPrevia->setItem(row, column, cell(texts[column - Titulo]));
        }
        // The status starts as an empty item, not a missing one: marcar treats an empty text as
        // "nothing said about this line yet".
        grdPrevia->setItem(row, Situacao, cell(QString()));
    }
}

// Each line of answer's notes gets its text; every other line of the part
// gets semProblema.
void TfrmImportar::marcar(const ImportAnswer& answer, const QString& semProblema) {
    // Rows given a note in this call, so that the final pass leaves them alone.
    QSet<int> told;
    auto tell = [&](const ImportNote& note, const QString& text, const QColor& colour) {
        // Notes carry the line number from the file, not a grid row. A number that is not in the
        // grid gives -1 and its note is passed over.
        const int row = linhaDoNumero_.value(note.number, -1);
        if (row < 0) {
            return;
        }
        told.insert(row);
        QTableWidgetItem* item = cell(text);
        item->setForeground(colour);
        // setItem deletes the item it replaces, so a later note for the same row wins. A line both
        // in problems and in skipped ends up showing the skipped text.
        grdPrevia->setItem(row, Situacao, item);
    };
    for (const ImportNote& note : answer.problems) {
        tell(note, note.text, QColor(190, 0, 0));
    }
    for (const ImportNote& note : answer.skipped) {
        tell(note, QStringLiteral("ignorada: %1").arg(note.text), QColor(110, 110, 110));
    }
    // The check passes an empty text for each part, because rows without a note may simply not
    // have been sent yet.
    if (semProblema.isEmpty()) {
        return;
    }
    for (int row = 0; row < grdPrevia->rowCount(); ++row) {
        QTableWidgetItem* item = grdPrevia->item(row, Situacao);
        // The test for empty text protects notes from earlier calls. At the end of a check marcar
        // gets an empty answer, so told is empty, and this test alone keeps "a gravar" from
        // overwriting the problems already shown.
        if (!told.contains(row) && item != nullptr && item->text().isEmpty()) {
            grdPrevia->setItem(row, Situacao, cell(semProblema));
        }
    }
}

// Builds the request for the whole file, lines with problems included; allOrNothing carries the
// box as it is ticked now, not as it was during the check.
ImportRequest TfrmImportar::pedido(bool store) const {
    ImportRequest request;
    request.store = store;
    request.allOrNothing = chkTudoOuNada->isChecked();
    request.lines = arquivo_.lines;
    request.persons = arquivo_.persons;
    return request;
}

// Reads the file, shows its lines and has the server check them in parts. It returns true only
// when every part was answered and nobody cancelled; each other way out leaves verificado_ false,
// so "Importar" stays disabled.
bool TfrmImportar::btnVerificarClick() {
    // The former result goes first, so that an early return below cannot leave an older file ready
    // to be stored.
    limpar(QString());
    const QString path = edtArquivo->text().trimmed();
    if (path.isEmpty()) {
        ui::messageBox(QStringLiteral("Escolha o arquivo a importar !"),
                       QStringLiteral("Atenção !"), MessageIcon::Warning, MessageButtons::Ok);
        edtArquivo->setFocus();
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ui::messageBox(
            QStringLiteral("Não foi possível ler o arquivo %1: %2").arg(path, file.errorString()),
            QStringLiteral("Erro !"), MessageIcon::Error, MessageButtons::Ok);
        return false;
    }
    // Read once and used for the whole run, as the radio buttons remain usable while events are
    // processed between parts.
    const bool pessoas = rbPessoas->isChecked();
    try {
        arquivo_ = readImportFile(file.readAll(), pessoas, chkUnimarc->isChecked());
    } catch (const Error& error) {
        arquivo_ = ImportFile();
        ui::messageBox(
            QStringLiteral("O arquivo %1 não pode ser importado: %2").arg(path, error.message()),
            QStringLiteral("Erro !"), MessageIcon::Error, MessageButtons::Ok);
        permitir();
        return false;
    }
    const int total = int(pessoas ? arquivo_.persons.size() : arquivo_.lines.size());
    // Both limits are tested before the grid is filled or anything is sent. Exactly
    // ImportMostLines lines are still accepted.
    if (total == 0 || total > schema::ImportMostLines) {
        const QString text =
            total == 0 ? QStringLiteral("O arquivo %1 não tem nenhuma linha a importar !").arg(path)
                       : QStringLiteral("O arquivo %1 tem %2 linhas; a importação aceita no "
                                        "máximo %3 de uma vez: divida-o.")
                             .arg(path)
                             .arg(total)
                             .arg(schema::ImportMostLines);
        arquivo_ = ImportFile();
        ui::messageBox(text, QStringLiteral("Atenção !"), MessageIcon::Warning, MessageButtons::Ok);
        permitir();
        return false;
    }
    mostrarLinhas();
    pbrProgresso->setRange(0, total);
    pbrProgresso->setValue(0);
    lblResumo->setText(QStringLiteral("Verificando %1 %2s…").arg(total).arg(arquivo_.unit));
    // Set before permitir, which then disables "Verificar", "Importar" and "Sair" and leaves
    // "Cancelar" usable. It also keeps a second check from being started by a click handled inside
    // the loop.
    verificando_ = true;
    cancelar_ = false;
    permitir();
    // In parts: each part is sent with the good lines before it, so that a
    // line twice in the file is found whatever the parts.
    ImportAnswer previa;
    // Grow with each part and hold only lines without a note, so a line refused earlier is not
    // used as context for later ones.
    QList<schema::ImportLine> boasLinhas;
    QList<schema::PersonLine> boasPessoas;
    bool ok = true;
    try {
        for (int first = 0; first < total && !cancelar_; first += linhasPorParte) {
            // The last part may be shorter: with parts of 100, a file of 250 lines goes as 100,
            // 100 and 50.
            const int count = std::min(linhasPorParte, total - first);
            ImportRequest request;
            request.store = false;
            request.allOrNothing = chkTudoOuNada->isChecked();
            QList<qint32> numbers;
            if (pessoas) {
                request.persons = boasPessoas;
                // Taken before the new lines are appended, so it counts just the leading lines
                // repeated from earlier parts. With 95 good ones so far and a part of 100, the
                // request holds 195 lines and a context of 95.
                request.context = qint32(boasPessoas.size());
                request.persons.append(arquivo_.persons.mid(first, count));
            } else {
                request.lines = boasLinhas;
                request.context = qint32(boasLinhas.size());
                request.lines.append(arquivo_.lines.mid(first, count));
            }
            const ImportAnswer answer = schema::readImportAnswer(
                DMPrincipal->cdsImportacao.dataRequest(schema::makeImportRequest(request)));
            // Skipped lines are kept out of the context as well as those with problems.
            QSet<qint32> notGood;
            for (const ImportNote& note : answer.problems + answer.skipped) {
                notGood.insert(note.number);
            }
            // Walks only the lines of this part; the context lines are already in the good lists
            // and would otherwise be added twice.
            for (int index = first; index < first + count; ++index) {
                if (pessoas && !notGood.contains(arquivo_.persons[index].number)) {
                    boasPessoas.append(arquivo_.persons[index]);
                } else if (!pessoas && !notGood.contains(arquivo_.lines[index].number)) {
                    boasLinhas.append(arquivo_.lines[index]);
                }
            }
            previa.books += answer.books;
            previa.copies += answer.copies;
            previa.problems += answer.problems;
            previa.skipped += answer.skipped;
            marcar(answer, QString());
            pbrProgresso->setValue(first + count);
            if (onParte) {
                onParte(first + count, total);
            }
            // "Cancelar" is taken here, between two parts.
            QApplication::processEvents();
        }
    } catch (const Error& error) {
        ok = false;
        // Cleared before limpar, because the permitir inside it would otherwise leave "Verificar"
        // and "Sair" disabled behind the message.
        verificando_ = false;
        limpar(QString());
        ui::messageBox(
            QStringLiteral("O servidor não verificou o arquivo: %1").arg(error.message()),
            QStringLiteral("Erro !"), MessageIcon::Error, MessageButtons::Ok);
    }
    verificando_ = false;
    if (!ok) {
        return false;
    }
    // Tested after the loop as well as in it: a cancel taken after the last part still discards
    // the result, although every line was checked.
    if (cancelar_) {
        limpar(QStringLiteral("Verificação cancelada: nada foi gravado."));
        return false;
    }
    // The totals were gathered in a local and reach previa_ only here, so a failed or cancelled
    // check never leaves partial counts behind.
    previa_ = previa;
    verificado_ = true;
    marcar(ImportAnswer(), QStringLiteral("a gravar"));
    const QString novos = pessoas ? QStringLiteral("%1 pessoas novas").arg(previa.books)
                                  : QStringLiteral("%1 livros e %2 exemplares novos")
                                        .arg(previa.books)
                                        .arg(previa.copies);
    // The letter s after %2 forms the plural of the unit's name. The counts of problems and
    // skipped lines come from the notes, not from the rows of the grid.
    lblResumo->setText(QStringLiteral("%1 %2s em %3: %4; %5 com problemas; %6 ignoradas. Nada foi "
                                      "gravado ainda.")
                           .arg(total)
                           .arg(arquivo_.unit, arquivo_.encoding, novos)
                           .arg(previa.problems.size())
                           .arg(previa.skipped.size()));
    permitir();
    return true;
}

// Asks for confirmation, sends the whole file with store set and shows the server's verdict. It
// returns true only when the server says it stored. After a failure or a refusal verificado_ stays
// true, so the user may try again without another check.
bool TfrmImportar::btnImportarClick() {
    if (!verificado_ || !btnImportar->isEnabled()) {
        return false;
    }
    // Taken from the checked file and not from the radio button, so the wording matches what is
    // sent.
    const bool pessoas = !arquivo_.persons.isEmpty();
    const QString novos =
        pessoas
            ? QStringLiteral("%1 pessoas").arg(previa_.books)
            : QStringLiteral("%1 livros e %2 exemplares").arg(previa_.books).arg(previa_.copies);
    const QString resto = previa_.problems.isEmpty()
                              ? QString()
                              : QStringLiteral(" As %1 linhas com problemas ficam de fora.")
                                    .arg(previa_.problems.size());
    if (ui::messageBox(
            QStringLiteral("Gravar %1 do arquivo, tudo de uma vez ?%2").arg(novos, resto),
            QStringLiteral("Confirmação !"), MessageIcon::Information,
            MessageButtons::YesNoDefaultNo) != MessageAnswer::Yes) {
        return false;
    }
    // One call, one transaction: it stores all or nothing and cannot be
    // stopped half-way.
    verificando_ = true;
    permitir();
    // permitir has just enabled "Cancelar" because verificando_ is set; here that must be undone,
    // as there are no parts to stop between.
    btnCancelar->setEnabled(false);
    // An empty range shows a busy bar, since a single call has no steps to count.
    pbrProgresso->setRange(0, 0);
    lblResumo->setText(QStringLiteral("Gravando %1, numa só transação…").arg(novos));
    ImportAnswer answer;
    try {
        answer = schema::readImportAnswer(
            DMPrincipal->cdsImportacao.dataRequest(schema::makeImportRequest(pedido(true))));
    } catch (const Error& error) {
        verificando_ = false;
        pbrProgresso->setRange(0, 1);
        pbrProgresso->setValue(0);
        lblResumo->setText(QStringLiteral("Nada foi gravado."));
        permitir();
        ui::messageBox(QStringLiteral("Nada foi gravado: %1").arg(error.message()),
                       QStringLiteral("Erro !"), MessageIcon::Error, MessageButtons::Ok);
        return false;
    }
    verificando_ = false;
    pbrProgresso->setRange(0, 1);
    pbrProgresso->setValue(answer.stored ? 1 : 0);
    // What the server found at the store is what holds (another desk may
    // have stored one of the books since the preview).
    for (int row = 0; row < grdPrevia->rowCount(); ++row) {
        // The texts of the preview are blanked first; marcar fills only empty cells, so "a gravar"
        // would otherwise remain on the rows without a note.
        grdPrevia->setItem(row, Situacao, cell(QString()));
    }
    marcar(answer, answer.stored ? QStringLiteral("gravada") : QStringLiteral("não gravada"));
    if (!answer.stored) {
        // The refusal replaces the preview, so permitir judges by the newer answer: with no new
        // books left "Importar" is disabled, and with problems it depends on "Tudo ou nada".
        previa_ = answer;
        permitir();
        lblResumo->setText(QStringLiteral("Nada foi gravado."));
        ui::messageBox(QStringLiteral("Nada foi gravado: %1")
                           .arg(answer.books == 0 ? QStringLiteral("nenhuma linha nova no arquivo.")
                                                  : QStringLiteral("há linhas com problemas.")),
                       QStringLiteral("Atenção !"), MessageIcon::Warning, MessageButtons::Ok);
        return false;
    }
    // The same lines cannot be sent again without a new check. limpar is not used here because it
    // would empty the grid, which still shows the outcome of each line.
    verificado_ = false;
    previa_ = ImportAnswer();
    permitir();
    btnCancelar->setEnabled(false);
    const QString feito =
        pessoas ? QStringLiteral("%1 pessoas gravadas").arg(answer.books)
                : QStringLiteral("%1 livros e %2 exemplares gravados (%3 editoras novas)")
                      .arg(answer.books)
                      .arg(answer.copies)
                      .arg(answer.publishers);
    lblResumo->setText(feito + QLatin1Char('.'));
    ui::messageBox(feito + QStringLiteral(" !"), QStringLiteral("Confirmação !"),
                   MessageIcon::Information, MessageButtons::Ok);
    return true;
}

// During a check it only raises a flag, which the loop reads before its next part; the loop's
// owner, btnVerificarClick, then does the clearing. With no check running it drops the finished
// one at once.
void TfrmImportar::btnCancelarClick() {
    if (verificando_) {
        // The check stops after the part under way.
        cancelar_ = true;
        return;
    }
    limpar(QStringLiteral("Importação cancelada: nada foi gravado."));
}

// Esc and the close box arrive here even while "Sair" is disabled. Closing during a check asks it
// to stop and leaves the form open, so a second attempt is needed to leave. During a store nothing
// reads the flag, and the next check resets it.
void TfrmImportar::reject() {
    if (verificando_) {
        cancelar_ = true;
        return;
    }
    QDialog::reject();
}

} // namespace folio::client
