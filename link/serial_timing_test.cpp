/*
 * Times a run of prompt exchanges with the unit by the wall clock. A click turns the typed count
 * into an integer, takes the time, makes that many exchanges one after the other and takes the
 * time again; the clock is a function the constructor can replace.
 */
#include "link/serial_timing_test.h"

#include <cctype>
#include <charconv>
#include <ctime>
#include <optional>
#include <utility>

namespace quillon::link {

namespace {

// A whole number as the operator would type it: blanks before it, an optional sign.
std::optional<int> whole_number(const std::string& text) {
    std::size_t start = 0;
    while (start < text.size() && text[start] == ' ') {
        ++start;
    }
    // from_chars accepts a minus sign but no plus, so a plus is skipped here.
    if (start < text.size() && text[start] == '+') {
        ++start;
    }
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data() + start, end, value);
    // Left-over text fails just as an empty field or an overflow does: "100" gives 100, "100x"
    // gives nothing.
    if (error != std::errc() || rest != end) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::string local_time_of_day() {
    const std::time_t now = std::time(nullptr);
    char text[64] = {};
    if (const std::tm* local = std::localtime(&now)) {
        std::strftime(text, sizeof text, "%X", local);
    }
    return text;
}

SerialTimingTest::SerialTimingTest(CommandExchange& exchange, platform::Operator& op,
                                   TimeOfDay time_of_day)
    : exchange_(exchange), operator_(op), time_of_day_(std::move(time_of_day)) {}

void SerialTimingTest::Button1Click() {
    const auto count = whole_number(controls_.Edit2);
    if (!count) {
        operator_.message("'" + controls_.Edit2 + "' is not a valid integer value");
        return;
    }
    const std::string started = time_of_day_();
    // Zero or a negative count sends nothing, yet both labels are still set.
    for (int i = 0; i < *count; ++i) {
        exchange_.await_prompt(kQuery);
    }
    controls_.Label8 = started;
    controls_.Label9 = time_of_day_();
}

}  // namespace quillon::link
