#pragma once

// A real Z39.50 server for one test: Zebra (zebrasrv) on 127.0.0.1 on a free
// port, serving the MARC records the test gives in MARCXML, converted to
// ISO 2709 by yaz-marcdump and indexed by zebraidx, all in a scratch folder
// removed at the end. Indexed: the ISBN (Bib-1 use 7), the title (4), the
// author (1003) and the subject (21). Stopped when destroyed, also when the
// test fails.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace folio::test {

class ZebraServer {
public:
    enum class Syntax { Marc21, Unimarc };
    // Throws std::runtime_error, with what went wrong, when the server cannot
    // be set up.
    ZebraServer(const QStringList& marcXmlRecords, Syntax syntax = Syntax::Marc21);
    ~ZebraServer();
    ZebraServer(const ZebraServer&) = delete;
    ZebraServer& operator=(const ZebraServer&) = delete;

    int port() const { return port_; }
    // The database the records are in.
    static QString database() { return QStringLiteral("livros"); }

    // One MARC 21 record in MARCXML of the given fields: each "TAG" key holds
    // "ind1ind2$aValue$bValue..." (a control field "001" holds its text).
    static QString marc21(const QList<QPair<QString, QString>>& fields);
    // The same for UNIMARC (the leader differs).
    static QString unimarc(const QList<QPair<QString, QString>>& fields);

private:
    QTemporaryDir folder_;
    QProcess server_;
    int port_ = 0;
};

// A TCP listener on 127.0.0.1 whose connections the system takes and that
// never answers them: a Z39.50 server that has hung.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    int port() const { return port_; }

private:
    int socket_ = -1;
    int port_ = 0;
};

// A port of 127.0.0.1 that nothing listens on.
int closedPort();

} // namespace folio::test
