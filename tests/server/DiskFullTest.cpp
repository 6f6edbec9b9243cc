// The database's disk fills up while books are saved: the save is refused
// saying that the disk is full, nothing of it is stored, and saves work
// again once there is room. The disk is a small tmpfs that the test mounts
// (it needs root) and the Firebird server writes into; never the machine's
// own disk.
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/variant/Error.h"
#include "schema/Contract.h"
#include "schema/Upgrade.h"
#include "server/LinkContext.h"
#include "server/untRDMPrincipal.h"
#include "server/untServidor.h"
#include "tests/support/ModuleClient.h"
#include "tests/support/Printers.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace folio;
using namespace folio::data;
using folio::test::TestDatabase;

namespace {

const QString Livro = QStringLiteral("dspLivro");

// True only when the program ended by itself within 30 seconds with exit code 0. A program that
// cannot be started also gives false, because there is then nothing to wait for.
bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// f_bavail counts the blocks open to ordinary users, in units of f_frsize; both are widened to 64
// bits before they are multiplied. A path that cannot be examined gives -1, which ends the filling
// loop below just as a full disk would.
qint64 freeBytes(const QString& path) {
    struct statvfs info {};
    return ::statvfs(path.toLocal8Bit().constData(), &info) == 0
               ? qint64(info.f_bavail) * qint64(info.f_frsize)
               : -1;
}

// A tmpfs of size bytes on a folder of its own that the Firebird server may
// write into, unmounted and removed on every path.
class SmallDisk {
public:
    // Nothing is thrown when a step fails: mounted() stays false and the test is skipped. Root is
    // needed for the mount and the chown, and the firebird account supplies the owner of the new
    // disk.
    explicit SmallDisk(qint64 size) {
        const passwd* firebird = ::getpwnam("firebird");
        if (::geteuid() != 0 || !firebird || !folder_.isValid()) {
            return;
        }
        // QTemporaryDir makes a folder only its owner can enter. The execute bits let the server's
        // account pass through to the mount point without being able to list the folder.
        QFile::setPermissions(folder_.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ExeOwner | QFile::ExeGroup |
                                                  QFile::ExeOther);
        mountPoint_ = folder_.filePath(QStringLiteral("disco"));
        QDir().mkpath(mountPoint_);
        // The size option is what makes the disk small, and mode 0770 shuts out everyone but the
        // owner and group set by the chown that follows.
        mounted_ = run(QStringLiteral("mount"),
                       {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                        QStringLiteral("size=%1,mode=0770").arg(size), QStringLiteral("tmpfs"),
                        mountPoint_});
        // The chown must come after the mount: done earlier, it would change the directory that
        // the mount hides. If it fails the server could not write here, so the disk is unmounted
        // and counts as never mounted.
        if (mounted_ && ::chown(mountPoint_.toLocal8Bit().constData(), firebird->pw_uid,
                                firebird->pw_gid) != 0) {
            unmount();
        }
    }
    // The body runs before folder_ is destroyed, so the mount is gone by the time QTemporaryDir
    // removes the folder.
    ~SmallDisk() { unmount(); }
    // A copy would unmount the same disk a second time, so copying is ruled out.
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    QString path(const QString& name) const { return mountPoint_ + QLatin1Char('/') + name; }
    qint64 free() const { return freeBytes(mountPoint_); }

private:
    void unmount() {
        if (mounted_ && !run(QStringLiteral("umount"), {mountPoint_})) {
            // Still held (a server slow to let the file go): detached now,
            // gone once it is let go.
            run(QStringLiteral("umount"), {QStringLiteral("-l"), mountPoint_});
        }
        // Makes a second call harmless: after a failed chown the constructor has already
        // unmounted, and the destructor calls this again.
        mounted_ = false;
    }

    QTemporaryDir folder_;
    QString mountPoint_;
    bool mounted_ = false;
};

// The test saves this same delta many times over, so its keys can only be placeholders: 0 for the
// book and 1 to copies for the copies. QUANTIDADE is set to the number of copy records appended.
Delta newBook(const FieldDefs& fields, int copies) {
    const FieldDefs& copyFields = test::nestedFields(fields, QStringLiteral("sqlLivro_Item"));
    Change book = test::insertOf(
        fields, {{QStringLiteral("IDLIVRO"), 0},
                 {QStringLiteral("IDEDITORA"), 1},
                 {QStringLiteral("LIVRO"), QStringLiteral("MEMÓRIAS PÓSTUMAS DE BRÁS CUBAS")},
                 {QStringLiteral("QUANTIDADE"), copies}});
    for (int i = 1; i <= copies; ++i) {
        book.details[0].append(
            test::insertOf(copyFields, {{QStringLiteral("IDLIVRO_ITEM"), i},
                                        {QStringLiteral("IDLIVRO"), 0},
                                        {QStringLiteral("ITEM"), i},
                                        {QStringLiteral("STATUS"), QStringLiteral("D")},
                                        {QStringLiteral("DATA_ENTRADA"), QDate::currentDate()}}));
    }
    return Delta{fields, {book}};
}

// The reason a save failed, empty when it was stored.
QString failureOf(test::ModuleClient& client, const Delta& delta) {
    // A save can fail by throwing or by reporting a failed record; both end up as one text, so the
    // test need not care which way the full disk shows itself.
    try {
        ApplyResult result = client.apply(Livro, delta);
        return result.errorCount == 0 ? QString() : result.errors.value(0).message;
    } catch (const Error& error) {
        return error.message();
    }
}

} // namespace

TEST(DiskFull, ASaveOnAFullDiskSaysSoStoresNothingAndSavesWorkOnceThereIsRoom) {
    SmallDisk disk(32 * 1024 * 1024);
    if (!disk.mounted()) {
        GTEST_SKIP() << "mounting a tmpfs needs root and a firebird user";
    }
    const db::ConnectionSettings settings =
        TestDatabase::serverSettings(disk.path(QStringLiteral("cheio.fdb")));
    db::Connection::createDatabase(settings, QStringLiteral("WIN1252"), /*forcedWrites=*/false);
    db::Connection inspector(settings);
    // Declared after disk and inspector, so it runs before either is destroyed, also when an
    // ASSERT leaves the test early: the database is dropped while its disk is still mounted.
    // Errors are swallowed because an exception must not leave a destructor.
    auto dropDatabase = qScopeGuard([&] {
        try {
            inspector.close();
            inspector.dropDatabase();
        } catch (const Error&) {
        }
    });
    schema::createSchema(inspector);
    inspector.close();

    // Leave the database little room: a filler file takes the rest.
    const QString fillerPath = disk.path(QStringLiteral("enchimento"));
    {
        // The inner block closes the filler. That matters later, since Linux gives a removed
        // file's space back only once nobody holds it open.
        QFile filler(fillerPath);
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(64 * 1024, 'x');
        // Blocks of 64 KB are added until at most 256 KB are free, so the last one leaves
        // somewhere above 192 KB.
        while (disk.free() > 256 * 1024) {
            ASSERT_EQ(filler.write(block), block.size());
            // Without the flush, data still in QFile's buffer would not show in the next reading
            // of the free space.
            filler.flush();
        }
    }

    QString failure;
    qint64 stored = 0;
    {
        server::TfrmServidor window(settings);
        server::LinkContext link(window);
        server::TRDMPrincipal module(link);
        test::ModuleClient client(module);
        const Delta book = newBook(client.fetch(Livro).fields, 40);
        // Some saves may still fit, so the number is counted and not assumed. The loop stops at
        // the first failure; the limit of 400 keeps it from running on if the disk never fills.
        for (int i = 0; i < 400 && failure.isEmpty(); ++i) {
            failure = failureOf(client, book);
            stored += failure.isEmpty() ? 1 : 0;
        }
        ASSERT_FALSE(failure.isEmpty()) << "the disk never filled up";
        // Two parts are looked for: the sentence meant for the user and the system's own text for
        // the error, whose case may vary.
        EXPECT_TRUE(failure.contains(QStringLiteral("O disco do banco de dados está cheio")))
            << failure.toStdString();
        EXPECT_TRUE(
            failure.contains(QStringLiteral("No space left on device"), Qt::CaseInsensitive))
            << "Firebird's own text follows: " << failure.toStdString();

        // Room again: the same desk's next save is stored.
        ASSERT_TRUE(QFile::remove(fillerPath));
        // The same window, link and module are used again, so the desk has to recover without
        // being restarted.
        const QString after = failureOf(client, book);
        EXPECT_EQ(after, QString());
        stored += after.isEmpty() ? 1 : 0;
        // Ends the desk's attachment before the result is read and the database is dropped.
        window.sqlConexao.close();
    }
    // A new connection reads what is really in the database, not what the desk believes it saved.
    // It starts out closed.
    db::Connection reader(settings);
    EXPECT_EQ(reader.isOpen(), false);
    // Both counts come from one statement, so they describe the same moment.
    db::Statement books(reader, QStringLiteral("SELECT COUNT(*), (SELECT COUNT(*) FROM LIVRO_ITEM) "
                                               "FROM LIVRO"));
    std::unique_ptr<db::Cursor> cursor = books.open({});
    VariantList row;
    ASSERT_TRUE(cursor->fetch(row));
    cursor->close();
    EXPECT_EQ(row.value(0).toInt(), stored) << "the refused save stored something";
    // Each book has 40 copies, so 5 stored saves would have to show 5 books and 200 copies; any
    // other figure means that a book was stored without all its copies, or copies without their
    // book.
    EXPECT_EQ(row.value(1).toInt(), stored * 40) << "half a book was stored";
    // Closed before the guard runs, because Firebird does not drop a database that others are
    // still attached to.
    reader.close();
}
