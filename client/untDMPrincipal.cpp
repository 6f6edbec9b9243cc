/*
 * Keeps the desk's registration data: publishers, people and books with their copies, along with
 * datasets for searches, users, remote catalogues and data requests. The constructor picks one
 * connection, binds the datasets to it and nests the copies in the book, so that both travel
 * together. Inserting a copy numbers it from aggregates over the posted copies; posting the book
 * checks its ISBN and stores the copy count, so copies have to be posted before the book to be
 * counted. The loan module shares Incrementar and, unless given another connection, the socket.
 */
#include "client/untDMPrincipal.h"

#include "client/DeclaredField.h"
#include "platform/variant/Error.h"
#include "schema/Contract.h"
#include "schema/ContratoLeitor.h"
#include "schema/Isbn.h"

#include <QDateTime>

namespace folio::client {

using clientdataset::ClientDataSet;

// A null connection makes link_ point to the module's own socket connection.
TDMPrincipal::TDMPrincipal() : TDMPrincipal(nullptr) {}

TDMPrincipal::TDMPrincipal(provider::AppServerConnection* connection)
    : cdsEditora(QStringLiteral("cdsEditora")), cdsPessoa(QStringLiteral("cdsPessoa")),
      cdsLivro(QStringLiteral("cdsLivro")), cdsLivroItem(QStringLiteral("cdsLivroItem")),
      cdsEditoraPesquisa(QStringLiteral("cdsEditoraPesquisa")),
      cdsPessoaPesquisa(QStringLiteral("cdsPessoaPesquisa")),
      cdsLivroPesquisa(QStringLiteral("cdsLivroPesquisa")),
      cdsUsuarios(QStringLiteral("cdsUsuarios")), cdsCatalogos(QStringLiteral("cdsCatalogos")),
      cdsImportacao(QStringLiteral("cdsImportacao")),
      cdsExportacao(QStringLiteral("cdsExportacao")), cdsPinLeitor(QStringLiteral("cdsPinLeitor")),
      link_(connection ? connection : &sckConexaoServer) {
    // Set even when another connection is given; link_ then bypasses this one.
    sckConexaoServer.ServerName = QStringLiteral("ServerFolio.RDMPrincipal");
    sckConexaoServer.Address = QStringLiteral("127.0.0.1");
    const data::FieldDefs editora = schema::editoraLayout();
    bindToProvider(cdsEditora, link_, schema::dspEditora);
    cdsEditoraIDEDITORA =
        declareField(cdsEditora, editora, QStringLiteral("IDEDITORA"), true, 0, SixDigits);
    cdsEditoraEDITORA = declareField(cdsEditora, editora, QStringLiteral("EDITORA"), true);

    const data::FieldDefs pessoa = schema::pessoaLayout();
    bindToProvider(cdsPessoa, link_, schema::dspPessoa);
    cdsPessoaIDPESSOA =
        declareField(cdsPessoa, pessoa, QStringLiteral("IDPESSOA"), true, 0, SixDigits);
    cdsPessoaPESSOA = declareField(cdsPessoa, pessoa, QStringLiteral("PESSOA"), true);
    cdsPessoaENDERECO = declareField(cdsPessoa, pessoa, QStringLiteral("ENDERECO"), true);
    cdsPessoaBAIRRO = declareField(cdsPessoa, pessoa, QStringLiteral("BAIRRO"), true);
    cdsPessoaCIDADE = declareField(cdsPessoa, pessoa, QStringLiteral("CIDADE"), true);
    cdsPessoaESTADO = declareField(cdsPessoa, pessoa, QStringLiteral("ESTADO"), true);
    cdsPessoaTELEFONE = declareField(cdsPessoa, pessoa, QStringLiteral("TELEFONE"), true);
    cdsPessoaVALIDADE_CARTAO =
        declareField(cdsPessoa, pessoa, QStringLiteral("VALIDADE_CARTAO"), false);
    cdsPessoaEMAIL = declareField(cdsPessoa, pessoa, QStringLiteral("EMAIL"), false);
    // Required, but with E to start from, so a new person can be posted without a choice being
    // made here.
    cdsPessoaAVISO_POR =
        declareField(cdsPessoa, pessoa, QStringLiteral("AVISO_POR"), true, QStringLiteral("E"));
    bindToProvider(cdsLeitor, link_, schema::dspLeitorCadastro);

    const data::FieldDefs livro = schema::livroLayout();
    bindToProvider(cdsLivro, link_, schema::dspLivro);
    cdsLivroIDLIVRO = declareField(cdsLivro, livro, QStringLiteral("IDLIVRO"), true, 0, SixDigits);
    // The book's own key starts at 0, but the publisher's key gets an empty Variant, so a
    // publisher not yet chosen is not mistaken for key 0.
    cdsLivroIDEDITORA =
        declareField(cdsLivro, livro, QStringLiteral("IDEDITORA"), true, Variant(), SixDigits);
    cdsLivroLIVRO = declareField(cdsLivro, livro, QStringLiteral("LIVRO"), true);
    // The 0 is just a start: cdsLivroBeforePost overwrites the quantity on every post, whatever
    // was typed.
    cdsLivroQUANTIDADE = declareField(cdsLivro, livro, QStringLiteral("QUANTIDADE"), true, 0);
    cdsLivroEDITORA = declareField(cdsLivro, livro, QStringLiteral("EDITORA"), false);
    cdsLivroAUTOR = declareField(cdsLivro, livro, QStringLiteral("AUTOR"), false);
    cdsLivroISBN = declareField(cdsLivro, livro, QStringLiteral("ISBN"), false);
    cdsLivroANO = declareField(cdsLivro, livro, QStringLiteral("ANO"), false);
    cdsLivroEDICAO = declareField(cdsLivro, livro, QStringLiteral("EDICAO"), false);
    cdsLivroASSUNTO = declareField(cdsLivro, livro, QStringLiteral("ASSUNTO"), false);
    cdsLivroCLASSIFICACAO = declareField(cdsLivro, livro, QStringLiteral("CLASSIFICACAO"), false);
    cdsLivrosqlLivro_Item = cdsLivro.addDataSetField(QStringLiteral("cdsLivrosqlLivro_Item"),
                                                     QString::fromLatin1(schema::sqlLivro_Item));
    cdsLivro.events().beforePost = [this](ClientDataSet& dataSet) { cdsLivroBeforePost(dataSet); };

    const data::FieldDefs item = schema::livroItemLayout();
    cdsLivroItem.setDataSetField(cdsLivrosqlLivro_Item);
    // The copies show in copy-number order.
    cdsLivroItem.setIndexFieldNames(QStringLiteral("ITEM"));
    cdsLivroItemIDLIVRO_ITEM =
        declareField(cdsLivroItem, item, QStringLiteral("IDLIVRO_ITEM"), true, 0, SixDigits);
    cdsLivroItemIDLIVRO = declareField(cdsLivroItem, item, QStringLiteral("IDLIVRO"), true);
    cdsLivroItemITEM = declareField(cdsLivroItem, item, QStringLiteral("ITEM"), true);
    cdsLivroItemSTATUS = declareField(cdsLivroItem, item, QStringLiteral("STATUS"), true);
    cdsLivroItemDATA_ENTRADA =
        declareField(cdsLivroItem, item, QStringLiteral("DATA_ENTRADA"), false);
    // Incrementar and cdsLivroBeforePost read these three totals and take null to mean that no
    // copy is posted. Incrementar finds them by the short names Incremento and IncrementoItem,
    // which must match those used in cdsLivroItemAfterInsert.
    cdsLivroItemIncremento = cdsLivroItem.addAggregate(QStringLiteral("cdsLivroItemIncremento"),
                                                       QStringLiteral("Incremento"),
                                                       QStringLiteral("MAX(IDLIVRO_ITEM)"));
    cdsLivroItemQuantidade = cdsLivroItem.addAggregate(QStringLiteral("cdsLivroItemQuantidade"),
                                                       QStringLiteral("Quantidade"),
                                                       QStringLiteral("Count(IDLIVRO_ITEM)"));
    cdsLivroItemIncrementoItem =
        cdsLivroItem.addAggregate(QStringLiteral("cdsLivroItemIncrementoItem"),
                                  QStringLiteral("IncrementoItem"), QStringLiteral("MAX(ITEM)"));
    cdsLivroItem.setAggregatesActive(true);
    cdsLivroItem.events().afterInsert = [this](ClientDataSet& dataSet) {
        cdsLivroItemAfterInsert(dataSet);
    };

    // No fields are declared for the datasets from here on, so code has to look them up by name
    // once a packet has brought them.
    bindToProvider(cdsEditoraPesquisa, link_, schema::dspEditoraPesquisa);
    bindToProvider(cdsPessoaPesquisa, link_, schema::dspPessoaPesquisa);
    bindToProvider(cdsLivroPesquisa, link_, schema::dspLivroPesquisa);
    bindToProvider(cdsUsuarios, link_, schema::dspUsuarios);
    bindToProvider(cdsCatalogos, link_, schema::dspCatalogos);
    bindToProvider(cdsImportacao, link_, schema::dspImportacao);
    bindToProvider(cdsExportacao, link_, schema::dspExportacao);
    bindToProvider(cdsPinLeitor, link_, schema::dspPinLeitor);
    // The fields are looked up by name because this dataset has no field members; a row can be
    // inserted only after its packet has brought these columns.
    cdsCatalogos.events().afterInsert = [](ClientDataSet& dataSet) {
        dataSet.fieldByName(QStringLiteral("IDCATALOGO_REMOTO")).setAsInteger(0);
        dataSet.fieldByName(QStringLiteral("PORTA")).setAsInteger(210);
        dataSet.fieldByName(QStringLiteral("SINTAXE")).setAsString(QStringLiteral("MARC21"));
        dataSet.fieldByName(QStringLiteral("PROTOCOLO")).setAsString(QStringLiteral("Z3950"));
    };
}

TDMPrincipal::~TDMPrincipal() = default;

// Works on the current row, which must already be in insert or edit state, and relies on that row
// not being in the aggregate yet. A highest value of 41 gives 42. With a null aggregate and a
// target of 0 the result is 1, so the first row of an empty dataset starts at 1.
void TDMPrincipal::Incrementar(ClientDataSet& dataSet, const QString& target,
                               const QString& aggregate) {
    clientdataset::Field& total = dataSet.fieldByName(aggregate);
    clientdataset::Field& field = dataSet.fieldByName(target);
    if (!total.isNull()) {
        field.setAsInteger(total.asInteger() + 1);
    } else {
        field.setAsInteger(field.asInteger() + 1);
    }
}

void TDMPrincipal::cdsLivroBeforePost(ClientDataSet&) {
    if (!cdsLivroISBN->isNull()) {
        // Checked before the quantity is touched, so a refused ISBN leaves the book's other values
        // as they were. The throw stops the post.
        const schema::Isbn isbn = schema::readIsbn(cdsLivroISBN->asString());
        if (!isbn.error.isEmpty()) {
            throw Error(isbn.error);
        }
        // Text that gives neither an error nor a valid ISBN is stored as null, not as typed.
        if (!isbn.valid()) {
            // Written back only when it differs: 0-306-40615-2 becomes 9780306406157, while a
            // value already in that form is left alone.
            cdsLivroISBN->clear();
        } else if (isbn.digits != cdsLivroISBN->asString()) {
            cdsLivroISBN->setAsString(isbn.digits);
        }
    }
    // With no posted copies the count is null, and the book stores 0 instead of an empty quantity.
    if (cdsLivroItemQuantidade->isNull()) {
        cdsLivroQUANTIDADE->setAsInteger(0);
    } else {
        cdsLivroQUANTIDADE->setAsInteger(cdsLivroItemQuantidade->asInteger());
    }
}

void TDMPrincipal::cdsLivroItemAfterInsert(ClientDataSet&) {
    Incrementar(cdsLivroItem, QStringLiteral("IDLIVRO_ITEM"), QStringLiteral("Incremento"));
    // Counts separately from the key, within the copies of this book. Gaps are not filled: copies
    // 1 and 3 are followed by 4.
    Incrementar(cdsLivroItem, QStringLiteral("ITEM"), QStringLiteral("IncrementoItem"));
    // D marks the copy as available.
    cdsLivroItemSTATUS->setAsString(QStringLiteral("D"));
    cdsLivroItemDATA_ENTRADA->setAsDateTime(QDateTime::currentDateTime());
}

// Packs the action and the person's key into one request and decodes the answer. It goes through
// dataRequest, so cdsLeitor need not be opened and no rows are loaded; datasets already open, such
// as cdsPessoa, are not refreshed here.
schema::RespostaLeitor TDMPrincipal::Leitor(schema::AcaoLeitor acao, qint32 pessoa) {
    return schema::readRespostaLeitor(
        cdsLeitor.dataRequest(schema::makePedidoLeitor({acao, pessoa})));
}

} // namespace folio::client
