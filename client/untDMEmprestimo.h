#pragma once

#include "platform/clientdataset/ClientDataSet.h"
#include "platform/provider/AppServer.h"

namespace folio::client {

// The client's loan data module: loans with their lines, the loan search
// result and the available copies of one book. Every dataset starts closed.
//
// The datasets reach RDMEmprestimo through SharedEmprestimo, the connection
// the module is created with (the child connection of the program's socket
// connection, or an in-process one in tests); it must outlive the module.
class TDMEmprestimo {
public:
    explicit TDMEmprestimo(provider::AppServerConnection* connection);
    ~TDMEmprestimo();
    TDMEmprestimo(const TDMEmprestimo&) = delete;
    TDMEmprestimo& operator=(const TDMEmprestimo&) = delete;

    // A new loan is dated today.
    void cdsEmprestimoAfterInsert(clientdataset::ClientDataSet& dataSet);
    // A new line: next temporary key (through DMPrincipal's Incrementar),
    // expected back today.
    void cdsEmprestimo_ItemAfterInsert(clientdataset::ClientDataSet& dataSet);

    provider::AppServerConnection* SharedEmprestimo;

    clientdataset::ClientDataSet cdsEmprestimo;
    clientdataset::Field* cdsEmprestimoIDEMPRESTIMO;
    clientdataset::Field* cdsEmprestimoIDPESSOA;
    clientdataset::Field* cdsEmprestimoDATA_EMPRESTIMO;
    clientdataset::Field* cdsEmprestimoPESSOA;
    clientdataset::Field* cdsEmprestimosqlEmprestimo_Item;

    // The lines of the current loan.
    clientdataset::ClientDataSet cdsEmprestimo_Item;
    clientdataset::Field* cdsEmprestimo_ItemIDEMPRESTIMO_ITEM;
    clientdataset::Field* cdsEmprestimo_ItemIDLIVRO_ITEM;
    clientdataset::Field* cdsEmprestimo_ItemDATA_PREVISTA;
    clientdataset::Field* cdsEmprestimo_ItemDATA_DEVOLUCAO;
    clientdataset::Field* cdsEmprestimo_ItemLIVRO;
    clientdataset::Field* cdsEmprestimo_ItemIDEMPRESTIMO;
    clientdataset::Field* cdsEmprestimo_ItemIncremento;

    // Search result and copy lookup: their fields come with each packet.
    clientdataset::ClientDataSet cdsEmprestimoPesquisa;
    clientdataset::ClientDataSet cdsBuscaLivros;
};

// The program-wide instance, set while it exists.
extern TDMEmprestimo* DMEmprestimo;

} // namespace folio::client
