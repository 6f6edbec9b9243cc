#pragma once

#include "platform/clientdataset/ClientDataSet.h"
#include "platform/provider/AppServer.h"
#include "platform/socket/SocketConnection.h"
#include "schema/ContratoEstados.h"

namespace folio::client {

// The client's main data module: publishers, persons, books with their
// copies, and the search results of the three registration forms. Every
// dataset starts closed; the forms open and close them.
//
// The datasets reach RDMPrincipal through sckConexaoServer, the socket
// connection to "ServerFolio.RDMPrincipal" at 127.0.0.1 port 211, closed until
// the first request. Tests and tools may hand the module another connection
// instead, which must outlive it.
class TDMPrincipal {
public:
    TDMPrincipal();
    explicit TDMPrincipal(provider::AppServerConnection* connection);
    ~TDMPrincipal();
    TDMPrincipal(const TDMPrincipal&) = delete;
    TDMPrincipal& operator=(const TDMPrincipal&) = delete;

    // Sets the integer field target of dataSet's current row to the value of
    // its aggregate field aggregate plus one; when the aggregate is null (no
    // posted row), to the target's own value plus one (null reads 0).
    void Incrementar(clientdataset::ClientDataSet& dataSet, const QString& target,
                     const QString& aggregate);

    // A book's quantity is the number of its copy rows whenever it is posted;
    // its ISBN becomes its 13 digits (an ISBN-10 and hyphens are taken), and
    // a wrong one is refused with the reason, the book staying in edit.
    void cdsLivroBeforePost(clientdataset::ClientDataSet& dataSet);
    // A new copy: next temporary key and copy number, available, entered today.
    void cdsLivroItemAfterInsert(clientdataset::ClientDataSet& dataSet);

    socket::SocketConnection sckConexaoServer;

    clientdataset::ClientDataSet cdsEditora;
    clientdataset::Field* cdsEditoraIDEDITORA;
    clientdataset::Field* cdsEditoraEDITORA;

    clientdataset::ClientDataSet cdsPessoa;
    clientdataset::Field* cdsPessoaIDPESSOA;
    clientdataset::Field* cdsPessoaPESSOA;
    clientdataset::Field* cdsPessoaENDERECO;
    clientdataset::Field* cdsPessoaBAIRRO;
    clientdataset::Field* cdsPessoaCIDADE;
    clientdataset::Field* cdsPessoaESTADO;
    clientdataset::Field* cdsPessoaTELEFONE;
    // The card's last day (Null: it never expires), read only.
    clientdataset::Field* cdsPessoaVALIDADE_CARTAO;
    // A reader's card and the erasure of a reader's data (dspLeitorCadastro): one
    // request, answered at once; the server's refusal is thrown.
    clientdataset::ClientDataSet cdsLeitor{QStringLiteral("cdsLeitor")};
    schema::RespostaLeitor Leitor(schema::AcaoLeitor acao, qint32 pessoa);
    // How the reader is told of notices (EMAIL, AVISO_POR E/C/N).
    clientdataset::Field* cdsPessoaEMAIL;
    clientdataset::Field* cdsPessoaAVISO_POR;

    clientdataset::ClientDataSet cdsLivro;
    clientdataset::Field* cdsLivroIDLIVRO;
    clientdataset::Field* cdsLivroIDEDITORA;
    clientdataset::Field* cdsLivroLIVRO;
    clientdataset::Field* cdsLivroQUANTIDADE;
    clientdataset::Field* cdsLivroEDITORA;
    clientdataset::Field* cdsLivroAUTOR;
    clientdataset::Field* cdsLivroISBN;
    clientdataset::Field* cdsLivroANO;
    clientdataset::Field* cdsLivroEDICAO;
    clientdataset::Field* cdsLivroASSUNTO;
    clientdataset::Field* cdsLivroCLASSIFICACAO;
    clientdataset::Field* cdsLivrosqlLivro_Item;

    // The copies of the current book.
    clientdataset::ClientDataSet cdsLivroItem;
    clientdataset::Field* cdsLivroItemIDLIVRO_ITEM;
    clientdataset::Field* cdsLivroItemIDLIVRO;
    clientdataset::Field* cdsLivroItemITEM;
    clientdataset::Field* cdsLivroItemSTATUS;
    clientdataset::Field* cdsLivroItemDATA_ENTRADA;
    clientdataset::Field* cdsLivroItemIncremento;
    clientdataset::Field* cdsLivroItemQuantidade;
    clientdataset::Field* cdsLivroItemIncrementoItem;

    // Search results: their fields come with each packet.
    clientdataset::ClientDataSet cdsEditoraPesquisa;
    clientdataset::ClientDataSet cdsPessoaPesquisa;
    clientdataset::ClientDataSet cdsLivroPesquisa;
    // The desk's users (dspUsuarios, for ADMIN): their fields come with the packet.
    clientdataset::ClientDataSet cdsUsuarios;
    // The Z39.50 servers the book form copies records from (dspCatalogos,
    // saved by ADMIN): their fields come with the packet; a new one starts
    // with the placeholder key 0, port 210 and MARC 21.
    clientdataset::ClientDataSet cdsCatalogos;
    // An existing catalogue brought in (dspImportacao): data requests only.
    clientdataset::ClientDataSet cdsImportacao;
    // The catalogue taken out, a batch at a time (dspExportacao).
    clientdataset::ClientDataSet cdsExportacao;
    // The readers' PINs for the web catalogue (dspPinLeitor): data requests only.
    clientdataset::ClientDataSet cdsPinLeitor;

private:
    // The connection every dataset goes through: sckConexaoServer, or the one given.
    provider::AppServerConnection* link_;
};

} // namespace folio::client
