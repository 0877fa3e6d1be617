#pragma once

#include <functional>
#include <string>

#include "link/command_exchange.h"
#include "platform/operator.h"

namespace quillon::link {

// The controls of the timing test; they stand beyond the main window's visible area.
struct TimingTestControls {
    std::string Edit1 = "OTPM? 1";
    std::string Edit2 = "100";
    std::string Label8 = "Label8";
    std::string Label9 = "Label9";
};

// The time of day in the system's time format.
using TimeOfDay = std::function<std::string()>;
std::string local_time_of_day();

// Measures how long the unit takes for a number of prompt exchanges (`Button1Click`).
class SerialTimingTest {
  public:
    static constexpr const char* kQuery = "OTPM? 1\r";

    SerialTimingTest(CommandExchange& exchange, platform::Operator& op,
                     TimeOfDay time_of_day = local_time_of_day);

    TimingTestControls& controls() { return controls_; }
    const TimingTestControls& controls() const { return controls_; }

    // Sends kQuery as often as Edit2 says and notes the time before and after in Label8 and
    // Label9. Edit1 is not read.
    void Button1Click();

  private:
    CommandExchange& exchange_;
    platform::Operator& operator_;
    TimeOfDay time_of_day_;
    TimingTestControls controls_;
};

}  // namespace quillon::link
