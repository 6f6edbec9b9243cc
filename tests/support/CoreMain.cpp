// Test entry point for the layers below the windows (values, packets, the
// client dataset engine): a QCoreApplication, so that these tests show that
// the layers run, and link, without Qt Widgets.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
