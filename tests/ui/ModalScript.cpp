/*
 * Answers modal windows while the code under test is blocked inside them. A timer, which keeps
 * firing in the window's nested event loop, looks for the active modal widget and hands it to the
 * next queued step. Boxes answered through answer() are recorded in boxes for comparison with the
 * expected SeenBox values. A window with no step left is closed and noted in unexpected, so a test
 * does not hang on it. Steps must be queued before the call that opens the window.
 */
#include "tests/ui/ModalScript.h"

#include "platform/ui/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>

namespace folio::test {

namespace {

const char* iconName(QMessageBox::Icon icon) {
    switch (icon) {
    case QMessageBox::NoIcon:
        return "none";
    case QMessageBox::Information:
        return "information";
    case QMessageBox::Warning:
        return "warning";
    case QMessageBox::Critical:
        return "error";
    case QMessageBox::Question:
        return "question";
    }
    return "?";
}

SeenBox box(const QString& text, const QString& title, QMessageBox::Icon icon,
            QMessageBox::StandardButtons buttons) {
    return SeenBox{text, title, icon, buttons};
}

} // namespace

void PrintTo(const SeenBox& seen, std::ostream* out) {
    *out << "{\"" << seen.text.toStdString() << "\", \"" << seen.title.toStdString() << "\", "
         << iconName(seen.icon) << ", buttons 0x" << std::hex << int(seen.buttons) << std::dec
         << "}";
}

SeenBox errorBox(const QString& text) {
    return box(text, QStringLiteral("Erro !"), QMessageBox::Critical, QMessageBox::Ok);
}

SeenBox informationBox(const QString& text) {
    return box(text, QStringLiteral("Confirmação !"), QMessageBox::Information, QMessageBox::Ok);
}

SeenBox questionBox(const QString& text) {
    return box(text, QStringLiteral("Confirmação !"), QMessageBox::Information,
               QMessageBox::Yes | QMessageBox::No);
}

SeenBox warningBox(const QString& text) {
    return box(text, QStringLiteral("Aviso !"), QMessageBox::Warning, QMessageBox::Ok);
}

SeenBox ModalScript::describe(QMessageBox& shown) {
    // The property carries the text as the caller gave it, before line breaks were adapted for
    // display. Boxes without the property fall back to the text shown.
    const QVariant given = shown.property(ui::MessageTextProperty);
    return SeenBox{given.isValid() ? given.toString() : shown.text(), shown.windowTitle(),
                   shown.icon(), shown.standardButtons()};
}

ModalScript::ModalScript() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start();
}

ModalScript::~ModalScript() {
    timer_.stop();
}

ModalScript& ModalScript::answer(QMessageBox::StandardButton button) {
    return then([this, button](QWidget* window) {
        auto* shown = qobject_cast<QMessageBox*>(window);
        if (!shown) {
            // A wrong kind of window is recorded and dismissed, since leaving it open would block
            // the test.
            unexpected << QStringLiteral("not a message box: ") + window->windowTitle();
            if (auto* dialog = qobject_cast<QDialog*>(window)) {
                dialog->reject();
            }
            return;
        }
        boxes << describe(*shown);
        if (QAbstractButton* clicked = shown->button(button)) {
            clicked->click();
        } else {
            unexpected << QStringLiteral("no such button on: ") + shown->text();
            shown->reject();
        }
    });
}

ModalScript& ModalScript::then(std::function<void(QWidget*)> action) {
    steps_.push_back(std::move(action));
    return *this;
}

void ModalScript::poll() {
    QWidget* window = QApplication::activeModalWidget();
    if (!window || !window->isVisible()) {
        return;
    }
    // The handled windows are held by QPointer, which turns null when a window is deleted. A later
    // window at the same address is thus not mistaken for one already handled.
    for (const QPointer<QWidget>& seen : handled_) {
        if (seen == window) {
            return;
        }
    }
    // Marked before its step runs, because the window stays active until the step closes it and
    // the next tick would spend another step on it.
    handled_.append(window);
    if (steps_.empty()) {
        if (auto* shown = qobject_cast<QMessageBox*>(window)) {
            unexpected << QStringLiteral("message box: ") + describe(*shown).text;
        } else {
            unexpected << QStringLiteral("window: ") + window->windowTitle();
        }
        if (auto* dialog = qobject_cast<QDialog*>(window)) {
            dialog->reject();
        } else {
            window->close();
        }
        return;
    }
    std::function<void(QWidget*)> step = std::move(steps_.front());
    // Taken off the queue before it runs, so a modal window opened by this step gets the following
    // one.
    steps_.pop_front();
    ++running_;
    QPointer<QWidget> target = window;
    // Run from a timer of its own, so that this one keeps polling while the
    // step waits in a modal window of its own.
    QTimer::singleShot(0, &timer_, [this, step = std::move(step), target] {
        // The window may have been destroyed before this call came round; the step is then
        // dropped, but still counted as done.
        if (target) {
            step(target);
        }
        --running_;
    });
}

} // namespace folio::test
