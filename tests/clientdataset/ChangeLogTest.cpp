// The change log: what the delta carries, applying it, merging the server's
// values, refused batches and discarding the log.
#include "platform/clientdataset/ClientDataSet.h"
#include "platform/variant/Error.h"
#include "tests/clientdataset/FakeAppServer.h"
#include "tests/clientdataset/Packets.h"
#include "tests/support/Printers.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace folio;
using namespace folio::clientdataset;
using data::UpdateKind;
using folio::test::FakeAppServer;

namespace {

class ChangeLogTest : public ::testing::Test {
protected:
    FakeAppServer server;
    provider::LocalConnection connection{server};
    ClientDataSet cds{QStringLiteral("cdsEditora")};
    ClientDataSet books{QStringLiteral("cdsLivro")};
    ClientDataSet copies{QStringLiteral("cdsLivroItem")};

    void SetUp() override {
        server.packets[QStringLiteral("dspEditora")] = test::threePublishers();
        test::bindToPublishers(cds, connection);

        test::declareLayout(books, test::bookFields());
        test::declareLayout(copies, schema::livroItemLayout());
        copies.setDataSetField(&books.fieldByName(QStringLiteral("sqlLivro_Item")));
        copies.addAggregate(QStringLiteral("cdsLivroItemIncremento"), QStringLiteral("Incremento"),
                            QStringLiteral("MAX(IDLIVRO_ITEM)"));
        copies.setAggregatesActive(true);
        books.setConnection(&connection);
        books.setProviderName(QStringLiteral("dspLivro"));
    }

    Field& f(const char* name) { return cds.fieldByName(QLatin1String(name)); }
    Field& book(const char* name) { return books.fieldByName(QLatin1String(name)); }
    Field& copy(const char* name) { return copies.fieldByName(QLatin1String(name)); }

    QStringList names() {
        QStringList seen;
        for (cds.first(); !cds.eof(); cds.next()) {
            seen << f("EDITORA").asString();
        }
        return seen;
    }

    // A new book with n new copies, keys and numbers from 1, as the desk's
    // generator leaves them before the save.
    void newBookWithCopies(int n) {
        books.append();
        book("IDLIVRO").setAsInteger(0);
        book("IDEDITORA").setAsInteger(1);
        book("LIVRO").setAsString(QStringLiteral("IRACEMA"));
        book("QUANTIDADE").setAsInteger(n);
        for (int i = 1; i <= n; ++i) {
            copies.append();
            copy("IDLIVRO_ITEM").setAsInteger(i);
            copy("ITEM").setAsInteger(i);
            copy("STATUS").setAsString(QStringLiteral("D"));
            copies.post();
        }
        books.post();
    }
};

data::AppliedRecord applied(const data::RecordPath& path,
                            const QList<QPair<QString, Variant>>& values) {
    return data::AppliedRecord{path, values};
}

} // namespace

TEST_F(ChangeLogTest, TheDeltaCarriesEachChangeInLogOrder) {
    cds.open();
    cds.next();
    cds.edit();
    f("EDITORA").setAsString(QStringLiteral("SARAIVA SA"));
    cds.post();
    cds.append();
    f("IDEDITORA").setAsInteger(0);
    f("EDITORA").setAsString(QStringLiteral("NOVA"));
    cds.post();
    cds.first();
    cds.deleteRecord();
    EXPECT_EQ(cds.changeCount(), 3);

    data::Delta delta = cds.delta();
    EXPECT_EQ(delta.fields, schema::editoraLayout());
    ASSERT_EQ(delta.changes.size(), 3);
    const data::Change& modify = delta.changes[0];
    EXPECT_EQ(modify.kind, UpdateKind::Modify);
    EXPECT_EQ(modify.oldValues, VariantList({2, "SARAIVA"}));
    EXPECT_EQ(modify.newValues, VariantList({Variant(), "SARAIVA SA"}))
        << "an untouched field has no new value";
    EXPECT_TRUE(modify.newValues[0].isEmpty());
    EXPECT_EQ(delta.changes[1].kind, UpdateKind::Insert);
    EXPECT_EQ(delta.changes[1].newValues, VariantList({0, "NOVA"}));
    EXPECT_TRUE(delta.changes[1].oldValues.isEmpty());
    EXPECT_EQ(delta.changes[2].kind, UpdateKind::Delete);
    EXPECT_EQ(delta.changes[2].oldValues, VariantList({1, "ATICA"}));

    // The delta is a valid one on the wire.
    EXPECT_EQ(data::Delta::decode(delta.encode()), delta);
}

TEST_F(ChangeLogTest, LaterChangesFoldIntoTheFirstEntryOfARow) {
    cds.open();
    cds.append();
    f("IDEDITORA").setAsInteger(0);
    f("EDITORA").setAsString(QStringLiteral("NOVA"));
    cds.post();
    cds.edit();
    f("EDITORA").setAsString(QStringLiteral("NOVISSIMA"));
    cds.post();
    ASSERT_EQ(cds.delta().changes.size(), 1);
    EXPECT_EQ(cds.delta().changes[0].kind, UpdateKind::Insert);
    EXPECT_EQ(cds.delta().changes[0].newValues[1], Variant("NOVISSIMA"));
    cds.deleteRecord();
    EXPECT_EQ(cds.changeCount(), 0) << "a row inserted and deleted leaves nothing";

    cds.first();
    cds.edit();
    f("EDITORA").setAsString(QStringLiteral("X"));
    cds.post();
    cds.edit();
    f("EDITORA").setAsString(QStringLiteral("Y"));
    cds.post();
    ASSERT_EQ(cds.delta().changes.size(), 1);
    EXPECT_EQ(cds.delta().changes[0].oldValues[1], Variant("ATICA"))
        << "old values are the fetched ones";
    EXPECT_EQ(cds.delta().changes[0].newValues[1], Variant("Y"));
    cds.edit();
    f("EDITORA").setAsString(QStringLiteral("ATICA"));
    cds.post();
    EXPECT_EQ(cds.changeCount(), 0) << "back to the fetched value: nothing to send";
}

TEST_F(ChangeLogTest, ASuccessfulApplyMergesTheServersKeysAndEmptiesTheLog) {
    server.packets[QStringLiteral("dspLivro")] = test::booksPacket({});
    books.open();
    newBookWithCopies(2);
    server.onApply = [](const data::Delta& delta) {
        EXPECT_EQ(delta.changes.size(), 1);
        data::ApplyResult result;
        // The server answers keys only; the copies' link follows the book's.
        result.applied = {applied({0}, {{"IDLIVRO", 500}}),
                          applied({0, 0, 0}, {{"IDLIVRO_ITEM", 900}}),
                          applied({0, 0, 1}, {{"IDLIVRO_ITEM", 901}})};
        return result;
    };
    EXPECT_EQ(books.applyUpdates(0), 0);
    EXPECT_EQ(server.lastMaxErrors, 0);
    ASSERT_EQ(server.lastDelta.changes.size(), 1);
    EXPECT_EQ(server.lastDelta.changes[0].details[0][0].newValues[1], Variant(0))
        << "the copies travel with the book's placeholder key";

    EXPECT_EQ(books.changeCount(), 0);
    EXPECT_EQ(book("IDLIVRO").value(), Variant(500));
    EXPECT_EQ(book("IDLIVRO").displayText(), QStringLiteral("000500"));
    copies.first();
    EXPECT_EQ(copy("IDLIVRO_ITEM").value(), Variant(900));
    EXPECT_EQ(copy("IDLIVRO").value(), Variant(500));
    copies.next();
    EXPECT_EQ(copy("IDLIVRO_ITEM").value(), Variant(901));
    EXPECT_EQ(copy("IDLIVRO").value(), Variant(500));
    EXPECT_EQ(copies.fieldByName(QStringLiteral("Incremento")).value(), Variant(901));

    // Nothing left to send: no call at all.
    EXPECT_EQ(books.applyUpdates(0), 0);
    EXPECT_EQ(server.calls.count(QStringLiteral("ApplyUpdates dspLivro")), 1);

    // A later change to the stored rows is a modification of the server's keys.
    copies.edit();
    copy("STATUS").setAsString(QStringLiteral("E"));
    copies.post();
    data::Delta delta = books.delta();
    ASSERT_EQ(delta.changes.size(), 1);
    EXPECT_EQ(delta.changes[0].kind, UpdateKind::Unmodified);
    EXPECT_EQ(delta.changes[0].details[0][0].kind, UpdateKind::Modify);
    EXPECT_EQ(delta.changes[0].details[0][0].oldValues[0], Variant(901));
}

// A save's OwnerData: what beforeApplyUpdates sets goes with the change log,
// afterApplyUpdates sees what the provider answered, and a detail's save is
// its master's, with the master's handlers.
TEST_F(ChangeLogTest, ASaveCarriesTheOwnerDataItsHandlersSetAndSeeAnswered) {
    server.packets[QStringLiteral("dspLivro")] = test::booksPacket({});
    books.open();
    Variant answered;
    books.events().beforeApplyUpdates = [](ClientDataSet&, Variant& ownerData) {
        ownerData = Variant(QStringLiteral("lote-1"));
    };
    books.events().afterApplyUpdates = [&answered](ClientDataSet&, Variant& ownerData) {
        answered = ownerData;
    };
    server.ownerDataAnswer = Variant(QStringLiteral("guardado"));
    newBookWithCopies(1);
    EXPECT_EQ(copies.applyUpdates(0), 0);
    EXPECT_EQ(server.lastOwnerData, Variant(QStringLiteral("lote-1")));
    EXPECT_EQ(answered, Variant(QStringLiteral("guardado")));

    // Nothing to save: no call, no handler.
    answered = Variant();
    EXPECT_EQ(books.applyUpdates(0), 0);
    EXPECT_TRUE(answered.isEmpty());
}

// Every save goes with an identity of its own. A save whose answer was lost
// (the call failed) sends the same identity again with the same log, so a
// server that stored it answers it as stored; a changed log, an answer, or a
// log cancelled are new batches.
TEST_F(ChangeLogTest, ASaveWhoseAnswerWasLostGoesAgainWithItsIdentity) {
    server.packets[QStringLiteral("dspLivro")] = test::booksPacket({});
    books.open();
    QStringList identities;
    bool loseTheAnswer = false;
    server.onApply = [&](const data::Delta&) {
        identities.append(data::optionOf(server.lastOwnerData, data::BatchOption).toString());
        if (loseTheAnswer) {
            throw Error(QStringLiteral("Windows socket error: Connection reset by peer (104), "
                                       "on API 'recv'"));
        }
        return data::ApplyResult();
    };
    auto save = [&](bool lost) {
        loseTheAnswer = lost;
        if (lost) {
            EXPECT_THROW(books.applyUpdates(0), Error);
        } else {
            EXPECT_EQ(books.applyUpdates(0), 0);
        }
    };
    newBookWithCopies(2);
    save(true);
    save(true);
    save(false); // the same log, a third time: answered at last
    ASSERT_EQ(identities.size(), 3);
    EXPECT_FALSE(identities[0].isEmpty());
    EXPECT_EQ(identities[1], identities[0]) << "a lost answer's save goes again as itself";
    EXPECT_EQ(identities[2], identities[0]);

    // After an answer the next save is a new batch, and so is a log changed
    // after a lost answer.
    newBookWithCopies(1);
    save(true);
    books.edit();
    book("LIVRO").setAsString(QStringLiteral("UBIRAJARA"));
    books.post();
    save(false);
    ASSERT_EQ(identities.size(), 5);
    EXPECT_NE(identities[3], identities[0]);
    EXPECT_NE(identities[4], identities[3]) << "a changed log went as the batch it was before";

    // Cancelled after a lost answer: the same changes made again are a new batch.
    newBookWithCopies(1);
    save(true);
    books.cancelUpdates();
    newBookWithCopies(1);
    save(false);
    ASSERT_EQ(identities.size(), 7);
    EXPECT_NE(identities[6], identities[5]);
    EXPECT_EQ(QSet<QString>(identities.begin(), identities.end()).size(), 5);
}

// A handler adds its own option beside the identity.
TEST_F(ChangeLogTest, ASavesHandlerAddsItsOptionBesideTheIdentity) {
    server.packets[QStringLiteral("dspLivro")] = test::booksPacket({});
    books.open();
    books.events().beforeApplyUpdates = [](ClientDataSet&, Variant& ownerData) {
        data::setOption(ownerData, QStringLiteral("LIBERAR"), true);
    };
    newBookWithCopies(1);
    EXPECT_EQ(books.applyUpdates(0), 0);
    EXPECT_EQ(data::optionOf(server.lastOwnerData, QStringLiteral("liberar")), Variant(true));
    EXPECT_EQ(data::optionOf(server.lastOwnerData, data::BatchOption).toString().size(), 36);
}

TEST_F(ChangeLogTest, ARefusedApplyKeepsTheWholeLog) {
    server.packets[QStringLiteral("dspLivro")] = test::booksPacket({});
    books.open();
    newBookWithCopies(2);
    server.onApply = [](const data::Delta&) {
        data::ApplyResult result;
        result.errorCount = 1;
        result.errors = {
            data::FailedRecord{{0, 0, 1}, QStringLiteral("violation of PRIMARY KEY"), 335544665}};
        return result;
    };
    data::Delta sent = books.delta();
    EXPECT_EQ(books.applyUpdates(0), 1);
    EXPECT_EQ(books.changeCount(), 3);
    EXPECT_EQ(book("IDLIVRO").value(), Variant(0));
    EXPECT_EQ(books.delta(), sent);

    // Saved again once the server takes it: the same batch goes.
    server.onApply = nullptr;
    EXPECT_EQ(books.applyUpdates(0), 0);
    EXPECT_EQ(server.lastDelta, sent);
    EXPECT_EQ(books.changeCount(), 0);
}

// The server's ErrorCount and the count inside its result may disagree (and
// its list of errors may be longer than either): the largest stands, so a
// failure is never taken for a success and the log stays.
TEST_F(ChangeLogTest, WhenTheTwoErrorCountsDisagreeTheLargerStands) {
    const data::FailedRecord failed{{0}, QStringLiteral("lock conflict"), 0};
    struct Case {
        const char* what;
        int reported; // the ErrorCount out-parameter
        int inResult; // the result's errorCount
        int listed;   // the failed records listed
        int expected;
    };
    const QList<Case> cases = {
        {"the out-parameter says none", 0, 1, 1, 1},
        {"the result says none", 2, 0, 0, 2},
        {"both say none but an error is listed", 0, 0, 1, 1},
    };
    cds.open();
    for (const Case& c : cases) {
        cds.first();
        cds.edit();
        f("EDITORA").setAsString(QString::fromLatin1(c.what));
        cds.post();
        server.reportedErrorCount = c.reported;
        server.onApply = [&](const data::Delta&) {
            data::ApplyResult result;
            result.errorCount = c.inResult;
            for (int i = 0; i < c.listed; ++i) {
                result.errors.append(failed);
            }
            return result;
        };
        EXPECT_EQ(cds.applyUpdates(0), c.expected) << c.what;
        EXPECT_EQ(cds.changeCount(), 1) << c.what << ": nothing was stored";
        cds.cancelUpdates();
    }
    server.reportedErrorCount.reset();
}

TEST_F(ChangeLogTest, WithErrorsAllowedOnlyTheFailedRecordsStay) {
    cds.open();
    for (int i = 0; i < 3; ++i) {
        cds.edit();
        f("EDITORA").setAsString(QStringLiteral("NOME %1").arg(i));
        cds.next();
    }
    server.onApply = [](const data::Delta&) {
        data::ApplyResult result;
        result.errorCount = 1;
        result.errors = {data::FailedRecord{{1}, QStringLiteral("lock conflict"), 0}};
        return result;
    };
    EXPECT_EQ(cds.applyUpdates(-1), 1);
    EXPECT_EQ(server.lastMaxErrors, -1);
    data::Delta left = cds.delta();
    ASSERT_EQ(left.changes.size(), 1);
    EXPECT_EQ(left.changes[0].oldValues, VariantList({2, "SARAIVA"}));

    // A failure of the batch as a whole (no record named) keeps everything.
    cds.first();
    cds.edit();
    f("EDITORA").setAsString(QStringLiteral("OUTRO"));
    cds.post();
    server.onApply = [](const data::Delta&) {
        data::ApplyResult result;
        result.errorCount = 1;
        result.errors = {data::FailedRecord{{}, QStringLiteral("connection lost"), 0}};
        return result;
    };
    EXPECT_EQ(cds.applyUpdates(-1), 1);
    EXPECT_EQ(cds.changeCount(), 2);
}

TEST_F(ChangeLogTest, ApplyPostsAPendingEditFirst) {
    cds.open();
    cds.edit();
    f("EDITORA").setAsString(QStringLiteral("ATICA SA"));
    EXPECT_EQ(cds.applyUpdates(0), 0);
    EXPECT_EQ(cds.state(), DataSetState::Browse);
    ASSERT_EQ(server.lastDelta.changes.size(), 1);
    EXPECT_EQ(server.lastDelta.changes[0].newValues[1], Variant("ATICA SA"));

    // An untouched new row is dropped, and an empty log sends nothing.
    cds.append();
    EXPECT_EQ(cds.applyUpdates(0), 0);
    EXPECT_EQ(server.calls.count(QStringLiteral("ApplyUpdates dspEditora")), 1);
    EXPECT_EQ(cds.recordCount(), 3);
}

TEST_F(ChangeLogTest, CancelUpdatesPutsEveryRowBackAsFetched) {
    cds.open();
    cds.edit();
    f("EDITORA").setAsString(QStringLiteral("MUDADO"));
    cds.next();
    cds.deleteRecord();
    cds.insert(); // before ROCCO, where SARAIVA was
    f("IDEDITORA").setAsInteger(0);
    f("EDITORA").setAsString(QStringLiteral("NOVA"));
    cds.post();
    EXPECT_EQ(names(), QStringList({"MUDADO", "NOVA", "ROCCO"}));
    cds.insert();
    f("EDITORA").setAsString(QStringLiteral("PENDENTE"));

    cds.cancelUpdates();
    EXPECT_EQ(cds.state(), DataSetState::Browse);
    EXPECT_EQ(cds.changeCount(), 0);
    EXPECT_EQ(names(), QStringList({"ATICA", "SARAIVA", "ROCCO"}));

    // Many rows inserted at one place, around a deleted one, still leave
    // the fetched rows in their order.
    cds.first();
    cds.next();
    cds.deleteRecord();
    for (int i = 0; i < 60; ++i) {
        cds.insert();
        f("IDEDITORA").setAsInteger(100 + i);
        f("EDITORA").setAsString(QStringLiteral("N%1").arg(i));
        cds.post();
    }
    EXPECT_EQ(cds.recordCount(), 62);
    cds.cancelUpdates();
    EXPECT_EQ(names(), QStringList({"ATICA", "SARAIVA", "ROCCO"}));

    server.packets[QStringLiteral("dspLivro")] =
        test::booksPacket({{10, "DOM CASMURRO", {{57, 1}, {58, 2}, {59, 3}}}});
    books.open();
    copies.next();
    copies.deleteRecord();
    copies.insert();
    copy("IDLIVRO_ITEM").setAsInteger(60);
    copy("ITEM").setAsInteger(4);
    copy("STATUS").setAsString(QStringLiteral("D"));
    copies.post();
    books.post();
    EXPECT_EQ(copies.fieldByName(QStringLiteral("Incremento")).value(), Variant(60));
    copies.cancelUpdates(); // a detail discards its master's log
    EXPECT_EQ(books.changeCount(), 0);
    QList<int> keys;
    for (copies.first(); !copies.eof(); copies.next()) {
        keys << copy("IDLIVRO_ITEM").asInteger();
    }
    EXPECT_EQ(keys, QList<int>({57, 58, 59}));
    EXPECT_EQ(copies.fieldByName(QStringLiteral("Incremento")).value(), Variant(59));
}

// A packet's rows are stored in blocks of a few thousand; rows of every block
// can be changed, deleted and put back, and the next fetch replaces them all.
TEST_F(ChangeLogTest, RowsOfALargeFetchAreChangedDeletedAndPutBackInAnyBlock) {
    constexpr int Rows = 10000;
    QList<QPair<int, QString>> rows;
    for (int i = 1; i <= Rows; ++i) {
        rows.append({i, QStringLiteral("EDITORA %1").arg(i)});
    }
    server.packets[QStringLiteral("dspEditora")] = test::publishersPacket(rows);
    cds.open();
    ASSERT_EQ(cds.recordCount(), Rows);

    for (int recNo : {1, 4096, 4097, 9000, Rows}) {
        cds.setRecNo(recNo);
        cds.edit();
        f("EDITORA").setAsString(QStringLiteral("MUDADO %1").arg(recNo));
        cds.post();
    }
    cds.setRecNo(5000);
    cds.deleteRecord();
    cds.setRecNo(1);
    cds.deleteRecord();
    cds.insert();
    f("IDEDITORA").setAsInteger(0);
    f("EDITORA").setAsString(QStringLiteral("NOVA"));
    cds.post();
    EXPECT_EQ(cds.recordCount(), Rows - 1);
    EXPECT_EQ(cds.changeCount(), 7); // row 1, changed and then deleted, counts once
    cds.setRecNo(1);
    EXPECT_EQ(f("EDITORA").asString(), QStringLiteral("NOVA"));
    cds.setRecNo(4097);
    EXPECT_EQ(f("EDITORA").asString(), QStringLiteral("MUDADO 4097"));

    cds.cancelUpdates();
    EXPECT_EQ(cds.recordCount(), Rows);
    for (int recNo : {1, 4096, 4097, 5000, Rows}) {
        cds.setRecNo(recNo);
        EXPECT_EQ(f("EDITORA").asString(), QStringLiteral("EDITORA %1").arg(recNo));
    }

    server.packets[QStringLiteral("dspEditora")] = test::threePublishers();
    cds.refresh();
    EXPECT_EQ(names(), QStringList({"ATICA", "SARAIVA", "ROCCO"}));
}
