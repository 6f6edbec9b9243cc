/*
 * Shows a loan history one page at a time from the module's shared cdsHistorico. The constructor
 * lays out the grid, ties it to that dataset and loads page 0; the two page buttons call mostrar
 * with the page before or after page_. mostrar fetches the page, then sets the page text and
 * buttons from the total that AbrirHistorico answers. The destructor closes the dataset, so module
 * must outlive the form.
 */
#include "client/HistoricoEmprestimos.h"

#include "client/FormLayout.h"
#include "platform/ui/ErrorBox.h"

namespace folio::client {

TfrmHistorico::TfrmHistorico(TDMEmprestimo& module, schema::HistoricoDe de, qint32 key,
                             const QString& title, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      module_(module), de_(de), key_(key) {
    setWindowTitle(QStringLiteral("Histórico de Empréstimos - %1").arg(title));
    setFont(layout::deskFont());
    setFixedSize(720, 420);
    layout::centreOnMainWindow(*this);
    dsrHistorico = new ui::DataSource(this);
    grdHistorico = new ui::DBGrid(this);
    grdHistorico->setGeometry(12, 12, 696, 356);
    grdHistorico->setOptions(ui::DefaultGridOptions & ~ui::GridOptions(ui::GridOption::Editing));
    // A copy's history needs the reader's name and a reader's needs the book's title, so only the
    // first column differs.
    const bool copy = de == schema::HistoricoDe::Exemplar;
    grdHistorico->setColumns(
        {copy ? ui::GridColumn{QStringLiteral("PESSOA"), QStringLiteral("Pessoa"), 170}
              : ui::GridColumn{QStringLiteral("LIVRO"), QStringLiteral("Livro"), 170},
         {QStringLiteral("IDLIVRO_ITEM"), QStringLiteral("Exemplar"), 60},
         {QStringLiteral("IDEMPRESTIMO"), QStringLiteral("Empréstimo"), 70},
         {QStringLiteral("DATA_EMPRESTIMO"), QStringLiteral("Emprestado em"), 90},
         {QStringLiteral("DATA_PREVISTA"), QStringLiteral("Previsto para"), 90},
         {QStringLiteral("DATA_DEVOLUCAO"), QStringLiteral("Devolvido em"), 90},
         {QStringLiteral("DIAS_ATRASO"), QStringLiteral("Dias de atraso"), 80},
         {QStringLiteral("EXTRAVIADO"), QStringLiteral("Extraviado"), 60}});
    grdHistorico->setDataSource(dsrHistorico);
    lblPagina = layout::label(this, QString(), 12, 384);
    lblPagina->setFixedWidth(330);
    btnRecentes = layout::button(this, QStringLiteral("<< Mais recentes"));
    btnRecentes->setGeometry(350, 380, 110, 25);
    btnAnteriores = layout::button(this, QStringLiteral("Anteriores >>"));
    btnAnteriores->setGeometry(466, 380, 110, 25);
    btnFechar = layout::button(this, QStringLiteral("Fechar"));
    btnFechar->setGeometry(618, 380, 90, 25);
    ui::onClick(btnRecentes, [this] { mostrar(page_ - 1); });
    ui::onClick(btnAnteriores, [this] { mostrar(page_ + 1); });
    ui::onClick(btnFechar, [this] { accept(); });
    dsrHistorico->setDataSet(&module_.cdsHistorico);
    mostrar(0);
}

TfrmHistorico::~TfrmHistorico() {
    module_.cdsHistorico.close();
}

void TfrmHistorico::mostrar(int page) {
    page = std::max(0, page);
    // page_ changes only after this returns: if it throws, the buttons still count from the page
    // the form had.
    total_ = module_.AbrirHistorico({de_, key_, page});
    page_ = page;
    // Rounds up: with a page size of 50, 100 lines make (100 + 49) / 50 = 2 pages and 101 make 3.
    // With no lines max keeps it at 1, so both buttons go off.
    const int pages = std::max(1, (total_ + schema::HistoricoPagina - 1) / schema::HistoricoPagina);
    if (total_ == 0) {
        lblPagina->setText(QStringLiteral("Nenhum empréstimo no histórico"));
    } else {
        lblPagina->setText(
            QStringLiteral("Página %1 de %2 (%3 %4, os mais recentes primeiro)")
                .arg(page_ + 1)
                .arg(pages)
                .arg(total_)
                .arg(total_ == 1 ? QStringLiteral("empréstimo") : QStringLiteral("empréstimos")));
    }
    btnRecentes->setEnabled(page_ > 0);
    // page_ counts from 0 and pages from 1: of 3 pages the last is page_ 2, where 2 + 1 < 3 fails.
    btnAnteriores->setEnabled(page_ + 1 < pages);
}

} // namespace folio::client
