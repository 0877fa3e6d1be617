#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <optional>

#include "tests/e2e/qt_exchange.h"
#include "tests/e2e/unit_sim_process.h"

namespace quillon::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// The engine talks to the simulated unit through a pseudo-terminal opened as its serial port.
class SerialExchangeTest : public ::testing::Test {
  protected:
    void start_unit(const QStringList& options) {
        unit_.emplace(QStringList{"--pty"} + options);
        ASSERT_TRUE(unit_->started());
        const platform::OpenResult opened = world_.platform.serial().open(unit_->first_line());
        ASSERT_TRUE(opened.ok) << opened.error;
    }

    QtExchange world_;
    link::CommandExchange& exchange_ = world_.exchange;
    std::optional<UnitSimProcess> unit_;
};

TEST_F(SerialExchangeTest, FindsThePromptEntersTheLoaderAndReadsTheVersion) {
    ASSERT_NO_FATAL_FAILURE(start_unit({}));

    exchange_.set_prompt_char('#');
    EXPECT_TRUE(exchange_.await_prompt("\r"));

    exchange_.set_prompt_char('>');
    EXPECT_TRUE(exchange_.await_prompt("LOADR\r\n"));

    ASSERT_TRUE(exchange_.set_command_text("VER"));
    exchange_.set_prompt_min_pos(3);
    exchange_.SendCmd_WaitReply(2000);
    EXPECT_FALSE(exchange_.state().reply_failed);
    // The echo of the command arrives during the 200 ms pause and is discarded.
    EXPECT_THAT(exchange_.reply_text(), HasSubstr("1.05"));
    EXPECT_THAT(exchange_.reply_text(), Not(HasSubstr("VER")));

    // On the serial link a command ends with a carriage return alone.
    EXPECT_TRUE(unit_->wait_for_recorded("\rLOADR\r\nVER\r", 2000)) << unit_->recorded();
    EXPECT_THAT(world_.op.messages(), IsEmpty());
}

TEST_F(SerialExchangeTest, PromptWaitOnASilentUnitEndsAtItsTimeOut) {
    ASSERT_NO_FATAL_FAILURE(start_unit({"--silent"}));
    exchange_.set_prompt_char('#');
    const std::int64_t time_out_ms = platform::ticks_to_ms(10);

    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(exchange_.await_prompt(link::PromptWait{"\r", 10}));
    EXPECT_GE(clock.elapsed(), time_out_ms);
    EXPECT_LT(clock.elapsed(), time_out_ms + 1000);
    EXPECT_TRUE(unit_->wait_for_recorded("\r", 2000));
}

}  // namespace
}  // namespace quillon::e2e
