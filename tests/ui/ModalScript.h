#pragma once

// Answers the modal windows that the code under test opens (message boxes,
// forms shown modally), one step per window in the order they appear, and
// records every message box it saw.

#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>
#include <ostream>

namespace folio::test {

// What a message box showed: its text as the program gave it, its title,
// icon and buttons.
struct SeenBox {
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool operator==(const SeenBox&) const = default;
};
void PrintTo(const SeenBox& box, std::ostream* out);

SeenBox errorBox(const QString& text);
SeenBox informationBox(const QString& text);
SeenBox questionBox(const QString& text);
SeenBox warningBox(const QString& text);

class ModalScript {
public:
    ModalScript();
    ~ModalScript();
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    // The next modal window is a message box: record it and click button.
    ModalScript& answer(QMessageBox::StandardButton button);
    // The next modal window, whatever it is: run action on it (it may open
    // further modal windows, which the following steps answer).
    ModalScript& then(std::function<void(QWidget*)> action);

    // Every message box answered, in order.
    QList<SeenBox> boxes;
    // Modal windows that appeared when no step was left; each was closed.
    QStringList unexpected;
    bool finished() const { return steps_.empty() && running_ == 0; }

    static SeenBox describe(QMessageBox& box);

private:
    void poll();

    std::deque<std::function<void(QWidget*)>> steps_;
    QList<QPointer<QWidget>> handled_;
    QTimer timer_;
    int running_ = 0;
};

} // namespace folio::test
