#include <gtest/gtest.h>

#include <QCoreApplication>

// The adapters need a Qt event loop: one application for the whole run.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
