#pragma once

#include "platform/db/SqlDataset.h"
#include "platform/provider/DataSetProvider.h"
#include "platform/provider/RemoteDataModule.h"
#include "server/ServerFolio_TLB.h"

namespace folio::server {

class Servidor;

// The key given to the book inserted last on this thread, shared by every
// module instance made on it; -1 until a book is inserted. It carries a new
// book's key to the copies that follow it in the same batch, which one thread
// applies from start to end. Where ServerFolio serves each link on a thread
// of its own, a link's batches never see another link's key.
extern thread_local qint32 UltimoCodigoLivro;

// Creates the class factory of RDMPrincipal in server (multiple instances,
// single-threaded); only the server's list of factories keeps it.
com::ClassFactory& createRDMPrincipalFactory(com::ComServer& server);

// The registration module: publishers, persons, and books with their copies.
// Its datasets use ServerFolio's one connection; an instance keeps its
// parameter values and search statements between calls.
class TRDMPrincipal : public provider::RemoteDataModule, public IRDMPrincipal {
public:
    // Uses the Servidor of the thread it is made on (threadServidor()); throws
    // when there is none.
    TRDMPrincipal();
    ~TRDMPrincipal() override;

    // A new loan module, from the factory RDMEmprestimoFactory, on every
    // read; it has no link back to this module.
    com::HResult Get_RDMEmprestimo(com::ComPtr<IRDMEmprestimo>& Value) override;
    // The link's login, on its Servidor (see Servidor::Entrar).
    QString Entrar(const QString& Usuario, const QString& Senha) override;
    bool ExigeEntrada() override;

    // The class's registration step: the remote data module's entries, then
    // "Sockets" and "Web" = "1" under its class key; unregistering, the
    // reverse.
    static void UpdateRegistry(bool Register, const QString& ClassID, const QString& ProgID);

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

protected:
    // Nothing is served to a link that must log in and has not.
    void beforeCall() override;

private:
    Servidor& servidor_;

public:
    // Components, in the order they are created.
    db::SqlDataset sqlEditora;
    db::SqlDataset sqlPessoa;
    db::SqlDataset sqlLivro;
    provider::DataSetProvider dspEditora;
    provider::DataSetProvider dspPessoa;
    provider::DataSetProvider dspLivro;
    db::MasterLink dsrMestreDetalhe;
    db::SqlDataset sqlLivro_Item;
    db::SqlDataset sqlEditoraPesquisa;
    provider::DataSetProvider dspEditoraPesquisa;
    db::SqlDataset sqlPessoaPesquisa;
    provider::DataSetProvider dspPessoaPesquisa;
    db::SqlDataset sqlLivroPesquisa;
    provider::DataSetProvider dspLivroPesquisa;
};

} // namespace folio::server
