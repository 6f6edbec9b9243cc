#pragma once

// The desk's forms on a fresh database, over the server's modules in the
// same process, with a script that answers their modal boxes.

#include "tests/client/DeskFixture.h"
#include "tests/client/FormDriving.h"

#include <memory>

namespace folio::test {

class FormFixture : public DeskFixture {
protected:
    ModalScript script;

    // The form's search next to the dataset operations of DeskFixture.
    using DeskFixture::pesquisar;
    static void pesquisar(client::TfrmHeranca& form, int option, const QString& text) {
        test::pesquisar(form, option, text);
    }

    // A form shown as its opener shows it, but not modally, so that the test
    // goes on while it is open.
    template <class Form> std::unique_ptr<Form> showForm(QWidget* owner = nullptr) {
        auto form = std::make_unique<Form>(modules, owner);
        form->show();
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        return form;
    }

    // The boxes answered so far, then forgotten; and no window was left
    // without an answer.
    QList<SeenBox> takeBoxes() {
        EXPECT_TRUE(script.unexpected.isEmpty()) << script.unexpected.join("; ").toStdString();
        script.unexpected.clear();
        QList<SeenBox> seen = script.boxes;
        script.boxes.clear();
        return seen;
    }
};

} // namespace folio::test
