/*
 * Places and changes reservations of books, and tells the desk which copies to keep for whom.
 * Requests go through pedir to the loan module's cdsReservaAcao, and the reply carries either a
 * refusal or what was done. Copies set aside, whether by a changed reservation or by saving a
 * book, end in avisarSeparados, which shows a message and prints a receipt for each.
 * oferecerNoLivro links this to the book form, with a button that leads to colocar and a save that
 * reports copies set aside.
 */
#include "client/DeskReservas.h"

#include "client/DeskSettings.h"
#include "client/FormOpener.h"
#include "client/Receipts.h"
#include "client/untCadLivro.h"
#include "client/untCadPessoa.h"
#include "client/untDMEmprestimo.h"
#include "client/untDMPrincipal.h"
#include "platform/clientdataset/DisplayFormat.h"
#include "platform/data/Params.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/MessageBox.h"
#include "platform/variant/Error.h"
#include "schema/KeyFormat.h"

#include <QSysInfo>
#include <QToolButton>

namespace folio::client::reservas {

using schema::PedidoReserva;
using schema::RespostaReserva;
using schema::Separado;

namespace {

QString copyText(qint32 copy) {
    return schema::keyText(copy);
}

// Sent as the mark of an override, so it must not be empty: a machine without a name gets a fixed
// word.
QString hostName() {
    const QString host = QSysInfo::machineHostName();
    return host.isEmpty() ? QStringLiteral("desconhecida") : host;
}

// A refusal comes back as text in recusa, so callers must test it before they use the rest of the
// reply.
RespostaReserva pedir(TDMEmprestimo& module, const PedidoReserva& pedido) {
    return schema::readRespostaReserva(
        module.cdsReservaAcao.dataRequest(schema::makePedidoReserva(pedido)));
}

} // namespace

// Returns the new reservation's key, or 0 when none was made. The same request is sent again with
// the overrides gathered so far: refused for the shelf, then for lateness, with Yes to both, it
// goes through in the third round.
qint32 colocar(QWidget*, TDMEmprestimo& module, qint32 book, qint32 person) {
    PedidoReserva pedido;
    pedido.acao = schema::AcaoReserva::Colocar;
    pedido.livro = book;
    pedido.pessoa = person;
    // At most one round per refusal that may be overridden.
    for (int round = 0; round < 3; ++round) {
        const RespostaReserva resposta = pedir(module, pedido);
        if (resposta.recusa.isEmpty()) {
            ui::messageBox(resposta.feitos.value(0, QStringLiteral("Reserva feita")) +
                               QStringLiteral(" !"),
                           QStringLiteral("Confirmação !"), ui::MessageIcon::Information,
                           ui::MessageButtons::Ok);
            return resposta.reserva;
        }
        const bool shelf = resposta.liberavel == QLatin1String(schema::recusaPrateleira);
        const bool late = resposta.liberavel == QLatin1String(schema::recusaAtraso);
        // The question is asked only for a refusal that may be overridden; other refusals skip it
        // and show an error below. A No ends quietly, as the user has already read the reason.
        if ((!shelf && !late) ||
            ui::messageBox(resposta.recusa + QStringLiteral(". Reservar mesmo assim ?"),
                           QStringLiteral("Confirmação !"), ui::MessageIcon::Warning,
                           ui::MessageButtons::YesNo) != ui::MessageAnswer::Yes) {
            if (!shelf && !late) {
                ui::messageBox(resposta.recusa + QStringLiteral(" !"), QStringLiteral("Erro !"),
                               ui::MessageIcon::Error, ui::MessageButtons::Ok);
            }
            return 0;
        }
        (shelf ? pedido.liberar : pedido.liberarAtraso) = hostName();
    }
    // Reached only when all three rounds were refused and each was answered Yes.
    return 0;
}

// Shows no refusal itself: the caller reads recusa in the reply. An empty list of copies shows and
// prints nothing.
RespostaReserva mudar(QWidget* owner, TDMEmprestimo& module, const PedidoReserva& pedido) {
    const RespostaReserva resposta = pedir(module, pedido);
    avisarSeparados(owner, resposta.separados);
    return resposta;
}

QString textoSeparado(const Separado& separado) {
    // All five values go into one arg call, so a title that holds something like "%3" is not taken
    // for a place to fill.
    return QStringLiteral("O exemplar %1 (%2) fica separado para %3, telefone %4: guarde-o para "
                          "retirada até %5 !")
        .arg(copyText(separado.exemplar), separado.livro, separado.pessoa,
             separado.telefone.isEmpty() ? QStringLiteral("não informado") : separado.telefone,
             clientdataset::formatDate(separado.retirarAte));
}

Receipt ofSeparado(const Separado& separado) {
    Receipt receipt;
    receipt.library = deskSettings::libraryName();
    receipt.heading = QStringLiteral("Exemplar reservado");
    receipt.about << QStringLiteral("Reserva: %1").arg(schema::keyText(separado.reserva))
                  << QStringLiteral("Para: %1").arg(separado.pessoa)
                  << QStringLiteral("Telefone: %1").arg(separado.telefone);
    receipt.entries.append(
        {separado.exemplar, separado.livro,
         QStringLiteral("Retirar até %1").arg(clientdataset::formatDate(separado.retirarAte))});
    return receipt;
}

void avisarSeparados(QWidget* owner, const QList<Separado>& separados) {
    for (const Separado& separado : separados) {
        ui::messageBox(textoSeparado(separado), QStringLiteral("Aviso !"), ui::MessageIcon::Warning,
                       ui::MessageButtons::Ok);
        receipts::print(owner, ofSeparado(separado));
    }
}

// Lists the person's copies ready for pickup as one line of text, empty when there are none. It
// uses the module's shared cdsReservas and leaves it closed, so rows another caller had open there
// are lost.
QString paraRetirar(TDMEmprestimo& module, qint32 person) {
    if (person <= 0) {
        return {};
    }
    clientdataset::ClientDataSet& list = module.cdsReservas;
    list.close();
    // Sent while the list is closed and before the open, so that the rows then loaded are this
    // person's.
    list.dataRequest(schema::makeListaReservas({schema::ListaReservas::ParaRetirar, person}));
    list.open();
    QStringList waiting;
    for (list.first(); !list.eof(); list.next()) {
        waiting << QStringLiteral("%1 %2 (até %3)")
                       .arg(copyText(list.fieldByName(QStringLiteral("IDLIVRO_ITEM")).asInteger()),
                            list.fieldByName(QStringLiteral("LIVRO")).asString(),
                            clientdataset::formatDate(
                                list.fieldByName(QStringLiteral("RETIRAR_ATE")).asDate()));
    }
    list.close();
    return waiting.isEmpty()
               ? QString()
               : QStringLiteral("Reservas para retirar: ") + waiting.join(QStringLiteral("; "));
}

// Call it once for a form: it adds a button, which the panel owns and deletes, and replaces the
// form's ApplySave.
void oferecerNoLivro(TfrmCadLivro& form, const DeskModules& modules) {
    auto* button = new QToolButton(form.pnlTopo);
    button->setObjectName(QStringLiteral("spbReservar"));
    button->setText(QStringLiteral("Reservar"));
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // A click leaves the focus in the field being edited.
    button->setFocusPolicy(Qt::NoFocus);
    button->setGeometry(360, 16, 70, 22);
    button->setToolTip(QStringLiteral("Reservar este livro para uma pessoa"));
    TfrmCadLivro* book = &form;
    // A copy added to a title readers wait for is set aside at once: the
    // save says for whom, as a return does.
    form.ApplySave = [book](clientdataset::ClientDataSet& record) {
        QList<Separado> aside;
        auto& events = record.events();
        // The data set's own handler is kept, called first from the temporary one and put back
        // afterwards. The temporary one writes to the local list aside, so it must not stay
        // installed once this save returns, by either way out.
        const auto previous = events.afterApplyUpdates;
        events.afterApplyUpdates = [&aside, previous](clientdataset::ClientDataSet& dataSet,
                                                      Variant& ownerData) {
            if (previous) {
                previous(dataSet, ownerData);
            }
            aside = schema::readSeparados(
                data::optionOf(ownerData, QString::fromLatin1(schema::optionSeparados)));
        };
        int failed = 0;
        try {
            // With 0 errors allowed, the save stops at the first record that fails.
            failed = record.applyUpdates(0);
        } catch (...) {
            events.afterApplyUpdates = previous;
            throw;
        }
        events.afterApplyUpdates = previous;
        // Nothing is announced for a failed save. The handler is already restored here, so a save
        // made while the boxes are open would not reach this one's list.
        if (failed == 0) {
            avisarSeparados(book, aside);
        }
        return failed;
    };
    ui::onClick(button, [book, modules] {
        clientdataset::ClientDataSet& livro = modules.principal->cdsLivro;
        // Gives 0 for a closed or empty data set or a null key; the data set is tested first
        // because the key is read from its current record.
        const qint32 key =
            livro.active() && !livro.isEmpty() && !modules.principal->cdsLivroIDLIVRO->isNull()
                ? modules.principal->cdsLivroIDLIVRO->asInteger()
                : 0;
        if (key <= 0) {
            ui::messageBox(QStringLiteral("Abra um livro já gravado para reservá-lo !"),
                           QStringLiteral("Aviso !"), ui::MessageIcon::Warning,
                           ui::MessageButtons::Ok);
            return;
        }
        qint32 person = 0;
        // The callback writes to the local person, so it has to run before pick returns. When
        // nobody is picked, person stays 0 and no request is sent.
        pick<TfrmCadPessoa>(frmCadPessoa, book, modules, [&person](TfrmCadPessoa& people) {
            person =
                people.dsrPesquisa->dataSet()->fieldByName(QStringLiteral("IDPESSOA")).asInteger();
        });
        if (person > 0) {
            // The key returned is not needed here, since colocar tells the user the outcome
            // itself.
            colocar(book, *modules.emprestimo, key, person);
        }
    });
}

} // namespace folio::client::reservas
