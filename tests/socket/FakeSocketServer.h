#pragma once

#include "platform/com/Message.h"

#include <QList>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace folio::test {

// A stand-in for the socket server on a free port of 127.0.0.1, on a thread
// of its own, for what the real one never does: answer late, or not at all.
// answer gets the number of the connection (from 0) and each request; no
// answer leaves the request unanswered, and delayMs holds an answer back.
class FakeSocketServer {
public:
    struct Answer {
        com::Message message;
        int delayMs = 0;
    };
    using Answerer = std::function<std::optional<Answer>(int connection, const com::Message&)>;

    explicit FakeSocketServer(Answerer answer);
    ~FakeSocketServer();
    FakeSocketServer(const FakeSocketServer&) = delete;
    FakeSocketServer& operator=(const FakeSocketServer&) = delete;

    quint16 port() const { return port_; }
    int connections() const { return connections_; }

private:
    void run();

    Answerer answer_;
    int listener_ = -1;
    quint16 port_ = 0;
    std::atomic<int> connections_{0};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace folio::test
