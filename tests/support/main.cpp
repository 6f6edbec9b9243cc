// Test entry point: a QApplication on the offscreen platform, so that tests
// can create the real windows without a display.
#include <QApplication>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <ibase.h>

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
    const int result = RUN_ALL_TESTS();
    // libfbclient's own threads end here, before the process's exit runs
    // LeakSanitizer's check: its tracer has crashed at exit, stopping threads
    // that were ending beside it.
    fb_shutdown(0, fb_shutrsn_app_stopped);
    return result;
}
