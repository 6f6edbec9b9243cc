#pragma once

#include <QFrame>
#include <QToolButton>
#include <QWidget>

namespace folio::client {

// The main window "Sistema de Bibliotecas": four buttons that open the
// maintenance forms, one at a time, modally. Closing it ends the program.
class TfrmMenu : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMenu(QWidget* parent = nullptr);

    QFrame* pnlTopo;
    QToolButton* spbEditora;
    QToolButton* spbLivro;
    QToolButton* spbPessoa;
    QToolButton* spbEmprestimo;

    // Each creates its form owned by this window, sets the form's
    // program-wide reference, shows it modally, then frees it and empties
    // the reference, also when the showing fails.
    void spbEditoraClick();
    void spbLivroClick();
    void spbPessoaClick();
    void spbEmprestimoClick();
};

// The main window while it exists.
extern TfrmMenu* frmMenu;

} // namespace folio::client
