#pragma once

#include "client/DeskModules.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include <functional>

namespace folio::client {

// The main window "Sistema de Bibliotecas": four buttons that open the
// maintenance forms, then two that open the desk's return by copy key and
// its overdue list; one form at a time, modally. Closing it ends the
// program, after asking when a form's record holds changes not saved.
class TfrmMenu : public QWidget {
    Q_OBJECT
public:
    // Opens its forms over modules, which outlive the window; the loan
    // module may be set in modules after the window is made (the program
    // makes it after its main window), before the first click.
    explicit TfrmMenu(const DeskModules& modules, QWidget* parent = nullptr);

    QFrame* pnlTopo;
    QToolButton* spbEditora;
    QToolButton* spbLivro;
    QToolButton* spbPessoa;
    QToolButton* spbEmprestimo;
    QToolButton* spbDevolucao;
    QToolButton* spbAtrasos;
    QToolButton* spbEtiquetas;  // copy labels of a key range or entry date
    QToolButton* spbParametros; // the library's circulation rules
    QToolButton* spbUsuarios;   // the desk's users, for ADMIN
    QToolButton* spbAuditoria;  // the audit trail of a day
    QToolButton* spbReservas;   // the holds' queues
    // The library's figures, for ADMIN and BALCAO.
    QToolButton* spbEstatisticas;
    // Locks the desk until its user logs in again; in the window's lower
    // right corner, the panel being full.
    QToolButton* spbBloquear;

    // What "Bloquear" does (the program's lock, ClientProgram::bloquear).
    std::function<void()> onBloquear;

    // Each creates its form owned by this window, sets the form's
    // program-wide reference, shows it modally, then frees it and empties
    // the reference, also when the showing fails.
    void spbEditoraClick();
    void spbLivroClick();
    void spbPessoaClick();
    void spbEmprestimoClick();
    void spbDevolucaoClick();
    void spbAtrasosClick();
    void spbEtiquetasClick();
    void spbParametrosClick();
    void spbUsuariosClick();
    void spbAuditoriaClick();
    void spbEstatisticasClick();
    void spbBloquearClick();

    // Whether the window may close: yes, unless a record left in edit or
    // insert by a form holds changes and the user does not confirm leaving
    // them unsaved.
    bool FormCloseQuery();

    // Greys out the buttons of the forms the role may not use: BALCAO
    // keeps persons, loans, returns and the overdue list, and reads the
    // publishers and books (their forms open read-only, mesa::podeAlterar);
    // ACERVO the publishers, books and the overdue list; the rules, the
    // users and the audit trail are ADMIN's. ADMIN, and an empty role (no login asked),
    // keep everything. The database and the server refuse the rest anyway.
    // The figures are ADMIN's and BALCAO's: counts that name nobody, and the
    // overdue lines that the counter's list shows anyway.
    // "Bloquear" shows where a login was asked (a role given).
    void permitirPapel(const QString& papel);
    // Who works at the desk, shown at the bottom of the window with
    // "Trocar usuário"; both hidden while no login is asked.
    void mostrarUsuario(const QString& usuario, const QString& papel);
    QLabel* lblUsuario;
    QPushButton* btnTrocarUsuario;
    // "Trocar usuário" clicked (the program logs out and in again).
    std::function<void()> OnTrocarUsuario;
    // The registers' records and changes dropped, as closing does on Sim.
    void descartarAlteracoes();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    const DeskModules& modules_;
};

// The main window while it exists.
extern TfrmMenu* frmMenu;

} // namespace folio::client
