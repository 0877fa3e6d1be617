#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // COM n must mean /dev/ttyS<n-1> here, whatever the machine's own port names are.
    for (int n = 1; n <= 16; ++n) {
        qunsetenv(QStringLiteral("QUILLON_COM%1").arg(n).toLatin1().constData());
    }
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
