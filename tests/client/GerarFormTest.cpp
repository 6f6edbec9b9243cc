// "Gerar" on the book form as the grid sees it: all the new copies at once.
#include "client/untCadLivro.h"
#include "client/untDMPrincipal.h"
#include "tests/client/FormFixture.h"

using namespace folio;
using namespace folio::client;
using namespace folio::test;

namespace {

class GerarFormTest : public FormFixture {};

} // namespace

// The grid and the navigator are told once for all the copies generated,
// not once per copy: one insertion of rows, no reset, and the navigator
// ends where the dataset ends.
TEST_F(GerarFormTest, TheGridIsToldOnceForAllTheCopiesGenerated) {
    auto livro = showForm<TfrmCadLivro>();
    livro->pclPrincipal->setCurrentWidget(livro->tbsCadastro);
    click(livro->spbIncluir);
    type(livro->DBEdit1, QStringLiteral("iracema"));
    livro->DBEdit3->selectAll();
    type(livro->DBEdit3, QStringLiteral("5"));

    ui::DataSetModel* model = livro->DBGrid2->dataModel();
    QList<int> inserted;
    int resets = 0;
    int stateChanges = 0;
    QObject::connect(
        model, &QAbstractItemModel::rowsInserted,
        [&](const QModelIndex&, int first, int last) { inserted << last - first + 1; });
    QObject::connect(model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(livro->dsrItem, &ui::DataSource::stateChanged, [&] { ++stateChanges; });
    click(livro->spbGerar);
    EXPECT_EQ(inserted, QList<int>({5}));
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(stateChanges, 1);
    EXPECT_EQ(rowCount(livro->DBGrid2), 5);
    EXPECT_EQ(cell(livro->DBGrid2, 4, 0), QStringLiteral("5"));
    EXPECT_EQ(livro->DBGrid2->currentIndex().row(), 4);
    EXPECT_FALSE(dmPrincipal.cdsLivroItem.controlsDisabled());
    EXPECT_TRUE(takeBoxes().isEmpty());
}
