// Test entry point: a QApplication on the offscreen platform, so that tests
// can create the real windows without a display.
#include <QApplication>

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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
