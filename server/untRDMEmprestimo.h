#pragma once

#include "platform/db/SqlDataset.h"
#include "platform/provider/DataSetProvider.h"
#include "platform/provider/RemoteDataModule.h"
#include "server/ServerFolio_TLB.h"

namespace folio::server {

class TfrmServidor;

// The key given to the loan inserted last on this server, shared by every
// module instance; -1 until a loan is inserted. It carries a new loan's key
// to the lines that follow it in the same batch.
extern qint32 UltimoCodigoEmprestimo;

// The class factory of RDMEmprestimo, read by the RDMEmprestimo property of
// the registration module; set while the factory exists.
extern com::ClassFactory* RDMEmprestimoFactory;
// Creates that factory in server (multiple instances, single-threaded) and
// keeps it in RDMEmprestimoFactory.
com::ClassFactory& createRDMEmprestimoFactory(com::ComServer& server);

// The loan module: loans with their lines, the loan search and the lookup of
// the available copies of a book. Keeps each copy's status in step with the
// loan lines: a line without a return date marks its copy "E" (on loan), a
// line with one marks it "D" (available).
class TRDMEmprestimo : public provider::RemoteDataModule, public IRDMEmprestimo {
public:
    // Uses the program-wide main window frmServidor; throws when there is none.
    TRDMEmprestimo();
    ~TRDMEmprestimo() override;

    // The class's registration step: the remote data module's entries, then
    // "Sockets" and "Web" = "1" under its class key; unregistering, the
    // reverse.
    static void UpdateRegistry(bool Register, const QString& ClassID, const QString& ProgID);

    void dspEmprestimoBeforeUpdateRecord(provider::DataSetProvider* Sender,
                                         db::SqlDataset* SourceDS, provider::DeltaDataSet& DeltaDS,
                                         data::UpdateKind UpdateKind, bool& Applied);
    Variant dspEmprestimoPesquisaDataRequest(provider::DataSetProvider* Sender,
                                             const Variant& Input);
    Variant dspBuscaLivroDataRequest(provider::DataSetProvider* Sender, const Variant& Input);

private:
    // Refuses a line that leaves its copy on loan while another line still
    // has that copy out: one copy is never on two open loans.
    void checkCopyIsFree(qint32 copy, const Variant& lineKey);

    TfrmServidor& servidor_;

public:
    // Components, in the order they are created.
    db::SqlDataset sqlEmprestimo;
    db::SqlDataset sqlEmprestimo_Item;
    provider::DataSetProvider dspEmprestimo;
    db::MasterLink dsrEmprestimo;
    db::SqlDataset sqlEmprestimoPesquisa;
    provider::DataSetProvider dspEmprestimoPesquisa;
    db::SqlDataset sqlBuscaLivro;
    provider::DataSetProvider dspBuscaLivro;
    db::SqlDataset sqlAtualizaLivros;

private:
    db::SqlDataset openLineOfCopy_;
};

} // namespace folio::server
