#pragma once

#include "client/CatalogueImport.h"
#include "client/DeskModules.h"

#include <QCheckBox>
#include <QDialog>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include <functional>

namespace folio::client {

// "Importar": an existing catalogue (books) or a list of readers brought in
// from a file (CSV or MARC, as ClientFolio --import reads it), through the
// principal module's cdsImportacao. Opened from "Parâmetros".
//
// "Verificar" reads the file and has the server check every line, in parts
// so that the progress bar moves and "Cancelar" is taken between two of
// them; the grid shows each line with what would become of it ("a gravar",
// the line's problem, or why it is skipped). Nothing is stored by the
// preview. "Importar" asks first ("Não" by default), then sends the lines
// shown in one call that the server stores in one transaction: all the good
// lines or, with "Tudo ou nada" and a line with a problem, none. "Cancelar"
// while the lines are checked stops the check; at any other time before the
// store it drops the preview; in both cases nothing was stored. The store
// itself cannot be cancelled half-way (it is one transaction: all or
// nothing), so "Cancelar" is disabled while it runs.
class TfrmImportar : public QDialog {
    Q_OBJECT
public:
    // Works on modules' principal module, which outlives it.
    TfrmImportar(const DeskModules& modules, QWidget* owner);

    QLineEdit* edtArquivo;
    QPushButton* btnArquivo; // "Arquivo...": a file dialog
    QRadioButton* rbLivros;
    QRadioButton* rbPessoas;
    QCheckBox* chkUnimarc;
    QCheckBox* chkTudoOuNada;
    QPushButton* btnVerificar;
    QTableWidget* grdPrevia;
    QProgressBar* pbrProgresso;
    QLabel* lblResumo;
    QPushButton* btnImportar;
    QPushButton* btnCancelar;
    QPushButton* btnSair;

    // The columns of the grid.
    enum Coluna { Linha, Titulo, Autor, Isbn, Editora, Exemplares, Situacao, Colunas };

    // Answers whether the preview was made (every line checked).
    bool btnVerificarClick();
    // Answers whether the lines were stored.
    bool btnImportarClick();
    void btnCancelarClick();

    // Lines checked in one call of the preview.
    int linhasPorParte = 500;
    // Called after each part of the preview (tests cancel there).
    std::function<void(int checked, int total)> onParte;

protected:
    void reject() override;

private:
    void limpar(const QString& resumo);
    void mostrarLinhas();
    void marcar(const schema::ImportAnswer& answer, const QString& semProblema);
    void permitir();
    schema::ImportRequest pedido(bool store) const;

    TDMPrincipal* const DMPrincipal;
    ImportFile arquivo_;
    QHash<qint32, int> linhaDoNumero_; // the grid row of each line number
    bool verificado_ = false;
    bool verificando_ = false;
    bool cancelar_ = false;
    schema::ImportAnswer previa_;
};

} // namespace folio::client
