#pragma once

#include <QObject>

class QWidget;

namespace folio::com {
class ComServer;
}

namespace folio::server {

// Guards a server's main window: closing it while objects of the server are
// still alive first asks the user (Yes / No, No preselected), because the
// clients that hold those objects would lose them. No keeps the window open.
class CloseGuard : public QObject {
    Q_OBJECT

public:
    CloseGuard(com::ComServer& server, QWidget* window);

    static QString questionText();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    com::ComServer& server_;
    QWidget* window_;
};

} // namespace folio::server
