#pragma once

// Driving the desk's forms as a user does: clicks on the real buttons and
// rows, keys typed into the real boxes.

#include "client/untHeranca.h"
#include "tests/support/Printers.h"
#include "tests/ui/ModalScript.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace folio::test {

inline void click(QAbstractButton* button) {
    ASSERT_TRUE(button->isVisible()) << button->text().toStdString() << " is hidden";
    QTest::mouseClick(button, Qt::LeftButton);
}

// Keys go to widget, which first takes the focus, as a click into it gives.
inline void type(QWidget* widget, const QString& text) {
    widget->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(widget, text);
}

// Keys go where the focus is (into a cell editor once it opens).
inline void typeHere(const QString& text) {
    for (QChar c : text) {
        QTest::keyClicks(QApplication::focusWidget(), QString(c));
    }
}

// A search as the user makes it: option, text, "Pesquisar".
inline void pesquisar(client::TfrmHeranca& form, int option, const QString& text) {
    form.cmbParametros->setCurrentIndex(option);
    form.edtPesquisar->clear();
    type(form.edtPesquisar, text);
    click(form.spbPesquisar);
}

// Clicks a cell, scrolled into view first as the user would.
inline void clickRow(ui::DBGrid* grid, int row, int column = 0) {
    grid->scrollTo(grid->dataModel()->index(row, column));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(row, column).center());
}

inline QString cell(ui::DBGrid* grid, int row, int column) {
    return grid->dataModel()->index(row, column).data().toString();
}

inline int rowCount(ui::DBGrid* grid) {
    return grid->dataModel()->rowCount();
}

// The enabling of Incluir, Editar, Excluir, Cancelar, Salvar: "IE..." while
// browsing, "..XCS" while editing.
inline QString buttons(const client::TfrmHeranca& form) {
    auto flag = [](const QAbstractButton* button, char on) {
        return button->isEnabled() ? QChar::fromLatin1(on) : QLatin1Char('.');
    };
    return QString() + flag(form.spbIncluir, 'I') + flag(form.spbEditar, 'E') +
           flag(form.spbExcluir, 'X') + flag(form.spbCancelar, 'C') + flag(form.spbSalvar, 'S');
}

inline bool onCadastro(const client::TfrmHeranca& form) {
    return form.pclPrincipal->currentWidget() == form.tbsCadastro;
}

// The program's default error box.
inline SeenBox defaultErrorBox(const QString& message) {
    return SeenBox{message, QCoreApplication::applicationName(), QMessageBox::Critical,
                   QMessageBox::Ok};
}

// With FOLIO_SCREENSHOT_DIR set, saves a picture of the window there.
inline void screenshot(QWidget* window, const QString& name) {
    const QString folder = qEnvironmentVariable("FOLIO_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        window->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }
}

// Every shown control of the parent lies inside it, no label is cut and no
// two controls overlap.
inline void expectNoControlOverAnother(QWidget* parent) {
    QList<QWidget*> shown;
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isVisible() && !child->isWindow()) {
            shown.append(child);
        }
    }
    for (qsizetype a = 0; a < shown.size(); ++a) {
        const QRect one = shown[a]->geometry();
        const QString name =
            shown[a]->objectName() + QLatin1Char(' ') + shown[a]->property("text").toString();
        EXPECT_TRUE(parent->rect().contains(one)) << name.toStdString() << " leaves its box";
        if (auto* label = qobject_cast<QLabel*>(shown[a])) {
            EXPECT_GE(one.width(), label->sizeHint().width()) << name.toStdString() << " is cut";
        }
        for (qsizetype b = a + 1; b < shown.size(); ++b) {
            EXPECT_FALSE(one.intersects(shown[b]->geometry()))
                << name.toStdString() << " / " << shown[b]->objectName().toStdString() << ' '
                << shown[b]->property("text").toString().toStdString();
        }
    }
}

} // namespace folio::test
