/*
 * Fills the book being edited from a record found on the library's catalogue servers. buscar()
 * builds a query from the typed ISBN, or else from title and author, and hands it with the servers
 * of targets() to fetch(), which runs fetchRecords() on a worker thread while a local event loop
 * keeps the desk alive. A single record goes straight to fill(); of several, choose() picks one.
 * The datasets of DMPrincipal are used on the calling thread only: the worker has copies and the
 * Shared object. The book is left unposted.
 */
#include "client/BuscaCatalogo.h"

#include "client/FormLayout.h"
#include "client/untDMPrincipal.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/MessageBox.h"
#include "schema/Contract.h"
#include "schema/Isbn.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <memory>

namespace folio::client {

using clientdataset::ClientDataSet;
using ui::MessageAnswer;
using ui::MessageButtons;
using ui::MessageIcon;

namespace {

void warn(const QString& text) {
    ui::messageBox(text, QStringLiteral("Aviso !"), MessageIcon::Warning, MessageButtons::Ok);
}

// What a worker's fetch shares with the desk: the flag the desk sets on
// "Cancelar" and the answer the worker leaves. Kept alive by both.
struct Shared {
    // Atomic, because the desk's thread sets it while the worker's reads it inside fetchRecords().
    std::atomic<bool> cancelled{false};
    // No lock guards the answer: the worker writes it, and the desk may read it only once the
    // thread has finished.
    CatalogueAnswer answer;
};

// One row of the choice list. Empty parts leave no separator behind: a record with no author or
// publisher but year 1995 and edition "2. ED." reads "TITLE — 1995, 2. ED. (source)".
QString shownRecord(const CatalogueRecord& record) {
    QStringList parts{record.title};
    if (!record.author.isEmpty()) {
        parts << record.author;
    }
    QString edition = record.publisher;
    if (record.year > 0) {
        edition +=
            (edition.isEmpty() ? QString() : QStringLiteral(", ")) + QString::number(record.year);
    }
    if (!record.edition.isEmpty()) {
        edition += (edition.isEmpty() ? QString() : QStringLiteral(", ")) + record.edition;
    }
    if (!edition.isEmpty()) {
        parts << edition;
    }
    // arg() works on the last piece alone, so a "%1" inside a title is left as it is.
    return parts.join(QStringLiteral(" — ")) + QStringLiteral(" (%1)").arg(record.source);
}

} // namespace

BuscaCatalogo::BuscaCatalogo(QWidget* form, TDMPrincipal* principal)
    : form_(form), DMPrincipal(principal) {
    // The default captures this, so the object has to stay where it is: a copy's targets would
    // still ask the original.
    targets = [this] { return storedTargets(); };
}

QList<CatalogueTarget> BuscaCatalogo::storedTargets() {
    ClientDataSet& catalogos = DMPrincipal->cdsCatalogos;
    // Closed before and after the loop, so each search opens the dataset again and keeps no rows
    // of an earlier one.
    catalogos.close();
    catalogos.open();
    QList<CatalogueTarget> found;
    for (catalogos.first(); !catalogos.eof(); catalogos.next()) {
        // The values go into CatalogueTarget by position, so their order here has to follow the
        // order of its members.
        found.append({catalogos.fieldByName(QStringLiteral("NOME")).asString().trimmed(),
                      catalogos.fieldByName(QStringLiteral("HOST")).asString().trimmed(),
                      catalogos.fieldByName(QStringLiteral("PORTA")).asInteger(),
                      catalogos.fieldByName(QStringLiteral("BASE")).asString().trimmed(),
                      catalogos.fieldByName(QStringLiteral("SINTAXE")).asString().trimmed(),
                      catalogos.fieldByName(QStringLiteral("PROTOCOLO")).asString().trimmed()});
    }
    catalogos.close();
    return found;
}

bool BuscaCatalogo::buscar() {
    ClientDataSet& livro = DMPrincipal->cdsLivro;
    // Tested before anything is asked of the servers, since fill() will write into the fields of
    // this dataset once an answer is there.
    if (livro.state() != clientdataset::DataSetState::Edit &&
        livro.state() != clientdataset::DataSetState::Insert) {
        warn(QStringLiteral("Clique em \"Incluir\" ou \"Editar\" antes de buscar o registro do "
                            "livro !"));
        return false;
    }
    CatalogueQuery query;
    QString asked;
    const QString typedIsbn = DMPrincipal->cdsLivroISBN->asString().trimmed();
    // A typed ISBN wins over title and author. One that is not valid ends the search with its
    // error; it does not fall back to the title.
    if (!typedIsbn.isEmpty()) {
        const schema::Isbn isbn = schema::readIsbn(typedIsbn);
        if (!isbn.valid()) {
            warn(isbn.error + QStringLiteral(" !"));
            return false;
        }
        query.isbn = isbn.digits;
        asked = QStringLiteral("o ISBN %1").arg(isbn.digits);
    } else {
        query.title = DMPrincipal->cdsLivroLIVRO->asString().trimmed();
        query.author = DMPrincipal->cdsLivroAUTOR->asString().trimmed();
        // One of the two is enough to search with; only when both are blank is there nothing to
        // ask.
        if (query.title.isEmpty() && query.author.isEmpty()) {
            warn(QStringLiteral("Digite o ISBN, ou o título e o autor, para buscar o registro do "
                                "livro !"));
            return false;
        }
        asked = query.author.isEmpty() ? QStringLiteral("o título %1").arg(query.title)
                : query.title.isEmpty()
                    ? QStringLiteral("o autor %1").arg(query.author)
                    : QStringLiteral("o título %1 de %2").arg(query.title, query.author);
    }
    const QList<CatalogueTarget> servers = targets();
    if (servers.isEmpty()) {
        warn(QStringLiteral("Nenhum servidor de catálogo está cadastrado: um ADMIN os cadastra em "
                            "\"Parâmetros\", \"Catálogos...\" !"));
        return false;
    }
    const CatalogueAnswer answer = fetch(servers, query);
    // No message here: the librarian asked for the stop.
    if (answer.cancelled) {
        return false;
    }
    if (answer.records.isEmpty()) {
        // The reason shown is the strongest one there is: failed servers first, then records
        // dropped for want of a title, then plainly nothing found. Failures are shown only when no
        // record came at all; one good record from another server is enough to go on.
        if (!answer.failures.isEmpty()) {
            ui::messageBox(QStringLiteral("Nenhum registro foi buscado para %1: nada foi "
                                          "preenchido !\r")
                                   .arg(asked) +
                               answer.failures.join(QLatin1Char('\r')),
                           QStringLiteral("Erro !"), MessageIcon::Error, MessageButtons::Ok);
        } else if (answer.untitled > 0) {
            warn(QStringLiteral("O registro encontrado para %1 não tem título: nada foi "
                                "preenchido !")
                     .arg(asked));
        } else {
            warn(QStringLiteral("Nenhum registro foi encontrado para %1 nos servidores de "
                                "catálogo: nada foi preenchido !")
                     .arg(asked));
        }
        return false;
    }
    // A lone record is taken without asking. choose() gives an index into this same list, or a
    // negative number when the librarian backs out, and then the book stays untouched.
    const int chosen = answer.records.size() == 1 ? 0 : choose(answer.records);
    if (chosen < 0) {
        return false;
    }
    fill(answer.records[chosen]);
    return true;
}

CatalogueAnswer BuscaCatalogo::fetch(const QList<CatalogueTarget>& servers,
                                     const CatalogueQuery& query) {
    // Held by this call and by the worker's lambda, so that after "Cancelar" the worker can still
    // write its answer although fetch() has returned.
    auto shared = std::make_shared<Shared>();
    // Read once, so that the box names the same number of seconds the worker uses.
    const int timeout = catalogueTimeout();
    QThread* worker = QThread::create([shared, servers, query, timeout] {
        shared->answer = fetchRecords(servers, query, timeout, &shared->cancelled);
    });
    // Nobody waits for the thread after a cancel, so it deletes itself when it ends.
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);

    // The box shows once the fetch has taken half a second; until then the
    // desk only waits, as for any call.
    QDialog box(form_, Qt::Dialog | Qt::WindowTitleHint);
    box.setObjectName(QStringLiteral("frmBuscando"));
    box.setWindowTitle(QStringLiteral("Buscar"));
    box.setFont(layout::deskFont());
    box.setFixedSize(420, 90);
    auto* text = new QLabel(QStringLiteral("Buscando o registro em %1 servidor(es) de catálogo "
                                           "(até %2 segundos cada)...")
                                .arg(servers.size())
                                .arg(timeout),
                            &box);
    text->setGeometry(12, 12, 396, 34);
    text->setWordWrap(true);
    QPushButton* cancelar = layout::button(&box, QStringLiteral("Cancelar"));
    cancelar->setObjectName(QStringLiteral("btnCancelar"));
    cancelar->setGeometry(318, 54, 90, 25);
    QObject::connect(cancelar, &QPushButton::clicked, &box, [&box, shared] {
        shared->cancelled = true;
        box.reject();
    });
    QObject::connect(worker, &QThread::finished, &box, [&box] { box.accept(); });
    QEventLoop wait;
    QTimer showLater;
    showLater.setSingleShot(true);
    // Shown, the box takes the librarian's input: the wait starts again
    // with it, so that "Cancelar" can be clicked.
    QObject::connect(&showLater, &QTimer::timeout, &box, [&box, &wait] {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        // open() returns at once, where exec() would start a loop of its own, and it blocks input
        // to the window behind the box.
        box.open();
        wait.quit();
    });

    QObject::connect(&box, &QDialog::finished, &wait, &QEventLoop::quit);
    bool done = false;
    // With wait as context the lambda runs on the desk's thread, and the connection ends with
    // wait. A worker that finishes after a cancel therefore cannot reach done, a local of a call
    // that is over.
    QObject::connect(worker, &QThread::finished, &wait, [&done, &wait] {
        done = true;
        wait.quit();
    });
    // Started after the connections are made, so that even a fetch that ends at once has its
    // finished signal seen.
    worker->start();
    showLater.start(500);
    // Until the box shows, what the librarian types waits: nothing starts
    // another fetch meanwhile.
    while (!done && !shared->cancelled) {
        // exec() returns when the box opens, when it closes and when the worker ends. Only the
        // last of these, or a cancel, ends the loop; otherwise it waits again, with the event
        // flags chosen anew from whether the box is on screen.
        wait.exec(box.isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    }
    showLater.stop();
    if (box.isVisible()) {
        box.hide();
        QApplication::restoreOverrideCursor();
    }
    // The worker may still be writing shared->answer at this point, so a fresh answer is returned
    // and the shared one is not read.
    if (shared->cancelled && !done) {
        CatalogueAnswer cancelled;
        cancelled.cancelled = true;
        return cancelled;
    }
    return shared->answer;
}

// Rows are added in the order of records, so the row number is the index buscar() needs.
int BuscaCatalogo::choose(const QList<CatalogueRecord>& records) {
    QDialog list(form_, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    list.setObjectName(QStringLiteral("frmEscolherRegistro"));
    list.setWindowTitle(QStringLiteral("Escolha o registro"));
    list.setFont(layout::deskFont());
    list.setFixedSize(560, 260);
    auto* caption = new QLabel(
        QStringLiteral("%1 registros foram encontrados: escolha o do livro.").arg(records.size()),
        &list);
    caption->setGeometry(12, 8, 536, 17);
    auto* rows = new QListWidget(&list);
    rows->setObjectName(QStringLiteral("lstRegistros"));
    rows->setGeometry(12, 28, 536, 186);
    for (const CatalogueRecord& record : records) {
        rows->addItem(shownRecord(record));
    }
    // The first row is marked from the start, so "Escolher" without a click on the list gives 0.
    rows->setCurrentRow(0);
    QPushButton* escolher = layout::button(&list, QStringLiteral("Escolher"));
    escolher->setObjectName(QStringLiteral("btnEscolher"));
    escolher->setGeometry(360, 224, 90, 25);
    QPushButton* cancelar = layout::button(&list, QStringLiteral("Cancelar"));
    cancelar->setObjectName(QStringLiteral("btnCancelar"));
    cancelar->setGeometry(458, 224, 90, 25);
    QObject::connect(escolher, &QPushButton::clicked, &list, &QDialog::accept);
    QObject::connect(cancelar, &QPushButton::clicked, &list, &QDialog::reject);
    QObject::connect(rows, &QListWidget::itemDoubleClicked, &list, &QDialog::accept);
    // "Cancelar", Esc and the window's close button all end here.
    if (list.exec() != QDialog::Accepted) {
        return -1;
    }
    return rows->currentRow();
}

// Writes only what the record has: an empty text or a year of 0 leaves what the librarian typed.
// The publisher comes last, as it may need a question.
void BuscaCatalogo::fill(const CatalogueRecord& record) {
    auto set = [](clientdataset::Field* field, const QString& value) {
        if (!value.isEmpty()) {
            // Cut to the field's size: 120 characters for a field of 100 keep the first 100. A
            // size of 0 or less means no limit, and the whole value goes in.
            field->setAsString(value.left(field->size() > 0 ? field->size() : value.size()));
        }
    };
    set(DMPrincipal->cdsLivroLIVRO, record.title);
    set(DMPrincipal->cdsLivroAUTOR, record.author);
    set(DMPrincipal->cdsLivroISBN, record.isbn);
    if (record.year > 0) {
        DMPrincipal->cdsLivroANO->setAsInteger(record.year);
    }
    set(DMPrincipal->cdsLivroEDICAO, record.edition);
    set(DMPrincipal->cdsLivroASSUNTO, record.subject);
    set(DMPrincipal->cdsLivroCLASSIFICACAO, record.callNumber);
    if (!record.publisher.isEmpty()) {
        fillPublisher(record.publisher);
    }
}

// The book refers to its publisher by key, so the name must be matched to a stored row or stored
// first. When the answer is No or the save fails, the book keeps the publisher it had, and the
// other fields stay filled.
void BuscaCatalogo::fillPublisher(const QString& name) {
    ClientDataSet& editoras = DMPrincipal->cdsEditoraPesquisa;
    editoras.close();
    editoras.dataRequest(schema::makeSearchRequest(1, name));
    editoras.open();
    for (editoras.first(); !editoras.eof(); editoras.next()) {
        const QString stored = editoras.fieldByName(QStringLiteral("EDITORA")).asString();
        // The rows found are compared one by one, so that only the full name counts, apart from
        // case and outer blanks; a longer name that merely contains it is passed over.
        if (stored.trimmed().compare(name, Qt::CaseInsensitive) == 0) {
            DMPrincipal->cdsLivroIDEDITORA->setAsInteger(
                editoras.fieldByName(QStringLiteral("IDEDITORA")).asInteger());
            // The stored spelling is used, not the one from the server, so key and name in the
            // book agree.
            DMPrincipal->cdsLivroEDITORA->setAsString(stored);
            editoras.close();
            return;
        }
    }
    editoras.close();
    if (ui::messageBox(
            QStringLiteral("A editora %1 não está cadastrada. Deseja cadastrá-la ?").arg(name),
            QStringLiteral("Confirmação !"), MessageIcon::Information,
            MessageButtons::YesNo) != MessageAnswer::Yes) {
        return;
    }
    ClientDataSet& editora = DMPrincipal->cdsEditora;
    editora.close();
    editora.params().clear();
    editora.open();
    editora.append();
    // The new row goes in with key 0; the field is read again after applyUpdates(), and the book
    // takes the value it has then.
    DMPrincipal->cdsEditoraIDEDITORA->setAsInteger(0);
    DMPrincipal->cdsEditoraEDITORA->setAsString(name);
    editora.post();
    if (editora.applyUpdates(0) != 0) {
        // The reasons are collected before close(), and the message is shown after it.
        QStringList reasons = editora.applyErrors();
        reasons.prepend(QStringLiteral("Problemas ao salvar a editora %1 ! ").arg(name));
        editora.close();
        ui::messageBox(reasons.join(QLatin1Char('\r')), QStringLiteral("Erro !"),
                       MessageIcon::Error, MessageButtons::Ok);
        return;
    }
    // Read before close(), while the new row is still the current one.
    DMPrincipal->cdsLivroIDEDITORA->setAsInteger(DMPrincipal->cdsEditoraIDEDITORA->asInteger());
    DMPrincipal->cdsLivroEDITORA->setAsString(name);
    editora.close();
}

} // namespace folio::client
