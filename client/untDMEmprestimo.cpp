#include "client/untDMEmprestimo.h"

#include "client/DeclaredField.h"
#include "client/untDMPrincipal.h"
#include "platform/variant/Error.h"
#include "schema/Contract.h"

#include <QDateTime>

namespace folio::client {

using clientdataset::ClientDataSet;

TDMEmprestimo* DMEmprestimo = nullptr;

TDMEmprestimo::TDMEmprestimo() : TDMEmprestimo(nullptr) {}

TDMEmprestimo::TDMEmprestimo(provider::AppServerConnection* connection)
    : cdsEmprestimo(QStringLiteral("cdsEmprestimo")),
      cdsEmprestimo_Item(QStringLiteral("cdsEmprestimo_Item")),
      cdsEmprestimoPesquisa(QStringLiteral("cdsEmprestimoPesquisa")),
      cdsBuscaLivros(QStringLiteral("cdsBuscaLivros")),
      link_(connection ? connection : &SharedEmprestimo) {
    if (!connection) {
        // The parent is resolved here, which is why DMPrincipal comes first.
        if (!DMPrincipal) {
            throw Error(QStringLiteral("DMEmprestimo needs DMPrincipal, which does not exist"));
        }
        SharedEmprestimo.ParentConnection = &DMPrincipal->sckConexaoServer;
    }
    SharedEmprestimo.ChildName = QStringLiteral("RDMEmprestimo");
    const data::FieldDefs emprestimo = schema::emprestimoLayout();
    bindToProvider(cdsEmprestimo, link_, schema::dspEmprestimo);
    cdsEmprestimoIDEMPRESTIMO =
        declareField(cdsEmprestimo, emprestimo, QStringLiteral("IDEMPRESTIMO"), true, 0, SixDigits);
    cdsEmprestimoIDPESSOA =
        declareField(cdsEmprestimo, emprestimo, QStringLiteral("IDPESSOA"), true);
    cdsEmprestimoDATA_EMPRESTIMO =
        declareField(cdsEmprestimo, emprestimo, QStringLiteral("DATA_EMPRESTIMO"), true);
    cdsEmprestimoPESSOA = declareField(cdsEmprestimo, emprestimo, QStringLiteral("PESSOA"), false);
    cdsEmprestimosqlEmprestimo_Item =
        cdsEmprestimo.addDataSetField(QStringLiteral("cdsEmprestimosqlEmprestimo_Item"),
                                      QString::fromLatin1(schema::sqlEmprestimo_Item));
    cdsEmprestimo.events().afterInsert = [this](ClientDataSet& dataSet) {
        cdsEmprestimoAfterInsert(dataSet);
    };

    // The line's key is not required here (the provider requires it); its
    // link to the loan comes last.
    const data::FieldDefs item = schema::emprestimoItemLayout();
    cdsEmprestimo_Item.setDataSetField(cdsEmprestimosqlEmprestimo_Item);
    cdsEmprestimo_ItemIDEMPRESTIMO_ITEM = declareField(
        cdsEmprestimo_Item, item, QStringLiteral("IDEMPRESTIMO_ITEM"), false, 0, SixDigits);
    cdsEmprestimo_ItemIDLIVRO_ITEM = declareField(
        cdsEmprestimo_Item, item, QStringLiteral("IDLIVRO_ITEM"), true, 0, QStringLiteral("000"));
    cdsEmprestimo_ItemDATA_PREVISTA =
        declareField(cdsEmprestimo_Item, item, QStringLiteral("DATA_PREVISTA"), true);
    cdsEmprestimo_ItemDATA_DEVOLUCAO =
        declareField(cdsEmprestimo_Item, item, QStringLiteral("DATA_DEVOLUCAO"), false);
    cdsEmprestimo_ItemLIVRO =
        declareField(cdsEmprestimo_Item, item, QStringLiteral("LIVRO"), false);
    cdsEmprestimo_ItemIDEMPRESTIMO =
        declareField(cdsEmprestimo_Item, item, QStringLiteral("IDEMPRESTIMO"), true);
    cdsEmprestimo_ItemIncremento = cdsEmprestimo_Item.addAggregate(
        QStringLiteral("cdsEmprestimo_ItemIncremento"), QStringLiteral("Incremento"),
        QStringLiteral("MAX(IDEMPRESTIMO_ITEM)"));
    cdsEmprestimo_Item.setAggregatesActive(true);
    cdsEmprestimo_Item.events().afterInsert = [this](ClientDataSet& dataSet) {
        cdsEmprestimo_ItemAfterInsert(dataSet);
    };

    bindToProvider(cdsEmprestimoPesquisa, link_, schema::dspEmprestimoPesquisa);
    bindToProvider(cdsBuscaLivros, link_, schema::dspBuscaLivro);

    DMEmprestimo = this;
}

TDMEmprestimo::~TDMEmprestimo() {
    if (DMEmprestimo == this) {
        DMEmprestimo = nullptr;
    }
}

void TDMEmprestimo::cdsEmprestimoAfterInsert(ClientDataSet&) {
    cdsEmprestimoDATA_EMPRESTIMO->setAsDateTime(QDateTime::currentDateTime());
}

void TDMEmprestimo::cdsEmprestimo_ItemAfterInsert(ClientDataSet&) {
    if (!DMPrincipal) {
        throw Error(QStringLiteral("DMPrincipal does not exist"));
    }
    DMPrincipal->Incrementar(cdsEmprestimo_Item, QStringLiteral("IDEMPRESTIMO_ITEM"),
                             QStringLiteral("Incremento"));
    cdsEmprestimo_ItemDATA_PREVISTA->setAsDateTime(QDateTime::currentDateTime());
}

} // namespace folio::client
