// What ServerFolio's modules do when the database link fails under them: a
// lost attachment, a row held by another desk.
#include "platform/db/SqlDataset.h"
#include "platform/provider/DataSetProvider.h"
#include "schema/Contract.h"
#include "server/LinkContext.h"
#include "server/untRDMPrincipal.h"
#include "server/untServidor.h"
#include "tests/support/Helpers.h"
#include "tests/support/LinkFaults.h"
#include "tests/support/ModuleClient.h"
#include "tests/support/Printers.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <functional>

using namespace folio;
using namespace folio::data;
using folio::server::LinkContext;
using folio::server::TfrmServidor;
using folio::server::TRDMPrincipal;
using folio::test::cutLink;
using folio::test::errorOf;
using folio::test::ModuleClient;
using folio::test::RowLockHolder;
using folio::test::TestDatabase;

namespace {

const QString Editora = QStringLiteral("dspEditora");
const QString RecordInUse =
    QStringLiteral("O registro está em uso por outra estação. Tente novamente em instantes !");

// The settings come in by value, so the database's own copy keeps its timeout. The window built
// from the result is what gives up early on a locked row, and the held-row test would sit out the
// full wait without it.
db::ConnectionSettings withShortLockTimeout(db::ConnectionSettings settings) {
    settings.lockTimeout = 1;
    return settings;
}

// The members build on each other in the order they are declared: the window from the database's
// settings, the link from the window, the module from the link and the client from the module.
// Reordering them would hand a constructor an object that does not exist yet; destruction runs the
// same chain backwards.
class DatabaseFaultsTest : public ::testing::Test {
protected:
    TestDatabase database;
    TfrmServidor window{withShortLockTimeout(database.settings())};
    LinkContext link{window};
    TRDMPrincipal module{link};
    ModuleClient client{module};

    // The key goes in as 0, a placeholder; in the batch test the before-update hook puts a drawn
    // key in its place.
    Change newPublisher(const FieldDefs& fields, const QString& name) {
        return test::insertOf(
            fields, {{QStringLiteral("IDEDITORA"), 0}, {QStringLiteral("EDITORA"), name}});
    }

    // The failure of a batch as its client learns it: the call's error, or
    // the first failed record's message; empty when it was stored.
    QString applyFailure(const Delta& delta, int maxErrors = 0) {
        // A failure can arrive in two ways, and the thrown one wins: when the call throws, the
        // lambda ends before message is set. With the default maxErrors of 0 the helper asks for a
        // batch that tolerates no failed record.
        QString message;
        QString thrown = errorOf([&] {
            ApplyResult result = client.apply(Editora, delta, maxErrors);
            if (result.errorCount > 0) {
                message = result.errors.value(0).message;
            }
        });
        return thrown.isEmpty() ? message : thrown;
    }

    // Counts through the TestDatabase and not through window.sqlConexao, so asking neither needs
    // the link that was just cut nor repairs it before the next call under test.
    qint64 publishers() {
        return database.scalar(QStringLiteral("SELECT COUNT(*) FROM EDITORA")).toInt64();
    }
};

} // namespace

// Whatever call of a desk meets the lost link fails with its message; the
// next call of the same kind is served on a new attachment.
TEST_F(DatabaseFaultsTest, AModuleCallAfterALostLinkFailsAndTheNextIsServed) {
    // ÁTICA takes key 1 by hand, so the generator is moved to 1 as well; the next key drawn is 2
    // and does not collide with it.
    database.exec(QStringLiteral("INSERT INTO EDITORA VALUES (1, 'ÁTICA')"));
    database.exec(QStringLiteral("SET GENERATOR GEN_IDEDITORA TO 1"));
    // Fetched while the link is whole. The save case builds its delta from this layout without
    // another call, so the apply itself is what meets the cut link.
    const FieldDefs fields = client.fetch(Editora).fields;
    struct Case {
        const char* what;
        std::function<QString()> call;
    };
    // Each call returns an empty text when it was served and the failure's message otherwise. The
    // search makes two calls under one errorOf, so it counts as failed whichever of them meets the
    // lost link.
    const Case cases[] = {
        {"open a record",
         [&] {
             return errorOf([&] { client.fetch(Editora, {{QStringLiteral("IDEDITORA"), 1}}); });
         }},
        {"search",
         [&] {
             return errorOf([&] {
                 client.request(QStringLiteral("dspEditoraPesquisa"),
                                schema::makeSearchRequest(1, QStringLiteral("Á")));
                 client.fetch(QStringLiteral("dspEditoraPesquisa"));
             });
         }},
        {"save a new record",
         [&] {
             return applyFailure(Delta{fields, {newPublisher(fields, QStringLiteral("NOVA"))}});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An ASSERT, because a call that already fails on a whole link would make the checks after
        // the cut meaningless.
        ASSERT_EQ(c.call(), QString()) << "served before the link is cut";
        // Counted after the first call, because the save case adds a row each time it is served.
        // There the count is 2 (ÁTICA and one NOVA), must still be 2 after the failed call, and
        // becomes 3 with the last one.
        const qint64 before = publishers();
        cutLink(database, window.sqlConexao);

        EXPECT_NE(c.call(), QString()) << "the call that met the lost link succeeded";
        // The connection is shared by the calls that follow, so the failed call must not leave its
        // transaction open on it.
        EXPECT_FALSE(window.sqlConexao.inTransaction());
        EXPECT_EQ(publishers(), before) << "a failed call stored something";
        EXPECT_EQ(c.call(), QString()) << "the next call is not served";
    }
    EXPECT_EQ(client.fetch(Editora, {{QStringLiteral("IDEDITORA"), 1}}).rows.size(), 1);
}

TEST_F(DatabaseFaultsTest, AKeyDrawAfterALostLinkAnswersMinusOneAndTheNextDrawGoesOn) {
    // The draws run 1, -1, 2: the failed one answers -1 instead of throwing and uses up no number,
    // or the last would be 3.
    EXPECT_EQ(window.GerarCodigo(QStringLiteral("IDEDITORA")), 1);
    cutLink(database, window.sqlConexao);
    EXPECT_EQ(window.GerarCodigo(QStringLiteral("IDEDITORA")), -1);
    EXPECT_EQ(window.GerarCodigo(QStringLiteral("IDEDITORA")), 2);
    EXPECT_FALSE(window.sqlConexao.inTransaction());
}

// The link lost in the middle of a batch: what came before it is undone with
// the batch's transaction, and nothing after it is stored on its own.
TEST_F(DatabaseFaultsTest, ABatchCutInTheMiddleStoresNothingAndTheNextIsStored) {
    // The test builds a provider of its own so that it can cut the link from inside the batch. Its
    // dataset runs on the window's connection, the same one GerarCodigo draws keys on.
    db::SqlDataset sqlEditora(&window.sqlConexao, QStringLiteral("sqlEditora"));
    sqlEditora.setCommandText(schema::sqlEditoraText());
    sqlEditora.setDeclaredFields(schema::editoraLayout());
    provider::DataSetProvider dspEditora(Editora, &sqlEditora);
    dspEditora.setUpdateMode(provider::UpdateMode::WhereKeyOnly);
    int inserted = 0;
    bool cut = true;
    // Runs before each record is written. UM gets its key on the whole link; at DOIS the counter
    // reaches 2 and the link is cut before the draw, so that draw is the first to meet the loss.
    // By TRÊS a draw can already be served on a new attachment, which is how a later record could
    // slip in outside the lost transaction.
    dspEditora.setBeforeUpdateRecord([&](provider::DataSetProvider*, db::SqlDataset*,
                                         provider::DeltaDataSet& delta, UpdateKind, bool&) {
        if (++inserted == 2 && cut) {
            cutLink(database, window.sqlConexao);
        }
        delta.fieldByName(QStringLiteral("IDEDITORA"))
            .setNewValue(window.GerarCodigo(QStringLiteral("IDEDITORA")));
    });
    const FieldDefs fields = schema::editoraLayout();
    const Delta delta{fields,
                      {newPublisher(fields, QStringLiteral("UM")),
                       newPublisher(fields, QStringLiteral("DOIS")),
                       newPublisher(fields, QStringLiteral("TRÊS"))}};

    // Every record is tried (no error limit), as a batch that allows errors is.
    ApplyResult result = dspEditora.applyUpdates(delta, -1);
    // How many records report the loss is left open; what is fixed is that none is reported as
    // applied, not even UM, which came before the cut.
    EXPECT_GE(result.errorCount, 1);
    EXPECT_TRUE(result.applied.isEmpty());
    EXPECT_EQ(publishers(), 0) << "a part of the batch was stored";
    EXPECT_FALSE(window.sqlConexao.inTransaction());

    // The counter restarts and the cut is switched off, then the same delta goes in again. Only
    // the number of rows is checked, not their keys, because a Firebird generator is not wound
    // back by a rollback and the first batch has already drawn from it.
    cut = false;
    inserted = 0;
    result = dspEditora.applyUpdates(delta, 0);
    EXPECT_EQ(result.errorCount, 0) << result.errors.value(0).message.toStdString();
    EXPECT_EQ(publishers(), 3);
}

TEST_F(DatabaseFaultsTest, ARowHeldByAnotherDeskIsRefusedInWordsAndStoredOnceFree) {
    database.exec(QStringLiteral("INSERT INTO EDITORA VALUES (1, 'ÁTICA')"));
    const FieldDefs fields = client.fetch(Editora).fields;
    // The first list holds the values the desk read, the second the ones it changes. The same
    // delta serves both attempts.
    const Delta rename{fields,
                       {test::modifyOf(fields,
                                       {{QStringLiteral("IDEDITORA"), 1},
                                        {QStringLiteral("EDITORA"), QStringLiteral("ÁTICA")}},
                                       {{QStringLiteral("EDITORA"), QStringLiteral("MODERNA")}})}};
    {
        // The inner block is the span of the lock: holder goes out of scope at its end, before the
        // second attempt. Without the block the row would still be held and the rename refused
        // again.
        RowLockHolder holder(database,
                             QStringLiteral("UPDATE EDITORA SET EDITORA = 'SCIPIONE' WHERE "
                                            "IDEDITORA = 1"));
        EXPECT_EQ(applyFailure(rename), RecordInUse);
        EXPECT_FALSE(window.sqlConexao.inTransaction());
    }
    EXPECT_EQ(applyFailure(rename), QString());
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT EDITORA FROM EDITORA")),
              Variant(QStringLiteral("MODERNA")));
}

// A draw prepares its statement once for each generator and keeps it on the
// attachment, rather than once a key.
TEST_F(DatabaseFaultsTest, KeyDrawsArePreparedOncePerGenerator) {
    // The two generators take turns, so keeping just the latest statement would not be enough:
    // each has to survive a draw from the other.
    for (int i = 0; i < 3; ++i) {
        window.GerarCodigo(QStringLiteral("IDLIVRO"));
        window.GerarCodigo(QStringLiteral("IDEDITORA"));
    }
    const qint64 id = test::attachmentId(window.sqlConexao);
    // MON$STATEMENTS is Firebird's own list of statements; the attachment id limits it to the
    // window's connection, and the text prefix to key draws. Six draws must leave two entries, one
    // for each generator.
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT COUNT(*) FROM MON$STATEMENTS "
                                             "WHERE MON$ATTACHMENT_ID = ? AND "
                                             "MON$SQL_TEXT STARTING WITH 'SELECT GEN_ID(GEN_'"),
                              {id}),
              Variant(qint64(2)));
    // Three draws in the loop gave 1 to 3, so 4 shows that a kept statement still fetches a fresh
    // number when run again.
    EXPECT_EQ(window.GerarCodigo(QStringLiteral("IDLIVRO")), 4);
}
