// A save is one unit of work per record: a record that fails leaves nothing
// of itself (the statements its handler ran before the failing one
// included), whatever MaxErrors is, and a master that fails takes its nested
// records with it. A small master-detail pair of tables of the test's own
// shows it, with the database compared after each batch.
#include "platform/data/DataPacket.h"
#include "platform/db/Connection.h"
#include "platform/db/MasterLink.h"
#include "platform/db/SqlDataset.h"
#include "platform/db/Statement.h"
#include "platform/provider/DataSetProvider.h"
#include "platform/variant/Error.h"
#include "tests/support/ModuleClient.h"
#include "tests/support/Printers.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <set>

using namespace folio;
using namespace folio::data;
using folio::test::TestDatabase;

namespace {

constexpr ProviderFlags Key = pfInUpdate | pfInWhere | pfInKey;
constexpr ProviderFlags Written = pfInUpdate | pfInWhere;
const QString Detalhes = QStringLiteral("sqlDetalhe");

class RecordUnitTest : public ::testing::Test {
protected:
    TestDatabase database;
    db::Connection connection{database.settings()};
    db::SqlDataset master{&connection, QStringLiteral("sqlMestre")};
    db::MasterLink link{&master, QStringLiteral("dsrMestre")};
    db::SqlDataset detail{&connection, Detalhes};
    provider::DataSetProvider provider{QStringLiteral("dspMestre"), &master};
    FieldDefs fields;
    // What the handlers gathered, kept with the batch as a module keeps it.
    std::set<QString> noted;
    std::set<QString> notedAtTheEnd;

    void SetUp() override {
        database.exec(QStringLiteral("CREATE TABLE UM_MESTRE (ID INTEGER NOT NULL PRIMARY KEY, "
                                     "NOME VARCHAR(20) NOT NULL)"));
        database.exec(QStringLiteral(
            "CREATE TABLE UM_DETALHE (ID INTEGER NOT NULL PRIMARY KEY, MESTRE INTEGER NOT NULL "
            "REFERENCES UM_MESTRE, NOME VARCHAR(20) NOT NULL)"));
        // Written by the handler before the record's own statement, as a
        // CREATE USER comes before its GRANT.
        database.exec(QStringLiteral("CREATE TABLE UM_NOTA (NOME VARCHAR(20))"));
        database.exec(QStringLiteral("INSERT INTO UM_MESTRE VALUES (9, 'NOVE')"));

        master.setCommandText(QStringLiteral("SELECT ID, NOME FROM UM_MESTRE"));
        master.setDeclaredFields(
            {FieldDef(QStringLiteral("ID"), FieldType::Integer, 0, true, Key),
             FieldDef(QStringLiteral("NOME"), FieldType::String, 20, false, Written)});
        detail.setCommandText(
            QStringLiteral("SELECT ID, MESTRE, NOME FROM UM_DETALHE WHERE MESTRE = :ID"));
        detail.setDeclaredFields(
            {FieldDef(QStringLiteral("ID"), FieldType::Integer, 0, true, Key),
             FieldDef(QStringLiteral("MESTRE"), FieldType::Integer, 0, true, Written),
             FieldDef(QStringLiteral("NOME"), FieldType::String, 20, false, Written)});
        detail.setMasterLink(&link);
        provider.setUpdateMode(provider::UpdateMode::WhereKeyOnly);
        provider.setBeforeApplyUpdates(
            [this](provider::DataSetProvider* sender) { sender->batch().keep(noted); });
        provider.setBeforeUpdateRecord([this](provider::DataSetProvider* sender, db::SqlDataset*,
                                              provider::DeltaDataSet& delta, UpdateKind kind,
                                              bool&) {
            provider::DeltaField name = delta.fieldByName(QStringLiteral("NOME"));
            const Variant written = kind == UpdateKind::Insert ? name.newValue() : name.value();
            db::Statement note(connection, QStringLiteral("INSERT INTO UM_NOTA VALUES (?)"));
            note.execute({written.isBlank() ? Variant(QStringLiteral("?")) : written});
            noted.insert(written.toString());
            if (kind == UpdateKind::Insert && delta.indexOf(QStringLiteral("MESTRE")) >= 0) {
                provider::DeltaField master = delta.fieldByName(QStringLiteral("MESTRE"));
                if (master.value() == Variant(0)) {
                    master.setNewValue(sender->batch().lastKey(QStringLiteral("ID")));
                }
            } else if (kind == UpdateKind::Insert) {
                sender->batch().setLastKey(QStringLiteral("ID"),
                                           delta.fieldByName(QStringLiteral("ID")).value());
            }
        });
        provider.setOnUpdatesWritten([this](provider::DataSetProvider*) { notedAtTheEnd = noted; });
        fields = DataPacket::decode(provider.getRecords({}, 0)).fields;
    }

    Change masterOf(int id, const Variant& name) {
        return test::insertOf(fields, {{QStringLiteral("ID"), id}, {QStringLiteral("NOME"), name}});
    }
    Change detailOf(int id, const Variant& name) {
        return test::insertOf(test::nestedFields(fields, Detalhes),
                              {{QStringLiteral("ID"), id},
                               {QStringLiteral("MESTRE"), 0},
                               {QStringLiteral("NOME"), name}});
    }

    // Masters 1 to 4 with details; detail 13 (of master 2) and master 3
    // fail (a name is required); the stored master 9 is renamed to no name,
    // which fails after its new detail 17 was written.
    Delta batch() {
        Change m1 = masterOf(1, QStringLiteral("M1"));
        m1.details[0] = {detailOf(11, QStringLiteral("D11")), detailOf(12, QStringLiteral("D12"))};
        Change m2 = masterOf(2, QStringLiteral("M2"));
        m2.details[0] = {detailOf(13, Variant::null()), detailOf(14, QStringLiteral("D14"))};
        Change m3 = masterOf(3, Variant::null());
        m3.details[0] = {detailOf(15, QStringLiteral("D15"))};
        Change m9 =
            test::modifyOf(fields, {{QStringLiteral("ID"), 9}, {QStringLiteral("NOME"), "NOVE"}},
                           {{QStringLiteral("NOME"), Variant::null()}});
        Change d17 = test::insertOf(test::nestedFields(fields, Detalhes),
                                    {{QStringLiteral("ID"), 17},
                                     {QStringLiteral("MESTRE"), 9},
                                     {QStringLiteral("NOME"), QStringLiteral("D17")}});
        m9.details[0] = {d17};
        Change m4 = masterOf(4, QStringLiteral("M4"));
        m4.details[0] = {detailOf(16, QStringLiteral("D16"))};
        return Delta{fields, {m1, m2, m3, m9, m4}};
    }

    struct Stored {
        QList<VariantList> masters, details, notes;
        bool operator==(const Stored&) const = default;
        friend void PrintTo(const Stored& stored, std::ostream* os) {
            *os << "masters " << ::testing::PrintToString(stored.masters) << ", details "
                << ::testing::PrintToString(stored.details) << ", notes "
                << ::testing::PrintToString(stored.notes);
        }
    };
    Stored stored() {
        return {database.rows(QStringLiteral("SELECT ID, NOME FROM UM_MESTRE ORDER BY ID")),
                database.rows(QStringLiteral("SELECT ID, MESTRE FROM UM_DETALHE ORDER BY ID")),
                database.rows(QStringLiteral("SELECT NOME FROM UM_NOTA ORDER BY NOME"))};
    }
    static QList<VariantList> rowsOf(const QStringList& names) {
        QList<VariantList> rows;
        for (const QString& name : names) {
            rows.append({Variant(name)});
        }
        return rows;
    }
};

TEST_F(RecordUnitTest, AFailedRecordLeavesNothingOfItselfWhateverMaxErrorsIs) {
    // Every record that is not undone, as the batch leaves it when it is kept.
    const Stored kept{
        {{1, "M1"}, {2, "M2"}, {4, "M4"}, {9, "NOVE"}},
        {{11, 1}, {12, 1}, {14, 2}, {16, 4}},
        rowsOf({QStringLiteral("D11"), QStringLiteral("D12"), QStringLiteral("D14"),
                QStringLiteral("D16"), QStringLiteral("M1"), QStringLiteral("M2"),
                QStringLiteral("M4")}),
    };
    const std::set<QString> keptNotes{"D11", "D12", "D14", "D16", "M1", "M2", "M4"};
    // Detail 13, master 3 with its detail 15, detail 17 with its master 9.
    const QList<RecordPath> failed{{1, 0, 0}, {2}, {2, 0, 0}, {3}, {3, 0, 0}};
    struct Case {
        int maxErrors;
        int errorCount;
        bool keptBatch;
    };
    const Case cases[] = {
        {0, 1, false}, // stops at detail 13: nothing stored
        {1, 2, false}, // stops at master 3
        {4, 5, false}, // the last of the five goes one past the limit
        {5, 5, true},  // within the limit: the rest is stored
        {-1, 5, true}, // no limit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxErrors);
        notedAtTheEnd.clear();
        const ApplyResult result = provider.applyUpdates(batch(), c.maxErrors);
        EXPECT_EQ(result.errorCount, c.errorCount);
        if (c.keptBatch) {
            EXPECT_EQ(stored(), kept);
            QList<RecordPath> paths;
            for (const FailedRecord& error : result.errors) {
                paths.append(error.path);
            }
            EXPECT_EQ(paths, failed);
            EXPECT_EQ(result.errors.value(2).message,
                      provider::DataSetProvider::NotStoredWithMaster)
                << "detail 15 was never written: its master failed";
            EXPECT_EQ(result.errors.value(4).message,
                      provider::DataSetProvider::NotStoredWithMaster)
                << "detail 17 was undone with its master";
            EXPECT_EQ(notedAtTheEnd, keptNotes) << "the handlers' state follows the records";
            database.exec(QStringLiteral("DELETE FROM UM_DETALHE"));
            database.exec(QStringLiteral("DELETE FROM UM_NOTA"));
            database.exec(QStringLiteral("DELETE FROM UM_MESTRE WHERE ID <> 9"));
        } else {
            EXPECT_EQ(stored(), (Stored{{{9, "NOVE"}}, {}, {}}));
            EXPECT_TRUE(notedAtTheEnd.empty()) << "no check runs over a batch that failed";
        }
        EXPECT_TRUE(noted.empty()) << "the batch's state ends with it";
        EXPECT_FALSE(connection.inTransaction());
    }
}

// In a transaction of its caller's, a batch that stops at its first failure
// leaves the records completed before it in that transaction, and nothing
// of the one that failed nor of the master it belongs to.
TEST_F(RecordUnitTest, InTheCallersTransactionTheFailedRecordIsUndone) {
    connection.startTransaction(db::TransactionDesc{5});
    const ApplyResult result = provider.applyUpdates(batch(), 0);
    EXPECT_EQ(result.errorCount, 1);
    ASSERT_TRUE(connection.isActive(5));
    connection.commit(db::TransactionDesc{5});
    EXPECT_EQ(
        stored(),
        (Stored{{{1, "M1"}, {9, "NOVE"}},
                {{11, 1}, {12, 1}},
                rowsOf({QStringLiteral("D11"), QStringLiteral("D12"), QStringLiteral("M1")})}))
        << "detail 13 wrote its note, which went with it and with master 2";
}

} // namespace
