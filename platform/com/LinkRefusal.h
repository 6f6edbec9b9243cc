#pragma once

#include "platform/com/Frame.h"

#include <QObject>
#include <QString>

class QIODevice;
class QTimer;

namespace folio::com {

// A connection that a server does not serve (too many connections, too few
// descriptors left): its first request is answered with an error carrying
// the reason, as any request's failure is, and the connection is closed
// once the answer is written. A connection that sends no whole request
// within a few seconds, or one larger than a small request may be, is
// closed without an answer. Lives on the thread that accepted the
// connection and deletes itself when done.
class LinkRefusal : public QObject {
    Q_OBJECT

public:
    // The longest a refused connection is kept.
    static constexpr int WaitMs = 5000;

    // Takes the connection over: a QLocalSocket or a QTcpSocket.
    LinkRefusal(QIODevice* connection, QString reason, QObject* parent = nullptr);
    ~LinkRefusal() override;

private:
    void read();
    void finish();

    QIODevice* connection_;
    QString reason_;
    FrameReader reader_;
    QTimer* timer_;
    bool answered_ = false;
};

} // namespace folio::com
