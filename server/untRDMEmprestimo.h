#pragma once

#include "platform/db/SqlDataset.h"
#include "platform/provider/DataSetProvider.h"
#include "platform/provider/RemoteDataModule.h"

namespace folio::server {

class TfrmServidor;

// The key given to the loan inserted last on this server, shared by every
// module instance; -1 until a loan is inserted. It carries a new loan's key
// to the lines that follow it in the same batch.
extern qint32 UltimoCodigoEmprestimo;

// The loan module: loans with their lines, the loan search and the lookup of
// the available copies of a book. Keeps each copy's status in step with the
// loan lines: a line without a return date marks its copy "E" (on loan), a
// line with one marks it "D" (available).
class TRDMEmprestimo : public provider::RemoteDataModule {
public:
    // Uses the program-wide main window frmServidor; throws when there is none.
    TRDMEmprestimo();
    ~TRDMEmprestimo() override;

    void dspEmprestimoBeforeUpdateRecord(provider::DataSetProvider* Sender, db::SqlDataset* SourceDS,
                                         provider::DeltaDataSet& DeltaDS, data::UpdateKind UpdateKind,
                                         bool& Applied);
    Variant dspEmprestimoPesquisaDataRequest(provider::DataSetProvider* Sender, const Variant& Input);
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
    db::DataSource dsrEmprestimo;
    db::SqlDataset sqlEmprestimoPesquisa;
    provider::DataSetProvider dspEmprestimoPesquisa;
    db::SqlDataset sqlBuscaLivro;
    provider::DataSetProvider dspBuscaLivro;
    db::SqlDataset sqlAtualizaLivros;

private:
    db::SqlDataset openLineOfCopy_;
};

} // namespace folio::server
