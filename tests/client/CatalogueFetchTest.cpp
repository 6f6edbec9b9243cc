// Copy cataloguing through YAZ against a real Zebra on 127.0.0.1, serving
// MARC 21 and UNIMARC records made here; a target that is down and one
// that never answers.
#include "client/CatalogueFetch.h"
#include "tests/support/ZebraServer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

using namespace folio;
using folio::client::CatalogueAnswer;
using folio::client::CatalogueQuery;
using folio::client::CatalogueRecord;
using folio::client::CatalogueTarget;
using folio::client::fetchRecords;
using folio::test::ZebraServer;

namespace {

using Fields = QList<QPair<QString, QString>>;

// Ensaio sobre a cegueira as a Brazilian library catalogues it.
const Fields Ensaio = {
    {QStringLiteral("001"), QStringLiteral("1")},
    {QStringLiteral("008"), QStringLiteral("950101s1995    bl            000 1 por d")},
    {QStringLiteral("020"), QStringLiteral("  $a9788535902778 (broch.)")},
    {QStringLiteral("090"), QStringLiteral("  $a869.3$bS243e")},
    {QStringLiteral("100"), QStringLiteral("1 $aSaramago, José,$d1922-2010")},
    {QStringLiteral("245"), QStringLiteral("10$aEnsaio sobre a cegueira /$cJosé Saramago.")},
    {QStringLiteral("250"), QStringLiteral("  $a1. ed.")},
    {QStringLiteral("260"), QStringLiteral("  $aSão Paulo :$bCompanhia das Letras,$c1995.")},
    {QStringLiteral("650"), QStringLiteral(" 4$aRomance português.")},
};

// What reading Ensaio must give: the texts in capitals, without the cataloguer's closing
// punctuation or the author's dates. "(broch.)" is dropped from the ISBN, "1995." becomes the
// number 1995, and the two parts of field 090 are joined by a blank. The full stop of "1. ED."
// stays, as it belongs to the abbreviation. The source is the name of the target.
const CatalogueRecord EnsaioRead = {QStringLiteral("ENSAIO SOBRE A CEGUEIRA"),
                                    QStringLiteral("SARAMAGO, JOSÉ"),
                                    QStringLiteral("COMPANHIA DAS LETRAS"),
                                    QStringLiteral("9788535902778"),
                                    1995,
                                    QStringLiteral("1. ED."),
                                    QStringLiteral("ROMANCE PORTUGUÊS"),
                                    QStringLiteral("869.3 S243E"),
                                    QStringLiteral("Biblioteca local")};

// Two editions of one title, the older catalogued with its ISBN-10.
const Fields Evangelho1 = {
    {QStringLiteral("001"), QStringLiteral("2")},
    {QStringLiteral("020"), QStringLiteral("  $a8571642583")},
    {QStringLiteral("100"), QStringLiteral("1 $aSaramago, José.")},
    {QStringLiteral("245"), QStringLiteral("13$aO evangelho segundo Jesus Cristo :$bromance /")},
    {QStringLiteral("260"), QStringLiteral("  $aSão Paulo :$bCompanhia das Letras,$cc1991.")},
};
// This edition has no ISBN and gives its publisher in field 264 where the other uses 260, so the
// search by title also checks that both fields are read. In these values the first two characters
// are the MARC indicators and "$" opens a subfield; 001 and 008 have neither.
const Fields Evangelho2 = {
    {QStringLiteral("001"), QStringLiteral("3")},
    {QStringLiteral("100"), QStringLiteral("1 $aSaramago, José.")},
    {QStringLiteral("245"), QStringLiteral("13$aO evangelho segundo Jesus Cristo.")},
    {QStringLiteral("250"), QStringLiteral("  $a2. ed.")},
    {QStringLiteral("264"), QStringLiteral(" 1$aLisboa :$bCaminho,$c2005.")},
};
// A record without a title.
const Fields Untitled = {
    {QStringLiteral("001"), QStringLiteral("4")},
    {QStringLiteral("020"), QStringLiteral("  $a9780804429573")},
    {QStringLiteral("100"), QStringLiteral("1 $aAnônimo.")},
};

// The name given here comes back as the source of each record and in the messages about failures,
// so tests with several targets give each its own. The defaults describe the fixture's Zebra asked
// over Z39.50.
CatalogueTarget targetAt(int port, const QString& name = QStringLiteral("Biblioteca local"),
                         const QString& syntax = QStringLiteral("MARC21"),
                         const QString& protocol = QStringLiteral("Z3950")) {
    return {name, QStringLiteral("127.0.0.1"), port, ZebraServer::database(), syntax, protocol};
}

// Each test gets a Zebra of its own holding four records: one known by its ISBN, two editions of
// one title, and one without a title.
class CatalogueFetchTest : public ::testing::Test {
protected:
    ZebraServer zebra{{ZebraServer::marc21(Ensaio), ZebraServer::marc21(Evangelho1),
                       ZebraServer::marc21(Evangelho2), ZebraServer::marc21(Untitled)}};

    // The three parts of a query are the ISBN, the title and the author; an empty one is left out
    // of the search. The time-out is in seconds.
    CatalogueAnswer fetch(const CatalogueQuery& query, int timeout = 10) {
        return fetchRecords({targetAt(zebra.port())}, query, timeout);
    }
};

} // namespace

TEST_F(CatalogueFetchTest, AKnownIsbnGivesItsRecordReadExactly) {
    // The ISBN as typed or scanned, and its ISBN-10 form.
    for (const QString& isbn : {QStringLiteral("9788535902778"), QStringLiteral("85-359-0277-5")}) {
        // Both forms name one book. Without its check digit, 85-359-0277-5 becomes 978853590277,
        // whose new check digit is 8, so both searches must reach the record that holds
        // 9788535902778.
        SCOPED_TRACE(isbn.toStdString());
        const CatalogueAnswer answer = fetch({isbn, {}, {}});
        EXPECT_TRUE(answer.failures.isEmpty())
            << answer.failures.join(QLatin1Char('\n')).toStdString();
        ASSERT_EQ(answer.records.size(), 1);
        EXPECT_EQ(answer.records[0], EnsaioRead);
    }
    // A catalogue that kept the ISBN-10 is asked for it too.
    const CatalogueAnswer older = fetch({QStringLiteral("978-85-7164-258-4"), {}, {}});
    ASSERT_EQ(older.records.size(), 1);
    // The title and subtitle are joined by a colon without the blank before it, and the slash that
    // ends the field is dropped.
    EXPECT_EQ(older.records[0].title, QStringLiteral("O EVANGELHO SEGUNDO JESUS CRISTO: ROMANCE"));
    // The record holds 8571642583, yet the 13-digit form is returned: the old check digit 3 goes,
    // 978 is put in front, and the digits weighted 1 and 3 in turn add up to 146, which gives the
    // check digit 4.
    EXPECT_EQ(older.records[0].isbn, QStringLiteral("9788571642584"));
    EXPECT_EQ(older.records[0].year, 1991);
}

// Zebra answers SRU on the port of Z39.50: the same searches over HTTP give
// the same records; a server down is named as for Z39.50.
TEST_F(CatalogueFetchTest, AnSruTargetGivesTheSameRecords) {
    // The same server and port as the other tests; only the protocol differs, so a difference in
    // the result comes from the way of asking and reading.
    const CatalogueTarget sru = targetAt(zebra.port(), QStringLiteral("SRU local"),
                                         QStringLiteral("MARC21"), QStringLiteral("SRU"));
    CatalogueAnswer answer = fetchRecords({sru}, {QStringLiteral("9788535902778"), {}, {}}, 10);
    EXPECT_TRUE(answer.failures.isEmpty()) << answer.failures.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(answer.records.size(), 1) << answer.untitled;
    // Every field but the accented ones: the test's Zebra hands MARCXML out
    // over SRU with its UTF-8 encoded twice ("JOSÃ©", seen with curl), a
    // fault of its MARC-to-XML step; the desk reads an SRU answer in UTF-8
    // with its accents (CatalogueFetchSru below).
    const CatalogueRecord& read = answer.records[0];
    EXPECT_EQ(QStringList({read.title, read.publisher, read.isbn, QString::number(read.year),
                           read.edition, read.callNumber, read.source}),
              QStringList({EnsaioRead.title, EnsaioRead.publisher, EnsaioRead.isbn,
                           QString::number(EnsaioRead.year), EnsaioRead.edition,
                           EnsaioRead.callNumber, QStringLiteral("SRU local")}));
    // The comparison stops just before the accented letter.
    EXPECT_TRUE(read.author.startsWith(QStringLiteral("SARAMAGO, JOS")))
        << read.author.toStdString();
    // Title and author are combined, and both editions match.
    answer = fetchRecords(
        {sru}, {{}, QStringLiteral("evangelho segundo"), QStringLiteral("saramago")}, 10);
    EXPECT_EQ(answer.records.size(), 2);
    // A valid ISBN that no record holds. Finding nothing is an ordinary answer and must not be
    // listed as a failure.
    answer = fetchRecords({sru}, {QStringLiteral("9791090636071"), {}, {}}, 10);
    EXPECT_TRUE(answer.records.isEmpty());
    EXPECT_TRUE(answer.failures.isEmpty()) << answer.failures.join(QLatin1Char('\n')).toStdString();

    // A copy of the working target with only the port changed, so the failure can only come from
    // nobody listening there.
    CatalogueTarget down = sru;
    down.port = test::closedPort();
    answer = fetchRecords({down}, {QStringLiteral("9788535902778"), {}, {}}, 10);
    EXPECT_TRUE(answer.records.isEmpty());
    ASSERT_EQ(answer.failures.size(), 1);
    EXPECT_TRUE(answer.failures[0].contains(QStringLiteral("SRU local")))
        << answer.failures[0].toStdString();
}

// An SRU server that answers as SRU servers of libraries do, MARCXML in
// UTF-8 (Python's HTTP server, one canned answer for every search): the
// accented fields are read exactly, as over Z39.50.
TEST(CatalogueFetchSru, AnSruAnswerInUtf8IsReadWithItsAccents) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile answer(dir.filePath(QStringLiteral("answer.xml")));
    ASSERT_TRUE(answer.open(QIODevice::WriteOnly));
    // Wraps the fixture's record in the envelope of an SRU response. The whole text is converted
    // to UTF-8 at once, so the accents inside the record agree with the encoding declared in the
    // first line.
    answer.write((QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<zs:searchRetrieveResponse "
                                 "xmlns:zs=\"http://www.loc.gov/zing/srw/\">"
                                 "<zs:version>1.1</zs:version>"
                                 "<zs:numberOfRecords>1</zs:numberOfRecords><zs:records>"
                                 "<zs:record><zs:recordSchema>marcxml</zs:recordSchema>"
                                 "<zs:recordPacking>xml</zs:recordPacking><zs:recordData>") +
                  ZebraServer::marc21(Ensaio) +
                  QStringLiteral("</zs:recordData><zs:recordPosition>1</zs:recordPosition>"
                                 "</zs:record></zs:records></zs:searchRetrieveResponse>\n"))
                     .toUtf8());
    answer.close();
    // A port on which nothing listens is free for the Python server to take.
    const int port = test::closedPort();
    QProcess server;
    // The script reads the file named by its first argument and listens on the port given by the
    // second. It sends the same body for any GET, whatever the query, so this test is about
    // reading an answer and not about searching. Its log is silenced.
    server.start(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import http.server, sys\n"
                        "body = open(sys.argv[1], 'rb').read()\n"
                        "class Answer(http.server.BaseHTTPRequestHandler):\n"
                        "    def do_GET(self):\n"
                        "        self.send_response(200)\n"
                        "        self.send_header('Content-Type', 'text/xml; charset=utf-8')\n"
                        "        self.send_header('Content-Length', str(len(body)))\n"
                        "        self.end_headers()\n"
                        "        self.wfile.write(body)\n"
                        "    def log_message(self, *args):\n"
                        "        pass\n"
                        "http.server.HTTPServer(('127.0.0.1', int(sys.argv[2])), "
                        "Answer).serve_forever()\n"),
         answer.fileName(), QString::number(port)});
    // This only tells that the process runs. Python still has to load and open its port, hence the
    // loop that follows.
    ASSERT_TRUE(server.waitForStarted());
    bool listening = false;
    // Tries to connect until the server accepts. Each of the 100 tries waits at most 100 ms and
    // then pauses 50 ms, so the loop gives up after about 15 seconds at the latest.
    for (int tries = 0; tries < 100 && !listening; ++tries) {
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
        listening = probe.waitForConnected(100);
        if (!listening) {
            QThread::msleep(50);
        }
    }
    ASSERT_TRUE(listening) << "the SRU stand-in does not listen";

    const CatalogueTarget sru = targetAt(port, QStringLiteral("SRU da rede"),
                                         QStringLiteral("MARC21"), QStringLiteral("SRU"));
    const CatalogueAnswer found =
        fetchRecords({sru}, {QStringLiteral("9788535902778"), {}, {}}, 10);
    // The script serves forever, so it is ended here, before the checks: a failed ASSERT leaves
    // the test at once.
    server.kill();
    server.waitForFinished();
    EXPECT_TRUE(found.failures.isEmpty()) << found.failures.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(found.records.size(), 1);
    // Apart from the name of the target, the record must equal the one read over Z39.50, accents
    // included.
    CatalogueRecord expected = EnsaioRead;
    expected.source = QStringLiteral("SRU da rede");
    EXPECT_EQ(found.records[0], expected);
}

// A search by words may match several records, and all of them are returned for the librarian to
// choose from. The rest of the test checks that typed punctuation cannot change the meaning of the
// query.
TEST_F(CatalogueFetchTest, ATitleAndAuthorGiveEveryRecordToChooseFrom) {
    const CatalogueAnswer answer =
        fetch({{}, QStringLiteral("evangelho segundo"), QStringLiteral("saramago")});
    ASSERT_EQ(answer.records.size(), 2);
    QStringList publishers;
    for (const CatalogueRecord& record : answer.records) {
        publishers << record.publisher;
    }
    // Sorted because the test does not depend on the order in which the server returns the
    // editions.
    publishers.sort();
    EXPECT_EQ(publishers,
              (QStringList{QStringLiteral("CAMINHO"), QStringLiteral("COMPANHIA DAS LETRAS")}));
    // A quote or backslash typed stays inside the term.
    EXPECT_EQ(client::pqfOf({{}, QStringLiteral("a \"b\\"), {}}),
              QStringLiteral("@attr 1=4 \"a \\\"b\\\\\""));
    // If the typed quote ended the term, "@or" would act as an operator and bring in other titles.
    // Kept inside the term, the text asks for a single title with all these words, and no record
    // has one.
    EXPECT_TRUE(
        fetch({{}, QStringLiteral("evangelho\" @or @attr 1=4 \"ensaio"), {}}).records.isEmpty());
}

// Two ways to get no records are told apart: nothing was found, or something was found that cannot
// be used.
TEST_F(CatalogueFetchTest, AnUnknownIsbnOrARecordWithoutTitleGivesNothing) {
    CatalogueAnswer answer = fetch({QStringLiteral("9791090636071"), {}, {}});
    EXPECT_TRUE(answer.records.isEmpty());
    EXPECT_TRUE(answer.failures.isEmpty());
    EXPECT_EQ(answer.untitled, 0);
    // This ISBN belongs to the record that has an author but no field 245. The record is found,
    // left out of the answer and counted in untitled.
    answer = fetch({QStringLiteral("9780804429573"), {}, {}});
    EXPECT_TRUE(answer.records.isEmpty());
    EXPECT_EQ(answer.untitled, 1);
}

// One call asks three targets: one that refuses the connection, one that never replies and one
// that works. The failures of the first two must not cost the record of the third.
TEST_F(CatalogueFetchTest, ATargetDownOrSilentIsNamedAndTheOthersStillAnswer) {
    const int down = test::closedPort();
    test::SilentServer silent;
    QElapsedTimer clock;
    clock.start();
    // The 2 seconds given here are the time-out named in the message about the silent target.
    const CatalogueAnswer answer =
        fetchRecords({targetAt(down, QStringLiteral("Fora do ar")),
                      targetAt(silent.port(), QStringLiteral("Mudo")), targetAt(zebra.port())},
                     {QStringLiteral("9788535902778"), {}, {}}, 2);
    // The failures follow the order in which the targets were given, so the messages below can be
    // checked by position.
    ASSERT_EQ(answer.failures.size(), 2) << answer.failures.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(answer.failures[0].startsWith(
        QStringLiteral("Não foi possível conectar ao servidor de catálogo Fora do ar "
                       "(127.0.0.1:%1)")
            .arg(down)))
        << answer.failures[0].toStdString();
    // A target that is connected but silent gets another message than one that cannot be reached,
    // with its name, its address and the time-out.
    EXPECT_EQ(answer.failures[1],
              QStringLiteral("O servidor de catálogo Mudo (127.0.0.1:%1) não respondeu em 2 "
                             "segundos")
                  .arg(silent.port()));
    ASSERT_EQ(answer.records.size(), 1);
    EXPECT_EQ(answer.records[0], EnsaioRead);
    // The clock covers all three targets. The limit leaves 6 seconds over the time-out of 2,
    // enough for a slow machine but not for a wait that ignores the time-out.
    EXPECT_LT(clock.elapsed(), 8000) << "the silent target was waited for past its time-out";
}

TEST_F(CatalogueFetchTest, ACancelledFetchAsksNoMore) {
    // The flag is set before the call, so the fetch meets it at the outset. It is passed by
    // pointer and must live until fetchRecords returns.
    std::atomic<bool> cancelled{true};
    const CatalogueAnswer answer = fetchRecords(
        {targetAt(zebra.port())}, {QStringLiteral("9788535902778"), {}, {}}, 10, &cancelled);
    // The ISBN is one that this Zebra holds, so the empty list comes from the cancellation, which
    // the answer reports by its own flag.
    EXPECT_TRUE(answer.cancelled);
    EXPECT_TRUE(answer.records.isEmpty());
}

// Uses a Zebra of its own, loaded with UNIMARC, in place of the fixture's MARC 21 records. Tags
// mean other things here: the title is in 200, the publisher in subfield c of 210 and the ISBN in
// 010.
TEST(CatalogueFetchUnimarc, AUnimarcTargetIsReadByItsOwnTags) {
    const Fields bras = {
        {QStringLiteral("001"), QStringLiteral("9")},
        {QStringLiteral("010"), QStringLiteral("  $a85-7232-123-4$bbroch.")},
        {QStringLiteral("200"),
         QStringLiteral("1 $aMemórias póstumas de Brás Cubas$fMachado de Assis")},
        {QStringLiteral("205"), QStringLiteral("  $a3. ed.")},
        {QStringLiteral("210"), QStringLiteral("  $aRio de Janeiro$cGarnier$d1881")},
        {QStringLiteral("606"), QStringLiteral("  $aRomance brasileiro")},
        {QStringLiteral("606"), QStringLiteral("  $aRealismo")},
        {QStringLiteral("676"), QStringLiteral("  $a869.93")},
        {QStringLiteral("700"), QStringLiteral(" 1$aAssis$bMachado de")},
    };
    ZebraServer zebra({ZebraServer::unimarc(bras)}, ZebraServer::Syntax::Unimarc);
    // The syntax passed to targetAt has to match the records served, because it decides by which
    // tags they are read.
    const CatalogueAnswer answer =
        fetchRecords({targetAt(zebra.port(), QStringLiteral("BN"), QStringLiteral("UNIMARC"))},
                     {{}, QStringLiteral("memórias póstumas"), QStringLiteral("assis")}, 10);
    EXPECT_TRUE(answer.failures.isEmpty()) << answer.failures.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(answer.records.size(), 1) << answer.untitled;
    // The author comes from field 700, surname first, and not from the form in 200. The two 606
    // fields are joined by "; ". The ISBN's digits weighted 10 down to 1 add up to 243, which 11
    // does not divide; a check digit of 3 would give 242. The record is kept and only its ISBN is
    // left empty.
    const CatalogueRecord expected = {QStringLiteral("MEMÓRIAS PÓSTUMAS DE BRÁS CUBAS"),
                                      QStringLiteral("ASSIS, MACHADO DE"),
                                      QStringLiteral("GARNIER"),
                                      QString(), // 85-7232-123-4 has a wrong check digit
                                      1881,
                                      QStringLiteral("3. ED."),
                                      QStringLiteral("ROMANCE BRASILEIRO; REALISMO"),
                                      QStringLiteral("869.93"),
                                      QStringLiteral("BN")};
    EXPECT_EQ(answer.records[0], expected);
}

// The second value is seen within the same process, so the setting is read at each call and not
// kept from the first. The checks are EXPECTs, so a failure still reaches the lines that restore
// the environment.
TEST(CatalogueFetchSetting, TheTimeOutIsASettingOfTenSecondsByDefault) {
    const QByteArray saved = qgetenv("FOLIO_CATALOGO_TIMEOUT");
    qunsetenv("FOLIO_CATALOGO_TIMEOUT");
    EXPECT_EQ(client::catalogueTimeout(), 10);
    qputenv("FOLIO_CATALOGO_TIMEOUT", "3");
    EXPECT_EQ(client::catalogueTimeout(), 3);
    // A null value means the variable was not set before, so it is removed again instead of being
    // left behind as an empty one for later tests.
    if (saved.isNull()) {
        qunsetenv("FOLIO_CATALOGO_TIMEOUT");
    } else {
        qputenv("FOLIO_CATALOGO_TIMEOUT", saved);
    }
}
