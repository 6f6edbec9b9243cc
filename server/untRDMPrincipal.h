#pragma once

#include "platform/db/SqlDataset.h"
#include "platform/provider/DataSetProvider.h"
#include "platform/provider/RemoteDataModule.h"

namespace folio::server {

class TfrmServidor;

// The key given to the book inserted last on this server, shared by every
// module instance; -1 until a book is inserted. It carries a new book's key
// to the copies that follow it in the same batch.
extern qint32 UltimoCodigoLivro;

// The registration module: publishers, persons, and books with their copies.
// Its datasets use ServerFolio's one connection; an instance keeps its
// parameter values and search statements between calls.
class TRDMPrincipal : public provider::RemoteDataModule {
public:
    // Uses the program-wide main window frmServidor; throws when there is none.
    TRDMPrincipal();
    ~TRDMPrincipal() override;

    void dspEditoraBeforeUpdateRecord(provider::DataSetProvider* Sender, db::SqlDataset* SourceDS,
                                      provider::DeltaDataSet& DeltaDS, data::UpdateKind UpdateKind,
                                      bool& Applied);
    void dspPessoaBeforeUpdateRecord(provider::DataSetProvider* Sender, db::SqlDataset* SourceDS,
                                     provider::DeltaDataSet& DeltaDS, data::UpdateKind UpdateKind,
                                     bool& Applied);
    void dspLivroBeforeUpdateRecord(provider::DataSetProvider* Sender, db::SqlDataset* SourceDS,
                                    provider::DeltaDataSet& DeltaDS, data::UpdateKind UpdateKind,
                                    bool& Applied);
    Variant dspEditoraPesquisaDataRequest(provider::DataSetProvider* Sender, const Variant& Input);
    Variant dspPessoaPesquisaDataRequest(provider::DataSetProvider* Sender, const Variant& Input);
    Variant dspLivroPesquisaDataRequest(provider::DataSetProvider* Sender, const Variant& Input);

private:
    TfrmServidor& servidor_;

public:
    // Components, in the order they are created.
    db::SqlDataset sqlEditora;
    db::SqlDataset sqlPessoa;
    db::SqlDataset sqlLivro;
    provider::DataSetProvider dspEditora;
    provider::DataSetProvider dspPessoa;
    provider::DataSetProvider dspLivro;
    db::DataSource dsrMestreDetalhe;
    db::SqlDataset sqlLivro_Item;
    db::SqlDataset sqlEditoraPesquisa;
    provider::DataSetProvider dspEditoraPesquisa;
    db::SqlDataset sqlPessoaPesquisa;
    provider::DataSetProvider dspPessoaPesquisa;
    db::SqlDataset sqlLivroPesquisa;
    provider::DataSetProvider dspLivroPesquisa;
};

} // namespace folio::server
