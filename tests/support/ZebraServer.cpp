/*
 * Writes Zebra's configuration and records as text files, runs the indexing tools over them and
 * starts zebrasrv on the result; a step that fails throws std::runtime_error. The constructor's
 * order is fixed, since each step reads what an earlier one left in folder_: profile and
 * zebra.cfg, the converted records, the empty register, the update, then the front end's gfs.xml
 * with the port. The port is found by binding and releasing one, so starting the server is a loop
 * that may need another try. SilentServer and closedPort() give tests the two failing targets, one
 * that hangs and one that refuses.
 */
#include "tests/support/ZebraServer.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QXmlStreamWriter>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace folio::test {

namespace {

void fail(const QString& what) {
    throw std::runtime_error(what.toStdString());
}

void write(const QString& path, const QByteArray& text) {
    QFile file(path);
    // A short write counts as a failure too, so the tools do not start on a file cut off in the
    // middle.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        fail(QStringLiteral("cannot write ") + path);
    }
}

void run(const QString& program, const QStringList& arguments, const QString& folder,
         const QString& output = QString()) {
    QProcess process;
    process.setWorkingDirectory(folder);
    // With an output file the program's standard output goes there; standard error stays with the
    // process for the message below.
    if (!output.isEmpty()) {
        process.setStandardOutputFile(output);
    }
    process.start(program, arguments);
    // waitForFinished is also false for a program that could not start. The exit status is checked
    // before the code, because the code means nothing after a crash.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        fail(QStringLiteral("%1 %2 failed: %3")
                 .arg(program, arguments.join(QLatin1Char(' ')),
                      QString::fromLocal8Bit(process.readAllStandardError())));
    }
}

// The profile of our records: what Zebra indexes of them, by Bib-1 names.
QByteArray profile(bool unimarc) {
    // The name line has to match the .abs file's own name and the recordType in zebra.cfg, folio21
    // or foliouni.
    const QByteArray head =
        unimarc ? "name foliouni\nreference UNImarc\n" : "name folio21\nreference USmarc\n";
    const QByteArray common = "attset bib1.att\ntagset usmarc.tag\nmarc usmarc.mar\n"
                              "esetname B @\nesetname F @\nall any\n";
    struct Index {
        const char* tag;
        const char* use;
    };
    // Both tables lead to the same four use names, so one query by Title or Author works against
    // either syntax.
    const QList<Index> indexes = unimarc ? QList<Index>{{"010", "ISBN"},
                                                        {"200", "Title"},
                                                        {"700", "Author"},
                                                        {"701", "Author"},
                                                        {"606", "Subject-heading"}}
                                         : QList<Index>{{"020", "ISBN"},
                                                        {"245", "Title"},
                                                        {"100", "Author"},
                                                        {"700", "Author"},
                                                        {"650", "Subject-heading"}};
    QByteArray elements;
    // Two lines per tag. For 245 they are "elm 245 Title -", which gives the field itself no
    // index, and "elm 245/? Title Title:w", which indexes the words of what lies below it.
    for (const Index& index : indexes) {
        elements += QByteArray("elm ") + index.tag + " " + index.use + " -\n";
        elements += QByteArray("elm ") + index.tag + "/? " + index.use + " " + index.use + ":w\n";
    }
    return head + common + elements;
}

QString record(const QString& leader, const QList<QPair<QString, QString>>& fields) {
    QString xml;
    QXmlStreamWriter out(&xml);
    out.writeStartElement(QStringLiteral("record"));
    out.writeTextElement(QStringLiteral("leader"), leader);
    for (const auto& [tag, content] : fields) {
        // Tags compare as text: 001 to 009 are control fields, whose content is written whole,
        // without indicators or subfields.
        if (tag < QLatin1String("010")) {
            out.writeStartElement(QStringLiteral("controlfield"));
            out.writeAttribute(QStringLiteral("tag"), tag);
            out.writeCharacters(content);
            out.writeEndElement();
            continue;
        }
        out.writeStartElement(QStringLiteral("datafield"));
        out.writeAttribute(QStringLiteral("tag"), tag);
        // Both indicators must be present, blanks as spaces. "10$aIracema$bromance" gives 1, 0 and
        // the subfields a and b, while "$aX" would take $ and a for indicators and leave X as a
        // subfield code.
        out.writeAttribute(QStringLiteral("ind1"), content.mid(0, 1));
        out.writeAttribute(QStringLiteral("ind2"), content.mid(1, 1));
        // A $ inside a value starts a new subfield, as there is no escape for it.
        const QStringList parts = content.mid(2).split(QLatin1Char('$'), Qt::SkipEmptyParts);
        for (const QString& part : parts) {
            out.writeStartElement(QStringLiteral("subfield"));
            out.writeAttribute(QStringLiteral("code"), part.left(1));
            out.writeCharacters(part.mid(1));
            out.writeEndElement();
        }
        out.writeEndElement();
    }
    out.writeEndElement();
    return xml;
}

bool answers(int port) {
    QTcpSocket probe;
    // The server counts as up as soon as it accepts a TCP connection; no Z39.50 request is sent.
    probe.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    return probe.waitForConnected(200);
}

} // namespace

QString ZebraServer::marc21(const QList<QPair<QString, QString>>& fields) {
    // The leader has 24 characters with its lengths left at zero. The a at position 9 marks
    // Unicode text in MARC 21; the UNIMARC leader has a blank there.
    return record(QStringLiteral("00000nam a2200000 a 4500"), fields);
}

QString ZebraServer::unimarc(const QList<QPair<QString, QString>>& fields) {
    return record(QStringLiteral("00000nam  2200000   4500"), fields);
}

ZebraServer::ZebraServer(const QStringList& marcXmlRecords, Syntax syntax) {
    if (!folder_.isValid()) {
        fail(QStringLiteral("no scratch folder for Zebra"));
    }
    const QString dir = folder_.path();
    const bool unimarc = syntax == Syntax::Unimarc;
    const QString abs = unimarc ? QStringLiteral("foliouni") : QStringLiteral("folio21");
    write(dir + QLatin1Char('/') + abs + QStringLiteral(".abs"), profile(unimarc));
    // zebra.cfg names these three folders, so they are made before zebraidx runs.
    for (const char* sub : {"reg", "lock", "tmp"}) {
        QDir(dir).mkpath(QString::fromLatin1(sub));
    }
    const QString modules =
        QDir(QStringLiteral("/usr/lib/x86_64-linux-gnu/idzebra-2.0/modules")).exists()
            ? QStringLiteral("/usr/lib/x86_64-linux-gnu/idzebra-2.0/modules")
            : QStringLiteral("/usr/lib/idzebra-2.0/modules");
    // The scratch folder comes first in profilePath, for our .abs file; Zebra's own folder follows
    // for the shared tables it refers to, such as bib1.att and usmarc.tag.
    write(dir + QStringLiteral("/zebra.cfg"),
          QStringLiteral("profilePath: %1:/usr/share/idzebra-2.0/tab\n"
                         "modulePath: %2\n"
                         "register: %1/reg:100M\n"
                         "lockDir: %1/lock\n"
                         "keyTmpDir: %1/tmp\n"
                         "attset: bib1.att\n"
                         "recordType: grs.marc.%3\n")
              .arg(dir, modules, abs)
              .toUtf8());
    // The records carry no namespace of their own and take it from this collection element.
    write(dir + QStringLiteral("/records.xml"),
          (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<collection "
                          "xmlns=\"http://www.loc.gov/MARC21/slim\">") +
           marcXmlRecords.join(QLatin1Char('\n')) + QStringLiteral("</collection>\n"))
              .toUtf8());
    // yaz-marcdump prints the ISO 2709 records, and run() turns that output into the records.mrc
    // that the update below reads.
    run(QStringLiteral("yaz-marcdump"),
        {QStringLiteral("-i"), QStringLiteral("marcxml"), QStringLiteral("-o"),
         QStringLiteral("marc"), QStringLiteral("records.xml")},
        dir, dir + QStringLiteral("/records.mrc"));
    // The init creates the empty register and has to come before the update that fills it.
    run(QStringLiteral("zebraidx"),
        {QStringLiteral("-c"), QStringLiteral("zebra.cfg"), QStringLiteral("init")}, dir);
    run(QStringLiteral("zebraidx"),
        {QStringLiteral("-c"), QStringLiteral("zebra.cfg"), QStringLiteral("-d"), database(),
         QStringLiteral("update"), QStringLiteral("records.mrc")},
        dir);
    // A free port, taken by zebrasrv: tried again when another program took
    // it in between.
    for (int attempt = 0; attempt < 5 && port_ == 0; ++attempt) {
        // Port 0 lets the system choose a free one. The probe must be closed before zebrasrv can
        // bind the same port, which is the moment another program may take it.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const int port = probe.serverPort();
        probe.close();
        server_.setWorkingDirectory(dir);
        server_.setProcessChannelMode(QProcess::MergedChannels);
        server_.setStandardOutputFile(dir + QStringLiteral("/zebrasrv.log"));
        // Zebra keeps MARC records as USMARC; the front end hands them out
        // over Z39.50 unchanged (as the UNIMARC they are, for a UNIMARC
        // target), and over SRU, on the same port, as MARCXML.
        const QString z3950 = unimarc ? QStringLiteral("<retrieval syntax=\"unimarc\"><backend "
                                                       "syntax=\"usmarc\"/></retrieval>")
                                      : QStringLiteral("<retrieval syntax=\"usmarc\"/>");
        // Written anew on each attempt, because the port is part of it.
        write(dir + QStringLiteral("/gfs.xml"),
              QStringLiteral("<yazgfs><listen id=\"l\">tcp:127.0.0.1:%1</listen>"
                             "<server id=\"s\" listenref=\"l\"><config>zebra.cfg</config>"
                             "<retrievalinfo>%2<retrieval syntax=\"xml\" name=\"marcxml\">"
                             "<backend syntax=\"usmarc\" name=\"F\"><marc inputformat=\"marc\" "
                             "outputformat=\"marcxml\" inputcharset=\"utf-8\"/></backend>"
                             "</retrieval></retrievalinfo></server></yazgfs>\n")
                  .arg(port)
                  .arg(z3950)
                  .toUtf8());
        server_.start(QStringLiteral("zebrasrv"),
                      {QStringLiteral("-f"), QStringLiteral("gfs.xml")});
        if (!server_.waitForStarted(10000)) {
            fail(QStringLiteral("zebrasrv does not start: ") + server_.errorString());
        }
        // Up to 100 rounds with 50 ms between them, so at least five seconds for a slow start. A
        // server that has ended, as when its port was taken, stops the wait early.
        for (int wait = 0; wait < 100; ++wait) {
            if (answers(port)) {
                port_ = port;
                break;
            }
            if (server_.state() != QProcess::Running) {
                break;
            }
            QThread::msleep(50);
        }
        // A process still running but not answering is ended first, because QProcess does not
        // start again while it runs.
        if (port_ == 0 && server_.state() == QProcess::Running) {
            server_.kill();
            server_.waitForFinished();
        }
    }
    if (port_ == 0) {
        fail(QStringLiteral("zebrasrv does not listen"));
    }
}

ZebraServer::~ZebraServer() {
    // The server is stopped here, before the members go, so that it no longer uses folder_ when
    // that is removed. It has five seconds to end by itself before it is killed.
    if (server_.state() != QProcess::NotRunning) {
        server_.terminate();
        if (!server_.waitForFinished(5000)) {
            server_.kill();
            server_.waitForFinished();
        }
    }
}

SilentServer::SilentServer() {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // The checks stop at the first failure. With port 0 bind picks a free port, and getsockname
    // then writes it into address, in network byte order.
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(socket_, 8) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        fail(QStringLiteral("no silent listener"));
    }
    // The system's queue takes the connection; nobody ever reads from it.
    port_ = ntohs(address.sin_port);
}

SilentServer::~SilentServer() {
    if (socket_ >= 0) {
        ::close(socket_);
    }
}

int closedPort() {
    QTcpServer probe;
    // The port was free a moment ago and nothing reserves it, so use the number soon after the
    // call.
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace folio::test
