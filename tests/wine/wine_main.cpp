#include <gtest/gtest.h>

#include <QCoreApplication>

#include "tests/wine/wine_runner.h"

namespace {

// The prefix's wineserver goes with the test run, while Qt can still run the tool that ends it.
class DropPrefixAtTheEnd : public ::testing::Environment {
  public:
    void TearDown() override { quillon::wine::drop_test_prefix(); }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    ::testing::AddGlobalTestEnvironment(new DropPrefixAtTheEnd);
    return RUN_ALL_TESTS();
}
