#include <algorithm>
#include <climits>
#include <cstddef>
#include <string>

#include "link/exchange_state.h"
#include "script_engine/script_engine.h"
#include "script_engine/script_messages.h"
#include "script_engine/script_text.h"

namespace quillon::script {

namespace {

// About 7.4 s for each loader-prompt attempt; the usual prompt wait is about 22 s.
constexpr int kLoaderWaitTicks = 135;
constexpr int kQueryPasses = 2000;

std::string without_line_ends(std::string text) {
    std::erase(text, '\r');
    std::erase(text, '\n');
    return text;
}

}  // namespace

// _SC and _SR: the text and a CR; the answer is for the terminal pane only.
ScriptEngine::Outcome ScriptEngine::send_command(std::string_view line) {
    const auto text = quoted_text(line);
    if (!text) {
        return go_on();
    }
    // A text that does not fit is refused whole with a message that ends the script.
    if (!exchange_.set_command_text(replace_escape(*text, "^M", '\r') + '\r')) {
        return stop();
    }
    exchange_.resend_cmd();
    loop_.sleep_ms(100);
    loop_.pump();
    return go_on();
}

// _TC: the unit must show its loader prompt; when it does not, it is asked into loader mode
// and given three more chances, the later ones after pauses in which it may restart.
ScriptEngine::Outcome ScriptEngine::test_for_loader(std::string_view line) {
    const auto text = quoted_text(line);
    if (!text) {
        return go_on();
    }
    const std::string test = replace_escape(*text, "^M", '\r');
    // Over Ethernet the text goes out through the stored command, which has a limit; the
    // serial line must refuse the same text, or a script would pass on one link and stop on
    // the other.
    if (!exchange_.fits_command_text(test)) {
        return stop();
    }
    const auto& exchange = exchange_.state();

    // Each wait ends at its next check once the run may not wait any longer: a stop, or the
    // serial device the run began on gone (an adapter pulled out), which the exchange tells
    // the operator of; a prompt wait without that device would try the Ethernet link instead.
    const auto ask = [&](std::string_view sent) {
        return exchange_.await_prompt(link::PromptWait{sent, kLoaderWaitTicks});
    };
    const auto ask_again = [&] { return ask("\r"); };
    // Whatever wait a load left in force, the waits after the loader check are the usual
    // ones again.
    exchange_.set_prompt_wait_ticks(link::ExchangeState::kUsualPromptWaitTicks);

    exchange_.pause(200);
    exchange_.set_prompt_char(exchange.PromptChar2);
    bool prompt = ask(test);
    if (!prompt && exchange_.keep_waiting()) {
        exchange_.SendString(exchange.LoaderModeCommand);
        exchange_.pause(500);
        prompt = ask_again();
    }
    if (!prompt && exchange_.keep_waiting()) {
        exchange_.pause(2500);
        loop_.pump();
        prompt = ask_again();
    }
    if (!prompt && exchange_.keep_waiting()) {
        exchange_.pause(2000);
        loop_.pump();
        prompt = ask_again();
    }
    if (prompt) {
        loop_.sleep_ms(500);
        return go_on();
    }
    if (!exchange_.keep_waiting()) {
        return go_on();  // cancel_flag ends reading after this line
    }
    // Tells a unit that stays in its command line from one that does not answer at all.
    exchange_.set_prompt_char(exchange.PromptChar1);
    const bool command_prompt = ask("\r");
    operator_.message(command_prompt ? kNotInLoaderMode : kNoResponseTc);
    return stop();
}

// _WP: CR until the unit answers with either prompt. Ends early when the script is cancelled
// or the front end asks to stop, and when no link is left on which a prompt could come.
ScriptEngine::Outcome ScriptEngine::wait_for_prompt(std::string_view) {
    const auto& exchange = exchange_.state();
    if (exchange_.await_prompt("\r")) {
        return go_on();
    }
    char next = exchange.PromptChar1;
    while (true) {
        if (must_end()) {
            return go_on();  // cancel_flag ends reading after this line
        }
        if (!exchange_.link_open()) {
            operator_.message(kNoLinkWp);
            return stop();
        }
        exchange_.set_prompt_char(next);
        if (exchange_.await_prompt("\r")) {
            return go_on();
        }
        next = next == exchange.PromptChar1 ? exchange.PromptChar2 : exchange.PromptChar1;
    }
}

// _PC: the loader prompt becomes the character after the first double quote.
ScriptEngine::Outcome ScriptEngine::set_loader_prompt(std::string_view line) {
    const std::size_t quote = line.find('"');
    if (quote == std::string_view::npos || quote + 1 >= line.size()) {
        return go_on();
    }
    exchange_.set_prompt_chars(exchange_.state().PromptChar1, line[quote + 1]);
    return go_on();
}

// _QC: the reply, without its line ends, is kept for the conditions.
ScriptEngine::Outcome ScriptEngine::query_unit(std::string_view line) {
    loop_.sleep_ms(1);
    const auto text = quoted_text(line);
    if (!text) {
        return go_on();
    }
    const std::string query = replace_escape(*text, "^M", ' ');
    // A version reply is short; anything else may carry prompt characters in its first lines.
    std::optional<std::string> reply =
        exchange_.query(query, query.starts_with("VER") ? 3 : 10, kQueryPasses);
    if (!reply) {
        return stop();
    }
    state_.qc_reply = without_line_ends(std::move(*reply));
    if (observer_ != nullptr) {
        observer_->on_query(query, state_.qc_reply);
    }
    if (state_.qc_reply.empty()) {
        operator_.message(kNoResponseQc);
    }
    return go_on();
}

// _DY: n times 4.4 sleeps of 1 ms, in which the window does not respond.
ScriptEngine::Outcome ScriptEngine::delay(std::string_view line) {
    const auto argument = word_argument(line);
    if (!argument) {
        return go_on();
    }
    const int n = read_int(*argument);
    loop_.pump();
    const auto sleeps = static_cast<long long>(n * 8.8 * 0.5);
    if (sleeps > 0) {
        loop_.pause_begins(static_cast<int>(std::min<long long>(sleeps + 1, INT_MAX)));
    }
    for (long long i = 0; i < sleeps; ++i) {
        // No event runs here, but a stop asked from a signal handler is seen.
        if (stop_requested()) {
            cancel_flag_.raise(link::CancelReason::stop_requested);
            break;
        }
        loop_.sleep_ms(1);
    }
    loop_.sleep_ms(1);
    loop_.pump();
    return go_on();
}

// _ST: sends the text as _SC does, then closes the link and opens it again after the unit
// has had 4.5 s to restart.
ScriptEngine::Outcome ScriptEngine::restart_unit(std::string_view line) {
    const auto text = quoted_text(line);
    if (!text) {
        return go_on();
    }
    if (link_restart_ == nullptr) {
        operator_.message(kRestartUnavailable);
        return stop();
    }
    const Outcome sent = send_command(line);
    if (!sent.go_on) {
        return sent;
    }
    link_restart_->close_link();
    {
        // The link is closed on purpose: a stop ends the pause, but no port is lost.
        const link::CommandExchange::LinkRestartScope restarting(exchange_);
        exchange_.pause(4500);
    }
    // Also after a stop, so that the link is left open as it was.
    link_restart_->reopen_link();
    if (!exchange_.link_open()) {
        operator_.message(kUnableToConnect);
        return stop();
    }
    return go_on();
}

}  // namespace quillon::script
