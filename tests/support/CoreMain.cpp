// Test entry point for the layers below the windows (values, packets, the
// client dataset engine): a QCoreApplication, so that these tests show that
// the layers run, and link, without Qt Widgets.
#include <QCoreApplication>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Firebird's embedded engine, wherever a test opens one, keeps its locks
    // in a folder of this test's own (the programs it starts inherit it):
    // never in the lock folder of the Firebird server that the other tests
    // and the other developers' work share, where a test stopped at the
    // wrong moment could leave a lock held for the server.
    QTemporaryDir lockFolder(QDir::tempPath() + QStringLiteral("/folio-test-lock-XXXXXX"));
    if (lockFolder.isValid()) {
        qputenv("FIREBIRD_LOCK", QFile::encodeName(lockFolder.path()));
    }
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
