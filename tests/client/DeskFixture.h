#pragma once

// The client's two data modules on a fresh database, with the dataset
// operations of the forms written as the forms perform them.
//
// Built twice: over the server's two modules in the same process, and, with
// FOLIO_DESK_REMOTE, over the real socket server and an on-demand ServerFolio
// through the modules' own socket and shared connections.

#include "client/DeskModules.h"
#include "client/untDMEmprestimo.h"
#include "client/untDMPrincipal.h"
#include "platform/clientdataset/ClientDataSet.h"
#include "schema/Contract.h"
#include "server/LinkContext.h"
#include "server/untRDMEmprestimo.h"
#include "server/untRDMPrincipal.h"
#include "server/untServidor.h"
#include "tests/support/TestDatabase.h"
#ifdef FOLIO_DESK_REMOTE
#include "tests/socket/RemoteDesk.h"
#endif

#include <gtest/gtest.h>

namespace folio::test {

#ifdef FOLIO_DESK_REMOTE
// A desk of its own: ServerFolio registered in a private registry, the socket
// server listening on a free port.
struct RunningDesk : RemoteDesk {
    explicit RunningDesk(const QString& database) : RemoteDesk(database) {
        registerServer();
        startSocketServer();
    }
};
#endif

class DeskFixture : public ::testing::Test {
protected:
    TestDatabase database;
#ifdef FOLIO_DESK_REMOTE
    RunningDesk desk{database.name()};
    client::TDMPrincipal dmPrincipal;
    client::TDMEmprestimo dmEmprestimo{dmPrincipal};

    DeskFixture() {
        dmPrincipal.sckConexaoServer.Port = desk.port();
        // The desk logs in as its test user at every opening.
        const TestUser* user = desk.user();
        dmPrincipal.sckConexaoServer.onOpened = [user](socket::SocketConnection& opened) {
            RemoteDesk::logIn(opened, *user);
        };
    }
#else
    server::TfrmServidor window{database.settings()};
    server::LinkContext link{window};
    server::TRDMPrincipal rdmPrincipal{link};
    server::TRDMEmprestimo rdmEmprestimo{link};
    provider::LocalConnection principalLink{rdmPrincipal};
    provider::LocalConnection emprestimoLink{rdmEmprestimo};
    client::TDMPrincipal dmPrincipal{&principalLink};
    client::TDMEmprestimo dmEmprestimo{dmPrincipal, &emprestimoLink};
#endif
    // What the forms under test work on.
    client::DeskModules modules{&dmPrincipal, &dmEmprestimo};

    using DataSet = clientdataset::ClientDataSet;

    static bool editing(const DataSet& dataSet) {
        return dataSet.state() == clientdataset::DataSetState::Edit ||
               dataSet.state() == clientdataset::DataSetState::Insert;
    }

    // "Incluir".
    static void incluir(DataSet& record) {
        if (!record.active()) {
            record.open();
        }
        record.append();
    }

    // "Pesquisar": the request, then the fetch, on the search provider.
    static void pesquisar(DataSet& search, int option, const QString& text) {
        search.close();
        search.dataRequest(schema::makeSearchRequest(option, text));
        search.open();
    }

    // "Editar" on the current search row.
    static void editar(DataSet& record, DataSet& search) {
        if (!search.active() || search.isEmpty()) {
            return;
        }
        record.close();
        record.fetchParams();
        record.params()[0].value = Variant(search.field(0)->asInteger());
        record.open();
        record.edit();
    }

    // "Salvar" after its question: the failed count.
    static int salvar(DataSet& record) {
        record.post();
        return record.applyUpdates(0);
    }

    // "Cancelar".
    static void cancelar(DataSet& record) {
        if (record.active()) {
            record.cancel();
        }
        record.cancelUpdates();
        record.close();
    }

    // The book form's "Gerar".
    void gerar() {
        DataSet& copies = dmPrincipal.cdsLivroItem;
        if (!dmPrincipal.cdsLivro.active() || dmPrincipal.cdsLivro.isEmpty() ||
            !editing(dmPrincipal.cdsLivro)) {
            return;
        }
        int n = dmPrincipal.cdsLivroQUANTIDADE->asInteger();
        for (int i = 0; i < n; ++i) {
            if (copies.state() != clientdataset::DataSetState::Insert) {
                copies.append();
            }
            copies.post();
        }
    }

    // The loan form's copy lookup (Enter in "Código do Livro : ").
    void buscarLivro(const QString& bookKey) {
        DataSet& lookup = dmEmprestimo.cdsBuscaLivros;
        lookup.close();
        lookup.dataRequest(schema::makeCopyLookupRequest(bookKey));
        lookup.open();
    }

    // The loan form's "Adicionar ->" with the lookup's current row: false
    // when the copy already is a line of the loan.
    bool adicionar() {
        DataSet& lines = dmEmprestimo.cdsEmprestimo_Item;
        DataSet& lookup = dmEmprestimo.cdsBuscaLivros;
        if (!lines.active()) {
            return false;
        }
        if (lines.filtered()) {
            lines.setFiltered(false);
        }
        lines.setFilter(QStringLiteral("IDLIVRO_ITEM = ") +
                        lookup.fieldByName(QStringLiteral("IDLIVRO_ITEM")).asString());
        lines.setFiltered(true);
        int count = lines.recordCount();
        lines.setFiltered(false);
        if (count > 0) {
            return false; // "Este livro já foi adicionado !"
        }
        if (lines.state() != clientdataset::DataSetState::Insert) {
            lines.insert();
        }
        lines.fieldByName(QStringLiteral("IDLIVRO_ITEM"))
            .setAsInteger(lookup.fieldByName(QStringLiteral("IDLIVRO_ITEM")).asInteger());
        lines.fieldByName(QStringLiteral("LIVRO"))
            .setAsString(lookup.fieldByName(QStringLiteral("LIVRO")).asString());
        lines.post();
        return true;
    }

    // Stored rows for a test to start from.
    void addPublisher(int key, const QString& name) {
        database.exec(QStringLiteral("INSERT INTO EDITORA VALUES (?, ?)"), {key, name});
    }
    void addPerson(int key, const QString& name) {
        database.exec(QStringLiteral(
                          "INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, ESTADO, "
                          "TELEFONE) VALUES (?, ?, 'RUA A', 'CENTRO', 'SANTOS', 'SP', '1332')"),
                      {key, name});
    }
    // Copies numbered from 1, available.
    void addBook(int key, const QString& title, const QList<int>& copies) {
        database.exec(
            QStringLiteral(
                "INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) VALUES (?, 1, ?, ?)"),
            {key, title, int(copies.size())});
        int item = 1;
        for (int copy : copies) {
            database.exec(
                QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (?, ?, ?, 'D', DATE '2024-03-01')"),
                {copy, key, item++});
        }
    }
    QList<VariantList> rows(const QString& sql, const VariantList& values = {}) {
        return database.rows(sql, values);
    }
};

} // namespace folio::test
