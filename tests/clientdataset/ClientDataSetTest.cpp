// The client dataset on one level: fields, states, values, moving, the
// filter and the notifications, against a fake module.
#include "platform/clientdataset/ClientDataSet.h"
#include "platform/clientdataset/FieldError.h"
#include "platform/variant/Error.h"
#include "tests/clientdataset/FakeAppServer.h"
#include "tests/clientdataset/Packets.h"
#include "tests/support/Printers.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <functional>

using namespace folio;
using namespace folio::clientdataset;
using folio::test::FakeAppServer;

namespace {

// Gives each state the word Recorder writes in its log. The switch has no default, so a compiler
// that checks enum switches can point out a state added later; a value outside the four gives an
// empty string.
QString stateName(DataSetState state) {
    switch (state) {
    case DataSetState::Inactive:
        return QStringLiteral("closed");
    case DataSetState::Browse:
        return QStringLiteral("browse");
    case DataSetState::Edit:
        return QStringLiteral("edit");
    case DataSetState::Insert:
        return QStringLiteral("insert");
    }
    return {};
}

// Writes one entry per notification, in the order they arrive, so a test can compare the whole
// sequence with a list. The state is read from the dataset during the call, not passed in, so an
// entry such as "edit" also shows that the dataset had already changed state when it told its
// observers.
struct Recorder : DataSetObserver {
    QStringList log;
    void stateChanged(ClientDataSet& dataSet) override { log << stateName(dataSet.state()); }
    void dataSetChanged(ClientDataSet&) override { log << QStringLiteral("data"); }
    void scrolled(ClientDataSet&) override { log << QStringLiteral("scroll"); }
    // A null field means the record as a whole and is logged as "record *"; a change to one field
    // is logged with its name, as in "record EDITORA".
    void recordChanged(ClientDataSet&, const Field* field) override {
        log << QStringLiteral("record ") + (field ? field->fieldName() : QStringLiteral("*"));
    }
    void updateRecord(ClientDataSet&) override { log << QStringLiteral("update"); }
    void focusControl(ClientDataSet&, const Field& field) override {
        log << QStringLiteral("focus ") + field.fieldName();
    }
};

// Publishers with declared fields as the desk declares them: a key with the
// client's default 0, a required name.
class PublisherTest : public ::testing::Test {
protected:
    // The order of these members matters: the connection is built on the server and the dataset is
    // bound to the connection in SetUp. Members are destroyed in reverse order, so the dataset
    // goes first and what it depends on goes last.
    FakeAppServer server;
    provider::LocalConnection connection{server};
    ClientDataSet cds{QStringLiteral("cdsEditora")};
    // Both point at fields of cds and are set once in SetUp. They stay usable when a test closes
    // and reopens the dataset because these fields are declared; fields built from a packet go
    // away on close.
    Field* key = nullptr;
    Field* name = nullptr;

    // Prepares everything but does not open the dataset. Each test opens it itself, so it can
    // first replace the packet, set parameters or add an observer.
    void SetUp() override {
        server.packets[QStringLiteral("dspEditora")] = test::threePublishers();
        test::bindToPublishers(cds, connection);
        auto declared = test::declarePublisherFields(cds);
        key = declared.key;
        name = declared.name;
    }

    // Collects the names by walking the real cursor, so it has side effects: afterwards the
    // dataset stands on its last row with eof() true, and a pending edit has been ended by the
    // move. Call it only where the position no longer matters, or where that end position is
    // wanted.
    QStringList names() {
        QStringList seen;
        cds.first();
        while (!cds.eof()) {
            seen << name->asString();
            cds.next();
        }
        return seen;
    }
};

} // namespace

// Without declarations the dataset builds its fields from the packet's layout on open and drops
// them on close.
TEST(ClientDataSetFields, FieldsComeFromThePacketWhenNoneAreDeclared) {
    FakeAppServer server;
    provider::LocalConnection connection(server);
    data::DataPacket packet;
    packet.fields = schema::pessoaLayout();
    // The values follow the column order of pessoaLayout, nine in all; the empty second list is
    // the row's nested data.
    packet.rows.append(
        data::Row{{7, "ANA", "RUA A", "CENTRO", "SANTOS", "SP", "1332", Variant::null(), "E"}, {}});
    server.packets[QStringLiteral("dspPessoa")] = packet;
    ClientDataSet cds(QStringLiteral("cdsPessoaPesquisa"));
    cds.setConnection(&connection);
    cds.setProviderName(QStringLiteral("dspPessoa"));

    cds.open();
    ASSERT_EQ(cds.fieldCount(), 9);
    // The lookup ignores case: "estado" finds the field, which still reports its name as the
    // packet spells it.
    Field& state = cds.fieldByName(QStringLiteral("estado"));
    EXPECT_EQ(state.fieldName(), QStringLiteral("ESTADO"));
    EXPECT_TRUE(state.isFixedLength());
    EXPECT_EQ(state.size(), 2);
    EXPECT_TRUE(state.required());
    // The display text pads the key with zeros to six digits, while the value itself stays the
    // plain number 7.
    EXPECT_EQ(cds.field(0)->displayText(), QStringLiteral("000007"));
    EXPECT_EQ(cds.field(0)->asInteger(), 7);

    // The layout calls the person's name PESSOA, so NOME is unknown. fieldByName throws, with the
    // dataset's name in front of the message; findField, used below, answers null instead.
    try {
        cds.fieldByName(QStringLiteral("NOME"));
        FAIL() << "an unknown field was found";
    } catch (const Error& error) {
        EXPECT_EQ(error.message(), QStringLiteral("cdsPessoaPesquisa: Field 'NOME' not found"));
    }

    cds.close();
    EXPECT_EQ(cds.fieldCount(), 0);
    EXPECT_EQ(cds.findField(QStringLiteral("ESTADO")), nullptr);
}

TEST(ClientDataSetFields, DeclaredFieldsAreMatchedByNameInTheirOwnOrder) {
    // The loan line as the client declares it: IDEMPRESTIMO last.
    data::DataPacket packet;
    packet.fields = schema::emprestimoItemLayout();
    packet.rows.append(
        data::Row{{120, 40, 57, QDate(2024, 3, 8), Variant::null(), "DOM CASMURRO"}, {}});
    // Moves IDEMPRESTIMO from index 1 to the end, index 5, and the columns between shift down by
    // one. The packet keeps its own order, so its values 40 and 57, at indexes 1 and 2, must turn
    // up in fields 5 and 1. Matching by position would swap them into the wrong fields.
    data::FieldDefs declared = packet.fields;
    declared.move(1, declared.size() - 1);

    ClientDataSet cds(QStringLiteral("cdsItem"));
    test::declareLayout(cds, declared);
    // An encoded packet is enough to open the dataset: no connection or provider is set here.
    cds.setData(packet.encode());

    EXPECT_EQ(cds.field(5)->fieldName(), QStringLiteral("IDEMPRESTIMO"));
    EXPECT_EQ(cds.field(5)->value(), Variant(40));
    EXPECT_EQ(cds.field(1)->value(), Variant(57));
    EXPECT_EQ(cds.fieldByName(QStringLiteral("LIVRO")).asString(), QStringLiteral("DOM CASMURRO"));
    // The delta describes its columns in the declared order too, not in the order of the packet
    // that was loaded.
    EXPECT_EQ(cds.delta().fields[5].name, QStringLiteral("IDEMPRESTIMO"));
}

// Columns and nested rows of the packet that the dataset does not declare
// are read past, row by row, without disturbing the declared ones.
TEST(ClientDataSetFields, WhatTheDeclarationsLeaveOutIsReadPast) {
    ClientDataSet cds(QStringLiteral("cdsLivro"));
    // The first four columns are IDLIVRO, IDEDITORA, LIVRO and QUANTIDADE; after the move they
    // read IDEDITORA, LIVRO, IDLIVRO, QUANTIDADE. The first book is therefore expected as 1, "DOM
    // CASMURRO", 10, 2.
    data::FieldDefs declared = schema::livroLayout();
    declared = declared.mid(0, 4); // without EDITORA and the catalogue
    declared.move(0, 2);           // IDLIVRO after LIVRO
    test::declareLayout(cds, declared);
    // The books carry two, no and one nested copies. With a different amount to skip in each row,
    // a reader that skipped too much or too little would spoil the values of the row after it.
    cds.setData(test::booksPacket({{10, QStringLiteral("DOM CASMURRO"), {{57, 1}, {58, 2}}},
                                   {11, QStringLiteral("IRACEMA"), {}},
                                   {12, QStringLiteral("O CORTICO"), {{60, 1}}}})
                    .encode());
    ASSERT_EQ(cds.recordCount(), 3);
    QList<VariantList> rows;
    for (cds.first(); !cds.eof(); cds.next()) {
        VariantList row;
        for (int i = 0; i < cds.fieldCount(); ++i) {
            row << cds.field(i)->value();
        }
        rows << row;
    }
    EXPECT_EQ(rows,
              QList<VariantList>(
                  {{1, "DOM CASMURRO", 10, 2}, {1, "IRACEMA", 11, 0}, {1, "O CORTICO", 12, 1}}));
}

TEST(ClientDataSetFields, APacketThatDoesNotFitTheDeclarationsLeavesTheDatasetClosed) {
    struct Case {
        const char* what;
        data::FieldDef declared;
        QString message;
    };
    // Each case pairs a good IDEDITORA with one bad declaration, so the message can only come from
    // the second field. A missing column and a column of the wrong type are reported differently.
    const QList<Case> cases = {
        {"a column the packet lacks",
         data::FieldDef(QStringLiteral("CIDADE"), data::FieldType::String, 100),
         QStringLiteral("cds: Field 'CIDADE' not found")},
        {"a column of another type",
         data::FieldDef(QStringLiteral("EDITORA"), data::FieldType::Date),
         QStringLiteral("cds: Type mismatch for field 'EDITORA', expecting: date actual: string")},
    };
    // A new dataset for each case keeps a failed load from influencing the next one. ADD_FAILURE
    // is used below rather than FAIL because FAIL would return from the test and leave the other
    // cases unrun.
    for (const Case& c : cases) {
        ClientDataSet cds(QStringLiteral("cds"));
        test::declareLayout(
            cds,
            {data::FieldDef(QStringLiteral("IDEDITORA"), data::FieldType::Integer), c.declared});
        try {
            cds.setData(test::publishersPacket({{1, QStringLiteral("ATICA")}}).encode());
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const Error& error) {
            EXPECT_EQ(error.message(), c.message) << c.what;
        }
        EXPECT_FALSE(cds.active()) << c.what;
        EXPECT_EQ(cds.fieldCount(), 2) << "declarations stay: " << c.what;
    }
}

// Parameters are fetched once, changed locally and then sent along with the open. The list of
// calls proves that open does not ask for them again, which would have replaced the value 2 set
// here.
TEST_F(PublisherTest, TheProviderIsAskedWithTheParameterValuesHeld) {
    server.reportedParams = {data::Param{QStringLiteral("IDEDITORA"), data::FieldType::Integer,
                                         data::ParamType::Input, Variant()}};
    cds.fetchParams();
    ASSERT_EQ(cds.params().size(), 1);
    cds.params()[0].value = Variant(2);
    cds.open();
    EXPECT_EQ(server.calls, QStringList({"GetParams dspEditora", "GetRecords dspEditora"}));
    EXPECT_EQ(server.lastCount, -1);
    ASSERT_EQ(server.lastParams.size(), 1);
    EXPECT_EQ(server.lastParams[0].name, QStringLiteral("IDEDITORA"));
    EXPECT_EQ(server.lastParams[0].value, Variant(2));

    // The request is a list within a Variant and must reach the provider as given, with the number
    // and the text keeping their types.
    cds.dataRequest(Variant(VariantList{Variant(1), Variant("AT")}));
    EXPECT_EQ(server.calls.last(), QStringLiteral("DataRequest dspEditora"));
    EXPECT_EQ(server.lastRequest, Variant(VariantList{Variant(1), Variant("AT")}));

    ClientDataSet unbound(QStringLiteral("cdsSolto"));
    try {
        unbound.open();
        FAIL() << "opened without a provider";
    } catch (const Error& error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("cdsSolto: Missing data provider or data packet"));
    }
}

// An insert runs in a fixed order: beforeInsert, the defaults, onNewRecord, afterInsert. The key's
// default 0 must be in place for the last two handlers, and it does not count as a modification,
// hence modified=0.
TEST_F(PublisherTest, InsertAppliesDefaultsBeforeTheHandlersRun) {
    cds.open();
    QStringList seen;
    cds.events().beforeInsert = [&](ClientDataSet&) {
        seen << "beforeInsert " + key->value().debugString();
    };
    cds.events().onNewRecord = [&](ClientDataSet&) {
        seen << "onNewRecord " + key->value().debugString();
    };
    cds.events().afterInsert = [&](ClientDataSet& ds) {
        seen << QStringLiteral("afterInsert %1 modified=%2")
                    .arg(key->value().debugString())
                    .arg(ds.modified());
        name->setAsString(QStringLiteral("NOVA"));
    };
    cds.next(); // stand on SARAIVA
    cds.insert();
    EXPECT_EQ(cds.state(), DataSetState::Insert);
    ASSERT_EQ(seen.size(), 3);
    // Only the start of this entry is checked, because the value the key shows before the new row
    // exists is not part of what the test requires.
    EXPECT_TRUE(seen[0].startsWith("beforeInsert")) << seen[0].toStdString();
    EXPECT_EQ(seen[1], QStringLiteral("onNewRecord 0"));
    EXPECT_EQ(seen[2], QStringLiteral("afterInsert 0 modified=0"));
    EXPECT_TRUE(cds.modified()) << "the after-insert handler's value counts as a change";
    // The new row takes position 2, where SARAIVA stood, and pushes SARAIVA to 3.
    EXPECT_EQ(cds.recNo(), 2);
    EXPECT_EQ(key->displayText(), QStringLiteral("000000"));

    cds.post();
    EXPECT_EQ(cds.state(), DataSetState::Browse);
    EXPECT_EQ(names(), QStringList({"ATICA", "NOVA", "SARAIVA", "ROCCO"}))
        << "inserted before the current row";

    // The afterInsert handler runs here as well and fills in NOVA, which the next line overwrites.
    // The appended row is number 5: three fetched, one inserted, one appended.
    cds.append();
    name->setAsString(QStringLiteral("ULTIMA"));
    cds.post();
    EXPECT_EQ(cds.recNo(), 5);
    EXPECT_EQ(names().last(), QStringLiteral("ULTIMA"));
}

TEST_F(PublisherTest, ARequiredFieldLeftEmptyIsRefusedAndTheRowStaysInInsert) {
    Recorder recorder;
    cds.open();
    cds.addObserver(&recorder);
    bool beforePostRan = false;
    cds.events().beforePost = [&](ClientDataSet&) { beforePostRan = true; };
    // Null, an empty text and an empty Variant must all count as having no value, or a required
    // name could be got past by clearing it in another way.
    for (const Variant& empty : {Variant::null(), Variant(""), Variant()}) {
        cds.append();
        name->setValue(empty);
        // Cleared just before the post, so a "focus EDITORA" entry found afterwards can only come
        // from this attempt.
        recorder.log.clear();
        beforePostRan = false;
        try {
            cds.post();
            FAIL() << "posted without a name: " << empty.debugString().toStdString();
        } catch (const FieldError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("Field 'EDITORA' must have a value"));
            EXPECT_EQ(error.fieldName(), QStringLiteral("EDITORA"));
        }
        EXPECT_TRUE(beforePostRan) << "the before-post handler runs before the check";
        EXPECT_TRUE(recorder.log.contains(QStringLiteral("focus EDITORA")));
        EXPECT_EQ(cds.state(), DataSetState::Insert);
        EXPECT_EQ(cds.changeCount(), 0);
        // The refused row is still in insert, so it is dropped here; otherwise the next append
        // would have to deal with a pending row first.
        cds.cancel();
    }

    // A before-post handler may still fill it.
    cds.events().beforePost = [&](ClientDataSet&) { name->setAsString(QStringLiteral("PADRAO")); };
    cds.append();
    cds.post();
    EXPECT_EQ(name->asString(), QStringLiteral("PADRAO"));
    EXPECT_EQ(cds.changeCount(), 1);
}

TEST_F(PublisherTest, ValuesAreConvertedToTheFieldType) {
    ClientDataSet people(QStringLiteral("cdsPessoa"));
    test::declareLayout(people, schema::pessoaLayout());
    // Declared on top of the person layout, which has no date column. The declaration has a name
    // of its own besides the field name, and fieldByName below goes by the field name.
    FieldDeclaration date;
    date.name = QStringLiteral("cdsPessoaNASCIMENTO");
    date.fieldName = QStringLiteral("NASCIMENTO");
    date.type = data::FieldType::Date;
    people.addField(date);
    // The packet has to carry NASCIMENTO as well, since a declared column that the packet lacks is
    // refused. It holds no rows; the append below supplies the row whose fields are set.
    data::DataPacket packet;
    packet.fields = schema::pessoaLayout();
    packet.fields.append(data::FieldDef(QStringLiteral("NASCIMENTO"), data::FieldType::Date));
    people.setData(packet.encode());
    people.append();

    // The default locale belongs to the whole process, so it is set back to the system's at the
    // end. It is what makes "08/03/2024" 8 March and gives the same form in the display text; the
    // ISO form is accepted beside it.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    struct Case {
        const char* field;
        Variant given;
        Variant stored; // Empty: refused
    };
    // Spaces around a number are dropped, an empty text becomes null, and 2^40 is refused because
    // it does not fit a 32-bit integer. Texts are fitted to the column, not refused: the twelve
    // digits of TELEFONE are cut to eleven, and "S" in the fixed two-character ESTADO is padded to
    // "S ".
    const QList<Case> cases = {
        {"IDPESSOA", Variant(" 42 "), Variant(42)},
        {"IDPESSOA", Variant(""), Variant::null()},
        {"IDPESSOA", Variant("4x"), Variant()},
        {"IDPESSOA", Variant(qint64(1) << 40), Variant()},
        {"PESSOA", Variant(""), Variant::null()},
        {"TELEFONE", Variant("013999887766"), Variant("01399988776")},
        {"ESTADO", Variant("S"), Variant("S ")},
        {"NASCIMENTO", Variant("08/03/2024"), Variant(QDate(2024, 3, 8))},
        {"NASCIMENTO", Variant("2024-03-08"), Variant(QDate(2024, 3, 8))},
        {"NASCIMENTO", Variant("ontem"), Variant()},
    };
    for (const Case& c : cases) {
        Field& field = people.fieldByName(QLatin1String(c.field));
        // Empty and null differ here: an Empty expectation marks a value that must be refused,
        // while null is a proper stored result, as for the empty text.
        if (c.stored.isEmpty()) {
            EXPECT_THROW(field.setValue(c.given), Error)
                << c.field << " " << c.given.debugString().toStdString();
        } else {
            field.setValue(c.given);
            EXPECT_EQ(field.value(), c.stored)
                << c.field << " " << c.given.debugString().toStdString();
        }
    }
    // A date field keeps only the day, so the time 17:30 is dropped.
    people.fieldByName(QStringLiteral("NASCIMENTO"))
        .setAsDateTime(QDateTime(QDate(2024, 3, 8), QTime(17, 30)));
    EXPECT_EQ(people.fieldByName(QStringLiteral("NASCIMENTO")).value(), Variant(QDate(2024, 3, 8)));
    EXPECT_EQ(people.fieldByName(QStringLiteral("NASCIMENTO")).displayText(),
              QStringLiteral("08/03/2024"));
    QLocale::setDefault(QLocale::system());
}

// The setter must throw both when the dataset is closed and when it is browsing, and the refused
// attempt must leave the value and the change log as they were.
TEST_F(PublisherTest, ChangingAValueNeedsEditOrInsert) {
    EXPECT_THROW(name->setAsString(QStringLiteral("X")), Error) << "closed";
    cds.open();
    try {
        name->setAsString(QStringLiteral("X"));
        FAIL() << "changed a browsing row";
    } catch (const Error& error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("cdsEditora: Dataset not in edit or insert mode"));
    }
    EXPECT_EQ(name->asString(), QStringLiteral("ATICA"));
    EXPECT_EQ(cds.changeCount(), 0);
}

// While a row is being edited the field shows the new value and oldValue() the one from before;
// cancel throws the new one away without touching the log.
TEST_F(PublisherTest, EditHoldsValuesApartUntilPostOrCancel) {
    cds.open();
    cds.edit();
    name->setAsString(QStringLiteral("ATICA EDITORA"));
    EXPECT_EQ(name->oldValue(), Variant("ATICA"));
    cds.cancel();
    EXPECT_EQ(name->asString(), QStringLiteral("ATICA"));
    EXPECT_EQ(cds.changeCount(), 0);

    cds.edit();
    cds.post(); // nothing changed: nothing logged
    EXPECT_EQ(cds.changeCount(), 0);

    // On an empty dataset, edit inserts (a record that came back empty).
    server.packets[QStringLiteral("dspEditora")] = test::publishersPacket({});
    // The new packet is only seen after another fetch, hence the close and open. The key's default
    // 0 below shows that edit took the full insert path, defaults included, and did not just
    // change the state.
    cds.close();
    cds.open();
    cds.edit();
    EXPECT_EQ(cds.state(), DataSetState::Insert);
    EXPECT_EQ(key->value(), Variant(0));
}

// Leaving a row ends its edit: a changed row is posted, an untouched new one disappears.
TEST_F(PublisherTest, MovingEndsAPendingEdit) {
    cds.open();
    EXPECT_TRUE(cds.bof());
    EXPECT_EQ(names(), QStringList({"ATICA", "SARAIVA", "ROCCO"}));
    EXPECT_TRUE(cds.eof());
    // names() left the cursor on ROCCO, the third row. Two steps back reach ATICA; the third finds
    // nothing before it, stays there and sets bof().
    cds.prior();
    cds.prior();
    cds.prior();
    EXPECT_TRUE(cds.bof());
    EXPECT_EQ(name->asString(), QStringLiteral("ATICA"));

    cds.edit();
    name->setAsString(QStringLiteral("ATICA SA"));
    cds.next(); // a changed edit is posted
    EXPECT_EQ(cds.state(), DataSetState::Browse);
    EXPECT_EQ(cds.changeCount(), 1);

    cds.append(); // an untouched insert is dropped
    cds.first();
    EXPECT_EQ(cds.recordCount(), 3);
    EXPECT_EQ(names(), QStringList({"ATICA SA", "SARAIVA", "ROCCO"}));
}

// After a delete the cursor stands on the row that followed, here ROCCO. The log must hold
// SARAIVA, the fetched value, and not the unposted MUDADO, since old values describe the row as
// the server knows it.
TEST_F(PublisherTest, DeleteMovesOnAndLogsTheFetchedValues) {
    cds.open();
    cds.next();
    cds.edit();
    name->setAsString(QStringLiteral("MUDADO"));
    cds.deleteRecord(); // the pending value is lost, the row is deleted as fetched
    EXPECT_EQ(cds.state(), DataSetState::Browse);
    EXPECT_EQ(name->asString(), QStringLiteral("ROCCO"));
    EXPECT_EQ(cds.recordCount(), 2);
    data::Delta delta = cds.delta();
    ASSERT_EQ(delta.changes.size(), 1);
    EXPECT_EQ(delta.changes[0].kind, data::UpdateKind::Delete);
    EXPECT_EQ(delta.changes[0].oldValues, VariantList({2, "SARAIVA"}));

    cds.append();
    name->setAsString(QStringLiteral("NOVA"));
    cds.deleteRecord(); // in insert, delete discards
    EXPECT_EQ(cds.recordCount(), 2);
    EXPECT_EQ(cds.changeCount(), 1);

    // ROCCO is last, so deleting it has no following row to move to and the cursor falls back to
    // ATICA, which the second call deletes. The third call then finds an empty dataset and must
    // throw.
    cds.last();
    cds.deleteRecord();
    cds.deleteRecord();
    EXPECT_TRUE(cds.isEmpty());
    try {
        cds.deleteRecord();
        FAIL() << "deleted from an empty dataset";
    } catch (const Error& error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("cdsEditora: Cannot perform this operation on an empty dataset"));
    }
}

TEST_F(PublisherTest, NotificationsFollowEveryChange) {
    Recorder recorder;
    cds.addObserver(&recorder);
    cds.open();
    EXPECT_EQ(recorder.log, QStringList({"browse", "data"}));

    recorder.log.clear();
    cds.edit();
    name->setAsString(QStringLiteral("X"));
    cds.post();
    // Edit gives "edit" and "record *", the assignment "record EDITORA", and post the rest.
    // "update" comes before "browse" because observers are asked to hand over their values while
    // the row can still be changed.
    EXPECT_EQ(recorder.log,
              QStringList({"edit", "record *", "record EDITORA", "update", "browse", "data"}));

    recorder.log.clear();
    cds.next();
    cds.append();
    cds.cancel();
    // The move gives "scroll"; append and cancel each give a state followed by "data", because
    // both change which rows there are.
    EXPECT_EQ(recorder.log, QStringList({"scroll", "insert", "data", "browse", "data"}));

    recorder.log.clear();
    cds.close();
    EXPECT_EQ(recorder.log, QStringList({"closed"})) << "closing sends no data change";
    cds.removeObserver(&recorder);
    cds.open();
    // The log was not cleared after the close, so an unchanged list shows that the removed
    // observer heard nothing of the second open.
    EXPECT_EQ(recorder.log, QStringList({"closed"}));
}

// An observer whose handler removes and destroys a later one (a grid closing
// the form it is on): the later one hears nothing more, in that notification
// or after; one added meanwhile hears from the next notification on.
TEST_F(PublisherTest, AnObserverRemovedByAnEarlierOnesHandlerIsNotCalled) {
    struct Remover : DataSetObserver {
        std::function<void()> onState;
        void stateChanged(ClientDataSet&) override {
            if (onState) {
                onState();
            }
        }
    };
    Remover remover;
    // Held by pointer so that the handler can destroy it in the middle of a notification. It is
    // added after the remover and is therefore still waiting its turn when the remover runs.
    auto removed = std::make_unique<Recorder>();
    Recorder added;
    cds.addObserver(&remover);
    cds.addObserver(removed.get());
    remover.onState = [&] {
        cds.removeObserver(removed.get());
        removed.reset();
        cds.addObserver(&added);
        // Makes the handler run once; on the close below it would otherwise add the third observer
        // again. It has to be the last statement, since it destroys the function that is running.
        remover.onState = nullptr;
    };
    cds.open(); // under the address sanitizer a call into the destroyed one fails here
    // Open tells the state first and the data second. Added while the state was being told, this
    // observer misses "browse" and hears only "data".
    EXPECT_EQ(added.log, QStringList({"data"})) << "added during the state change";
    cds.close();
    EXPECT_EQ(added.log, QStringList({"data", "closed"}));
    cds.removeObserver(&added);
    cds.removeObserver(&remover);
}

// With the controls disabled the observers hear nothing but the requests a
// post depends on; enabling them again tells once what changed, and only
// the last of nested calls does.
TEST_F(PublisherTest, DisabledControlsAreToldOnceWhenEnabledAgain) {
    Recorder recorder;
    cds.addObserver(&recorder);
    cds.open();
    struct Case {
        const char* what;
        std::function<void()> change;
        QStringList heard;
    };
    // Changes are summed up by kind: three posts ask for "update" three times as they happen, but
    // give one "browse" and one "data" at the end. A move is told as "data" instead of "scroll".
    // The cases share one dataset and run in order, so in the last one the edit from the case
    // before is still pending, and that alone must not be told again.
    const QList<Case> cases = {
        {"rows appended and posted",
         [&] {
             for (int i = 0; i < 3; ++i) {
                 cds.append();
                 name->setAsString(QStringLiteral("NOVA"));
                 cds.post();
             }
         },
         {"update", "update", "update", "browse", "data"}},
        {"a move", [&] { cds.first(); }, {"data"}},
        {"an edit left pending", [&] { cds.edit(); }, {"edit", "data"}},
        {"nothing", [] {}, {}},
    };
    for (const Case& c : cases) {
        recorder.log.clear();
        cds.disableControls();
        // Disabled twice on purpose: the first enable below must leave the controls disabled, and
        // only the second one releases what was held back.
        cds.disableControls();
        c.change();
        cds.enableControls();
        EXPECT_TRUE(cds.controlsDisabled()) << c.what;
        cds.enableControls();
        EXPECT_FALSE(cds.controlsDisabled()) << c.what;
        EXPECT_EQ(recorder.log, c.heard) << c.what;
    }
    // Ends the edit that the third case left open. The six rows are the three fetched and the
    // three appended in the first case.
    cds.cancel();
    EXPECT_EQ(cds.recordCount(), 6);
    cds.removeObserver(&recorder);
}

// A refresh fetches the rows anew and here stays on ROCCO, although it is now the second row
// instead of the third. With a change in the log it must refuse, because the new rows would
// replace the changed ones and the change would be lost.
TEST_F(PublisherTest, RefreshFetchesAgainButNotOverPendingChanges) {
    cds.open();
    cds.last();
    server.packets[QStringLiteral("dspEditora")] =
        test::publishersPacket({{1, QStringLiteral("ATICA")}, {3, QStringLiteral("ROCCO")}});
    cds.refresh();
    EXPECT_EQ(server.calls.count(QStringLiteral("GetRecords dspEditora")), 2);
    EXPECT_EQ(cds.recordCount(), 2);
    EXPECT_EQ(name->asString(), QStringLiteral("ROCCO"));

    cds.deleteRecord();
    try {
        cds.refresh();
        FAIL() << "refreshed over a deletion";
    } catch (const Error& error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("cdsEditora: Must apply updates before refreshing data"));
    }
    // The refused refresh left the deletion in place: one row, not the two that the server would
    // have sent.
    EXPECT_EQ(cds.recordCount(), 1);
}

TEST_F(PublisherTest, TheFilterShowsMatchingRowsFromTheFirst) {
    server.packets[QStringLiteral("dspEditora")] =
        test::publishersPacket({{1, QStringLiteral("ATICA")},
                                {2, QStringLiteral("D'ALVA")},
                                {3, QStringLiteral("ROCCO")},
                                {4, QStringLiteral("ATICA")}});
    cds.open();
    // The cursor starts on key 4, which matches the filter as well. Landing on key 1 afterwards
    // shows that filtering goes to the first visible row and does not keep the current one.
    cds.last();
    cds.setFilter(QStringLiteral("EDITORA = 'ATICA'"));
    cds.setFiltered(true);
    EXPECT_EQ(cds.recordCount(), 2);
    EXPECT_EQ(key->asInteger(), 1) << "the first visible row";
    cds.next();
    EXPECT_EQ(key->asInteger(), 4);

    // A quote within the text is written twice, so 'D''ALVA' matches D'ALVA. With the filter
    // already on, a new text takes effect at once.
    cds.setFilter(QStringLiteral("EDITORA = 'D''ALVA'"));
    EXPECT_EQ(cds.recordCount(), 1);
    cds.setFilter(QStringLiteral("IDEDITORA = 3"));
    EXPECT_EQ(name->asString(), QStringLiteral("ROCCO"));

    // A row posted while filtered shows when it matches.
    cds.append();
    // Key 3 is what the filter asks for, so the posted row is visible beside ROCCO; the dataset
    // accepts the repeated key. Changing it to 5 hides the row on post but does not remove it:
    // without the filter there are five rows, four fetched and this one.
    key->setAsInteger(3);
    name->setAsString(QStringLiteral("ROCCO JOVEM"));
    cds.post();
    EXPECT_EQ(cds.recordCount(), 2);
    cds.edit();
    key->setAsInteger(5);
    cds.post();
    EXPECT_EQ(cds.recordCount(), 1);

    cds.setFiltered(false);
    EXPECT_EQ(cds.recordCount(), 5);
    EXPECT_EQ(key->asInteger(), 1);
}

// Switching the filter ends an edit just as moving does. The edit is posted, so the one change is
// in the log and the filtered row shows the new name.
TEST_F(PublisherTest, SwitchingTheFilterEndsAPendingEdit) {
    cds.open();
    cds.edit();
    name->setAsString(QStringLiteral("ATICA SA"));
    cds.setFilter(QStringLiteral("IDEDITORA = 1"));
    cds.setFiltered(true);
    EXPECT_EQ(cds.state(), DataSetState::Browse);
    EXPECT_EQ(name->asString(), QStringLiteral("ATICA SA"));
    EXPECT_EQ(cds.changeCount(), 1);

    cds.append(); // untouched: dropped by the switch
    cds.setFiltered(false);
    EXPECT_EQ(cds.recordCount(), 3);
}

TEST_F(PublisherTest, AFilterThatDoesNotParseIsRefusedAndStaysOff) {
    cds.open();
    struct Case {
        QString filter;
        QString message;
    };
    // The grammar is one comparison: a field name, "=", and a whole number or a quoted text. Each
    // case breaks one part of it, and the last two parse but do not fit the dataset: a text for a
    // numeric field, and a field it does not have.
    const QList<Case> cases = {
        {QStringLiteral("IDEDITORA = "),
         QStringLiteral("Invalid filter expression \"IDEDITORA = \": a value must follow '='")},
        {QStringLiteral("IDEDITORA"),
         QStringLiteral("Invalid filter expression \"IDEDITORA\": '=' must follow the field name")},
        {QStringLiteral("= 3"),
         QStringLiteral("Invalid filter expression \"= 3\": it must begin with a field name")},
        {QStringLiteral("EDITORA = ATICA"),
         QStringLiteral("Invalid filter expression \"EDITORA = ATICA\": the value must be a whole "
                        "number or a text in single quotes")},
        {QStringLiteral("EDITORA = 'ATICA"),
         QStringLiteral("Invalid filter expression \"EDITORA = 'ATICA\": the quoted value has no "
                        "closing quote")},
        {QStringLiteral("IDEDITORA = 1 OR 1 = 1"),
         QStringLiteral("Invalid filter expression \"IDEDITORA = 1 OR 1 = 1\": unexpected text "
                        "after the value")},
        {QStringLiteral("IDEDITORA = 'um'"),
         QStringLiteral(
             "Invalid filter expression \"IDEDITORA = 'um'\": IDEDITORA holds whole numbers")},
        {QStringLiteral("CIDADE = 'X'"), QStringLiteral("cdsEditora: Field 'CIDADE' not found")},
    };
    for (const Case& c : cases) {
        // Outside the try because setting the text must not throw while the filter is off; the
        // expression is judged when it is switched on. As a refused filter stays off with all
        // three rows showing, the next case starts from the same state.
        cds.setFilter(c.filter);
        try {
            cds.setFiltered(true);
            ADD_FAILURE() << "accepted " << c.filter.toStdString();
        } catch (const Error& error) {
            EXPECT_EQ(error.message(), c.message);
        }
        EXPECT_FALSE(cds.filtered()) << c.filter.toStdString();
        EXPECT_EQ(cds.recordCount(), 3) << c.filter.toStdString();
    }
}
