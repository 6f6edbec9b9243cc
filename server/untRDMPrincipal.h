#pragma once

#include "platform/db/SqlDataset.h"
#include "platform/provider/DataSetProvider.h"
#include "platform/provider/RemoteDataModule.h"
#include "server/CatalogosProvider.h"
#include "server/ImportacaoProvider.h"
#include "server/Leitores.h"
#include "server/PinLeitorProvider.h"
#include "server/Reservas.h"
#include "server/ServerFolio_TLB.h"
#include "server/UsuariosProvider.h"

namespace folio::server {

class LinkContext;
class Servidor;

// Creates the class factory of RDMPrincipal in server (multiple instances,
// each used on the thread of its link); only the server's list of factories
// keeps it. Each module is made for the link that asks, with that link's
// context, and reads its RDMEmprestimo property from loanFactory, which must
// outlive it.
com::ClassFactory& createRDMPrincipalFactory(com::ComServer& server,
                                             const com::ClassFactory& loanFactory);

// The registration module: publishers, persons, and books with their copies.
// Its datasets use the connection of its link's Servidor; an instance keeps
// its parameter values and search statements between calls. A new book's key
// goes to the copies that follow it in the same batch through the batch
// (ApplyBatch::lastKey of IDLIVRO), which every batch starts without.
// Used on its link's thread only.
class TRDMPrincipal : public provider::RemoteDataModule, public IRDMPrincipal {
public:
    // Works on link, which outlives it; loanFactory (none: the property
    // RDMEmprestimo fails) makes the loan modules.
    explicit TRDMPrincipal(LinkContext& link, const com::ClassFactory* loanFactory = nullptr);
    ~TRDMPrincipal() override;

    // A new loan module of the same link, from the loan factory, on every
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
                                      provider::DeltaDataSet& DeltaDS, data::UpdateKind Kind,
                                      bool& Applied);
    void dspPessoaBeforeUpdateRecord(provider::DataSetProvider* Sender, db::SqlDataset* SourceDS,
                                     provider::DeltaDataSet& DeltaDS, data::UpdateKind Kind,
                                     bool& Applied);
    void dspLivroBeforeUpdateRecord(provider::DataSetProvider* Sender, db::SqlDataset* SourceDS,
                                    provider::DeltaDataSet& DeltaDS, data::UpdateKind Kind,
                                    bool& Applied);
    Variant dspEditoraPesquisaDataRequest(provider::DataSetProvider* Sender, const Variant& Input);
    Variant dspPessoaPesquisaDataRequest(provider::DataSetProvider* Sender, const Variant& Input);
    Variant dspLivroPesquisaDataRequest(provider::DataSetProvider* Sender, const Variant& Input);

protected:
    // Nothing is served to a link that must log in and has not.
    void beforeCall() override;
    // Nor any of its providers to the web catalogue's link.
    void beforeProvider(const provider::DataSetProvider& provider) const override;

private:
    LinkContext& link_;
    const com::ClassFactory* loanFactory_;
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
    // The desk's users, for ADMIN (on an attachment of its own).
    UsuariosProvider usuarios;
    // The Z39.50 servers the book form copies records from.
    CatalogosProvider catalogos;
    // An existing catalogue brought in.
    ImportacaoProvider importacao;
    // A reader's card and the erasure of a reader's data (dspLeitorCadastro).
    Leitores leitores;
    // The readers' PINs for the web catalogue, for BALCAO and ADMIN.
    PinLeitorProvider pinLeitor{servidor_};

private:
    // New copies of a book batch go to the readers waiting for their title.
    Reservas reservas_{servidor_};
    // The copies a book batch inserted, kept with the batch (a failed
    // record's go with it).
    std::set<qint32> newCopies_;
};

} // namespace folio::server
