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
    db::DataSource dsrEmprestimo;
    db::SqlDataset sqlEmprestimoPesquisa;
    provider::DataSetProvider dspEmprestimoPesquisa;
    db::SqlDataset sqlBuscaLivro;
    provider::DataSetProvider dspBuscaLivro;
    db::SqlDataset sqlAtualizaLivros;

private:
    db::SqlDataset openLineOfCopy_;

    // --- The desk's providers: returning by copy key, the overdue list and
    // a borrower's open lines. Their statements are fixed; a data request
    // gives the key or the day as a bound parameter.
public:
    // The open line of one copy, with its title, borrower and dates; no row
    // when the copy is not out. Answers the copy's title (Null: no such copy).
    Variant dspDevolucaoDataRequest(provider::DataSetProvider* Sender, const Variant& Input);
    // The open lines whose expected date is before the day asked for (Empty:
    // today), most overdue first.
    Variant dspAtrasosDataRequest(provider::DataSetProvider* Sender, const Variant& Input);
    // The open lines of one person. Answers the person's name (Null: no such person).
    Variant dspPendentesDataRequest(provider::DataSetProvider* Sender, const Variant& Input);

    db::SqlDataset sqlDevolucao{conexao(), QStringLiteral("sqlDevolucao")};
    provider::DataSetProvider dspDevolucao{QStringLiteral("dspDevolucao"), &sqlDevolucao};
    db::SqlDataset sqlAtrasos{conexao(), QStringLiteral("sqlAtrasos")};
    provider::DataSetProvider dspAtrasos{QStringLiteral("dspAtrasos"), &sqlAtrasos};
    db::SqlDataset sqlPendentes{conexao(), QStringLiteral("sqlPendentes")};
    provider::DataSetProvider dspPendentes{QStringLiteral("dspPendentes"), &sqlPendentes};

private:
    // The server window's connection, which every SQL dataset uses.
    db::Connection* conexao() const;
    void createDeskProviders();
    // The first column of the first row of sql with its one integer
    // parameter set to key; Null when there is no row.
    Variant lookUp(const QString& sql, const QString& param, qint32 key);

    db::SqlDataset deskLookup_{conexao(), QStringLiteral("deskLookup")};
};

} // namespace folio::server
