#pragma once

// How the desk opens its maintenance forms: created with an owner over the
// desk's data modules, set in their program-wide reference while they are
// shown modally, then freed and the reference emptied, whether the showing
// ended normally or in an error.

#include "client/DeskModules.h"

#include <QDialog>
#include <QToolButton>

#include <functional>
#include <memory>

namespace folio::client {

template <class Form> class FormReference {
public:
    FormReference(Form*& reference, QWidget* owner, const DeskModules& modules)
        : reference_(reference) {
        form_ = std::make_unique<Form>(modules, owner);
        reference_ = form_.get();
    }
    ~FormReference() {
        form_.reset();
        reference_ = nullptr;
    }
    FormReference(const FormReference&) = delete;
    FormReference& operator=(const FormReference&) = delete;
    Form& operator*() const { return *form_; }
    Form* operator->() const { return form_.get(); }

private:
    Form*& reference_;
    std::unique_ptr<Form> form_;
};

// Shows a new form modally; its modal result is not looked at.
template <class Form> void showModal(Form*& reference, QWidget* owner, const DeskModules& modules) {
    FormReference<Form> form(reference, owner, modules);
    form->exec();
}

// Picker mode: a new form with "Devolver" shown; when the user hands back a
// row, chosen runs with the form before it is freed (freeing it closes its
// search result).
template <class Form>
void pick(Form*& reference, QWidget* owner, const DeskModules& modules,
          const std::function<void(Form&)>& chosen) {
    FormReference<Form> form(reference, owner, modules);
    form->spbDevolver->setVisible(true);
    if (form->exec() == QDialog::Accepted) {
        chosen(*form);
    }
}

} // namespace folio::client
