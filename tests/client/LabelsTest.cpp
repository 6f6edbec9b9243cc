// Copy labels on paper: the PDF of a book's copies rendered to images and
// every barcode read back by a real decoder, once and in order; the label
// boxes measured in the PDF against the sheet formats; the copies of a key
// range or entry date from the server; the refusals of bad input.
#include "client/CopyLabels.h"
#include "client/LabelSource.h"
#include "platform/variant/Error.h"
#include "tests/client/DeskFixture.h"
#include "tests/client/PrintedPdf.h"

#include <QPdfWriter>

using namespace folio;
using namespace folio::client;
using namespace folio::test;

namespace {

// Tests copy labels in two halves, printing and fetching. For printing, copies() makes up the
// labels, CopyLabels checks and lays them out, and writePdf() puts them in a file that is rendered
// to images, cut into the format's boxes, and then decoded or measured. For fetching,
// LabelSourceTest fills a database and compares the labels, or the error text, that
// labelSource::fetch() gives for a key range and an optional date. The parsing of a typed range is
// tested on its own, with no database or PDF.
QString writePdf(const CopyLabels& labels, const QTemporaryDir& scratch, bool outlines) {
    const QString path = scratch.filePath(QStringLiteral("labels.pdf"));
    QPdfWriter writer(path);
    // The writer goes to prepare() before paint(): in Qt a page layout set after painting has
    // begun doesn't change the page already open.
    labels.prepare(writer);
    labels.paint(writer, outlines);
    // The writer is destroyed on return, so callers read the file only after it has been closed.
    return path;
}

// Keys run on without gaps from first, so 123 and 3 give 123, 124 and 125. A count of 0 gives an
// empty list, which the refusal test needs.
QList<CopyLabel> copies(int first, int count, const QString& title) {
    QList<CopyLabel> labels;
    for (int key = first; key < first + count; ++key) {
        labels.append(
            {key, title, QStringLiteral("ASSIS, MACHADO DE"), QStringLiteral("869.3 A848m")});
    }
    return labels;
}

// The keys the decoder reads off each label's box, page after page, in the
// order the labels sit on the sheet.
QStringList readLabels(const QString& pdf, const LabelFormat& format, int first, int count,
                       const QTemporaryDir& scratch) {
    const QList<QImage> pages = renderPages(pdf, scratch);
    QStringList read;
    int position = first;
    int page = 0;
    for (int i = 0; i < count; ++i) {
        // With 30 labels a sheet, first 5 and count 28, positions 5 to 30 are read on page 0 and
        // positions 1 and 2 on page 1.
        if (position > format.perPage()) {
            position = 1;
            ++page;
        }
        // Only the label's own box is decoded, so a barcode printed in the wrong place isn't found
        // here. value() gives a null image when the PDF has too few pages, where an index would be
        // out of range.
        const QStringList found =
            readBarcodes(pages.value(page), scratch, pixels(format.box(position)));
        // Each label adds exactly one entry: empty when nothing was read, and joined with a bar
        // when its box holds several codes. The list therefore stays in step with the expected one
        // and shows which label is wrong.
        read.append(found.join(QLatin1Char('|')));
        ++position;
    }
    return read;
}

TEST(CopyLabels, EveryKeyReadsBackOnceInOrderOnEachFormat) {
    for (const LabelFormat& format : LabelFormat::all()) {
        SCOPED_TRACE(format.name.toStdString());
        QTemporaryDir scratch;
        // A partly used sheet: the first label goes to the fifth position.
        const int first = format.perPage() >= 5 ? 5 : 1;
        // Fills the sheet from first and puts two labels on the next one: 30 - 5 + 3 = 28, of
        // which 26 fit on the first page. A format with one label a page gets three pages instead.
        const int count = format.perPage() == 1 ? 3 : format.perPage() - first + 3;
        const CopyLabels labels(format, first,
                                copies(123, count,
                                       QStringLiteral("MEMÓRIAS PÓSTUMAS DE BRÁS "
                                                      "CUBAS, EDIÇÃO COMENTADA")),
                                QStringLiteral("Biblioteca Municipal"));
        const QString pdf = writePdf(labels, scratch, false);
        keepPdf(pdf, QStringLiteral("labels-") + format.name);
        QStringList expected;
        for (int key = 123; key < 123 + count; ++key) {
            expected.append(QStringLiteral("CODE-128:E%1").arg(key, 6, 10, QLatin1Char('0')));
        }
        EXPECT_EQ(readLabels(pdf, format, first, count, scratch), expected);
        // The author and the call number on every label, with the bars
        // still read above.
        const QString text = QString::fromUtf8(runTool(
            QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")}));
        EXPECT_EQ(text.count(QStringLiteral("869.3 A848m")), count) << text.toStdString();
        EXPECT_EQ(text.count(QStringLiteral("ASSIS")), count) << text.toStdString();
        // Nothing more on the pages than the labels: every code once.
        QStringList all;
        // readLabels() looked only inside the expected boxes; decoding whole pages also finds a
        // code printed outside them.
        for (const QImage& page : renderPages(pdf, scratch)) {
            all += readBarcodes(page, scratch);
        }
        EXPECT_EQ(all.size(), count);
        const PdfInfo info = pdfInfo(pdf);
        EXPECT_EQ(info.pages, labels.pages());
        EXPECT_EQ(info.pages, format.perPage() == 1 ? 3 : 2) << "no page more than the labels need";
    }
}

TEST(CopyLabels, TheBoxesInThePdfAreTheFormatsWithinATenthOfAMillimetreOrThree) {
    for (const LabelFormat& format : LabelFormat::all()) {
        SCOPED_TRACE(format.name.toStdString());
        QTemporaryDir scratch;
        // Exactly one full sheet, printed with outlines so that each box has a dark border to
        // measure.
        const int count = format.perPage();
        const CopyLabels labels(format, 1, copies(1, count, QStringLiteral("IRACEMA")),
                                QStringLiteral("Biblioteca"));
        const QString pdf = writePdf(labels, scratch, true);
        const PdfInfo info = pdfInfo(pdf);
        ASSERT_EQ(info.pages, 1);
        // The page itself, in points.
        EXPECT_NEAR(info.pagePoints.width() * 25.4 / 72, format.page.width(), 0.3);
        EXPECT_NEAR(info.pagePoints.height() * 25.4 / 72, format.page.height(), 0.3);
        const QImage page = renderPages(pdf, scratch).value(0);
        // The first label shows the margins, and the other two show the spacing at a distance,
        // where a small error in the step from label to label has added up.
        for (int position : {1, format.columns, count}) {
            const QRectF box = format.box(position);
            const QRectF measured = darkBoxMillimetres(page, pixels(box));
            SCOPED_TRACE(position);
            EXPECT_NEAR(measured.width(), format.label.width(), 0.3);
            EXPECT_NEAR(measured.height(), format.label.height(), 0.3);
            EXPECT_NEAR(measured.left(), box.left(), 0.3);
            EXPECT_NEAR(measured.top(), box.top(), 0.3);
        }
    }
}

// The bad values lie just past the limits: 0 and 5001 labels, positions 0 and 31 of 30. The
// constructor itself refuses them, so no PDF is needed. In the last check position 30 leaves room
// for one label on the first sheet, and the other 4999 need 4999 / 30, rounded up to 167 sheets.
TEST(CopyLabels, RefusesNoLabelTooManyAndAPositionOffTheSheet) {
    const LabelFormat sheet = *LabelFormat::named(QStringLiteral("a4-3x10"));
    const struct {
        int first;
        int count;
        const char* message;
    } cases[] = {
        {1, 0, "Nenhum exemplar para as etiquetas !"},
        {1, 5001, "São 5001 etiquetas; imprima no máximo 5000 de uma vez !"},
        {0, 1,
         "A posição inicial 0 não existe na folha A4 3 × 10 (66,7 × 25,4 mm): escolha de 1 "
         "a 30 !"},
        {31, 1,
         "A posição inicial 31 não existe na folha A4 3 × 10 (66,7 × 25,4 mm): escolha de "
         "1 a 30 !"},
    };
    for (const auto& c : cases) {
        try {
            CopyLabels labels(sheet, c.first, copies(1, c.count, QStringLiteral("X")),
                              QStringLiteral("B"));
            ADD_FAILURE() << "accepted " << c.message;
        } catch (const Error& error) {
            EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
        }
    }
    // 5,000 labels are taken, on as many sheets as they need.
    EXPECT_EQ(
        CopyLabels(sheet, 30, copies(1, 5000, QStringLiteral("X")), QStringLiteral("B")).pages(),
        1 + 167);
}

TEST(LabelRange, ReadsNToMOrOneKey) {
    // A single key gives a range with equal ends, and blanks and leading zeros are accepted. A
    // reversed range, a key of 0, a missing end, other characters and a number too large for an
    // int give no range.
    const struct {
        const char* text;
        std::optional<std::pair<int, int>> range;
    } cases[] = {
        {"120-180", std::pair{120, 180}},
        {" 7 - 9 ", std::pair{7, 9}},
        {"000123", std::pair{123, 123}},
        {"180-120", std::nullopt},
        {"0-5", std::nullopt},
        {"", std::nullopt},
        {"12-", std::nullopt},
        {"a-b", std::nullopt},
        {"1;DROP", std::nullopt},
        {"99999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto read = labelSource::readRange(QString::fromLatin1(c.text));
        // ASSERT, because the lines below read c.range whenever read has a value; here both are
        // known to agree.
        ASSERT_EQ(read.has_value(), c.range.has_value());
        if (read) {
            EXPECT_EQ(read->first, c.range->first);
            EXPECT_EQ(read->last, c.range->second);
        }
    }
}

class LabelSourceTest : public DeskFixture {
protected:
    void SetUp() override {
        database.exec(QStringLiteral("INSERT INTO EDITORA VALUES (1, 'ATICA')"));
        addBook(7, QStringLiteral("DOM CASMURRO"), {57, 58, 59});
        addBook(8, QStringLiteral("IRACEMA"), {61, 62});
        // Copies 59, 61 and 62 get the day the tests ask for. Copy 58 keeps what addBook() gave
        // it, which must not be that day or later.
        database.exec(QStringLiteral("UPDATE LIVRO_ITEM SET DATA_ENTRADA = DATE '2026-12-01' "
                                     "WHERE IDLIVRO_ITEM >= 59"));
        database.exec(QStringLiteral("UPDATE LIVRO_ITEM SET DATA_ENTRADA = NULL "
                                     "WHERE IDLIVRO_ITEM = 57"));
        // Only book 7 gets an author and a call number; the labels of book 8 are expected with
        // both left empty.
        database.exec(QStringLiteral("UPDATE LIVRO SET AUTOR = 'ASSIS, MACHADO DE', "
                                     "CLASSIFICACAO = '869.3 A848d' WHERE IDLIVRO = 7"));
    }
    QList<CopyLabel> fetch(int first, int last, const QDate& since = {}) {
        // The default since is a null QDate, which sets no limit by date: copy 57, with no entry
        // date, is still found by its key.
        return labelSource::fetch(dmEmprestimo, schema::LabelRequest{first, last, since});
    }
    QString refusal(int first, int last, const QDate& since = {}) {
        try {
            fetch(first, last, since);
        } catch (const Error& error) {
            return error.message();
        }
        // An accepted request gives an empty text, which matches no expected message and so fails
        // the comparison.
        return {};
    }
};

TEST_F(LabelSourceTest, CopiesOfAKeyRangeOrAddedSinceADayInKeyOrderWithTheirTitles) {
    const QString assis = QStringLiteral("ASSIS, MACHADO DE");
    const QString dom = QStringLiteral("869.3 A848d");
    // Key 60 doesn't exist; a gap inside a range is passed over without an error as long as some
    // copy is found.
    EXPECT_EQ(fetch(58, 61), QList<CopyLabel>({{58, QStringLiteral("DOM CASMURRO"), assis, dom},
                                               {59, QStringLiteral("DOM CASMURRO"), assis, dom},
                                               {61, QStringLiteral("IRACEMA")}}));
    // The range covers every positive int, so the date alone decides. Copy 57 has no entry date
    // and is left out.
    EXPECT_EQ(fetch(1, 2147483647, QDate(2026, 12, 1)),
              QList<CopyLabel>({{59, QStringLiteral("DOM CASMURRO"), assis, dom},
                                {61, QStringLiteral("IRACEMA")},
                                {62, QStringLiteral("IRACEMA")}}));
    EXPECT_EQ(fetch(57, 57), QList<CopyLabel>({{57, QStringLiteral("DOM CASMURRO"), assis, dom}}))
        << "a copy without an entry date is labelled by its key";
}

TEST_F(LabelSourceTest, NoCopyOrTooManySaySoNamingWhatWasAsked) {
    // The wording follows the request: one key, a range of keys, or a date, which is named in
    // place of the range when given.
    EXPECT_EQ(refusal(60, 60), QStringLiteral("O exemplar 000060 não existe !"));
    EXPECT_EQ(refusal(100, 200), QStringLiteral("Nenhum exemplar com código de 000100 a 000200 !"));
    EXPECT_EQ(refusal(1, 2147483647, QDate(2027, 1, 1)),
              QStringLiteral("Nenhum exemplar adicionado desde %1 !")
                  .arg(QLocale().toString(QDate(2027, 1, 1), QLocale::ShortFormat)));
    // Adds keys 1000 to 6000, which is 5001 copies. Asking for all of them is one too many, while
    // 1001 to 6000 is exactly the 5000 allowed.
    database.exec(
        QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1000; BEGIN WHILE (I < 6001) DO BEGIN "
                       "INSERT INTO LIVRO_ITEM VALUES (:I, 8, :I, 'D', NULL); I = I + 1; END END"));
    EXPECT_EQ(refusal(1000, 6000),
              QStringLiteral("São mais de 5000 exemplares; imprima no máximo 5000 etiquetas "
                             "de uma vez !"));
    EXPECT_EQ(fetch(1001, 6000).size(), 5000);
}

TEST_F(LabelSourceTest, TheServerRefusesARequestThatIsNoLabelRequest) {
    // In turn: a text in place of an array, an array of two, a key given as text, and a date given
    // as text.
    for (const Variant& bad :
         {Variant(QStringLiteral("1-5")), Variant(VariantList{Variant(1), Variant(5)}),
          Variant(VariantList{Variant(QStringLiteral("1")), Variant(5), Variant()}),
          Variant(VariantList{Variant(1), Variant(5), Variant(QStringLiteral("2026-12-01"))})}) {
        SCOPED_TRACE(bad.debugString().toStdString());
        // Goes to the dataset directly, since fetch() takes a typed LabelRequest and couldn't
        // carry these values.
        EXPECT_THROW(dmEmprestimo.cdsEtiquetas.dataRequest(bad), Error);
    }
}

} // namespace
