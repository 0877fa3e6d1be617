#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "link/active_link.h"
#include "link/cancel_flag.h"
#include "link/ethernet_control.h"
#include "link/exchange_state.h"
#include "link/terminal_sink.h"
#include "platform/client_socket.h"
#include "platform/event_loop.h"
#include "platform/operator.h"
#include "platform/serial_port.h"
#include "platform/timer.h"

namespace quillon::link {

inline constexpr const char* kOutputBufferOverflow =
    "Error! Communications Port Output Buffer Overflow";
inline constexpr const char* kCommandTimeout =
    "Timeout error! Connection failure! Please check RS232/Ethernet connection. Exiting script.";
inline constexpr const char* kSerialPortLost =
    "Error! Serial port lost: the device was removed or closed. Check RS232 connection. Exiting "
    "script.";
// A load whose Ethernet link was made again between its header and the end of the prompt wait
// after its data: the unit starts afresh on a new link, so it has lost the file.
inline constexpr const char* kLinkRebuiltDuringLoad =
    "Error! The Ethernet connection was lost during the upload and made again: the unit did "
    "not receive the whole file. Cancel upload.";

// One wait for the unit's prompt: the text sent to ask for it, and how long the wait may
// last on the serial link, in ticks. Over Ethernet the command's own time-out applies.
struct PromptWait {
    std::string_view text;
    int ticks;
};

// Sends commands to the unit over the active link and collects its replies up to the prompt.
class CommandExchange : private ReplyCollector {
  public:
    static constexpr int kCommandTimeoutMs = 15000;

    CommandExchange(platform::EventLoop& loop, platform::SerialPort& serial,
                    platform::ClientSocket& socket, platform::Operator& op,
                    std::unique_ptr<platform::Timer> command_timer, CancelFlag& cancel_flag);
    ~CommandExchange() override;
    CommandExchange(const CommandExchange&) = delete;
    CommandExchange& operator=(const CommandExchange&) = delete;

    void set_ethernet(EthernetControl* ethernet) { ethernet_ = ethernet; }
    // The link every sender uses; the exchange collects what it receives.
    ActiveLink& link() { return link_; }

    // What the exchange keeps; it changes only through the operations below.
    const ExchangeState& state() const { return state_; }
    platform::Timer& CommandTimer() { return *command_timer_; }

    // The prompt characters of the unit's command line and of its loader, the command that
    // asks it into loader mode, and the word that starts an upload header.
    void set_prompt_chars(char command_prompt, char loader_prompt) {
        state_.PromptChar1 = command_prompt;
        state_.PromptChar2 = loader_prompt;
    }
    void set_loader_mode_command(std::string command) {
        state_.LoaderModeCommand = std::move(command);
    }
    void set_load_command(std::string word) { state_.load_command = std::move(word); }
    // How long the prompt waits that give no length of their own last from now on.
    void set_prompt_wait_ticks(int ticks) { state_.prompt_wait_ticks = ticks; }
    // How many characters of a reply come before a prompt character counts as its end.
    void set_prompt_min_pos(int position) { state_.prompt_min_pos = position; }
    // Set while the one reconnection after a time-out is under way.
    void set_try_again(bool trying) { state_.TryEnetAgainFlag = trying; }
    // The wait for a reply ends as failed: what was collected answers something else, or
    // nothing at all.
    void fail_reply() { state_.reply_failed = true; }
    // A reply is awaited from now on: what arrives is collected into an empty reply buffer
    // until the prompt ends it.
    void expect_reply();
    // No reply is awaited any more, and no command time-out may follow.
    void stop_collecting();

    // While it lives, the exchange is probing: a prompt check of a port or a new link, whose
    // failures stop no script and whose waits are short. The earlier state comes back after.
    class ProbingScope {
      public:
        explicit ProbingScope(CommandExchange& exchange)
            : state_(exchange.state_), was_probing_(state_.probing) {
            state_.probing = true;
        }
        ~ProbingScope() { state_.probing = was_probing_; }
        ProbingScope(const ProbingScope&) = delete;
        ProbingScope& operator=(const ProbingScope&) = delete;

      private:
        ExchangeState& state_;
        bool was_probing_;
    };

    bool serial_open() const { return link_.serial_open(); }
    bool ethernet_up() const { return link_.ethernet_up(); }
    bool link_open() const { return serial_open() || ethernet_up(); }

    // Stores a command for SendCmd_WaitReply and resend_cmd. A text longer than the store
    // holds is refused with a message, and the stored command is left as it was.
    bool set_command_text(std::string_view text);
    // Whether `text` fits the store; when it does not, the operator is told that nothing was
    // sent and that the script ends.
    bool fits_command_text(std::string_view text);
    // The collected reply: reply_buffer up to its first zero byte.
    std::string reply_text() const;
    // How many Ethernet links have come up so far. A reply is an answer to its command only
    // while this stays the same: a new link starts with a prompt check of its own.
    std::uint64_t links_made() const;

    // Asks the unit `command` and answers its reply, line ends and all: what arrived up to
    // the prompt (a prompt character counts only after `prompt_min_pos` characters),
    // waited for for at most `pass_limit` passes and then given 100 ms for the unit's last
    // bytes. The reply is empty when no link was open, nothing came, or the link was made
    // again meanwhile (the new link's prompt check was answered, not this command); a wait
    // that ended without the prompt answers what had arrived. Nothing when the command does
    // not fit the store: the operator was told, and the script ends.
    std::optional<std::string> query(std::string_view command, int prompt_min_pos, int pass_limit);

    void SendString(std::string_view text);
    void resend_cmd();
    void set_prompt_char(char prompt) { state_.prompt_end_char = prompt; }
    void SendCmd_WaitReply(int pass_limit);
    // Sends the wait's text and waits for the awaited prompt character (state().
    // prompt_end_char): on the serial link for the wait's ticks (8 while probing), over
    // Ethernet as a command with its time-out. True when the prompt came.
    bool await_prompt(const PromptWait& wait);
    // The same, as long as the waits that give no length of their own last.
    bool await_prompt(std::string_view text) {
        return await_prompt(PromptWait{text, state_.prompt_wait_ticks});
    }

    // --- What every wait of a run obeys ---------------------------------------------------
    //
    // A rule that must hold at every wait lives here, in the one check every wait makes:
    // keep_waiting(). The reply and prompt waits of the exchange, the waits of the transfer
    // and the script's pauses all make it before each pass.

    // The operator's stop (Ctrl-C in quillon-cli, the desktop tool's Stop): answers true once
    // a stop has been asked for. It is asked from inside waits, also from the serial port's
    // string wait, and must be cheap; empty for none.
    void set_stop_request(std::function<bool()> requested) { stop_request_ = std::move(requested); }

    // While it lives a script runs. A stop asked for ends every wait, and a run that began on
    // a serial port ends wherever it is once that port has closed (its device gone): the
    // operator is told kSerialPortLost once, and no other link is tried instead.
    class RunScope {
      public:
        explicit RunScope(CommandExchange& exchange);
        ~RunScope();
        RunScope(const RunScope&) = delete;
        RunScope& operator=(const RunScope&) = delete;

      private:
        CommandExchange& exchange_;
    };
    // While it lives _ST has closed the link on purpose and opens it again after the unit's
    // restart: a serial port closed meanwhile is no lost device.
    class LinkRestartScope {
      public:
        explicit LinkRestartScope(CommandExchange& exchange) : exchange_(exchange) {
            exchange_.run_.restarting_link = true;
        }
        ~LinkRestartScope() { exchange_.run_.restarting_link = false; }
        LinkRestartScope(const LinkRestartScope&) = delete;
        LinkRestartScope& operator=(const LinkRestartScope&) = delete;

      private:
        CommandExchange& exchange_;
    };
    // While it lives a file is being loaded: from its header to the end of the prompt wait
    // after its data. A unit starts afresh on a new link, so an Ethernet link made again
    // meanwhile has lost the file, wherever the loss was handled. Scopes nest: the outermost
    // (the one opened before the header) counts.
    class LoadScope {
      public:
        explicit LoadScope(CommandExchange& exchange);
        ~LoadScope();
        LoadScope(const LoadScope&) = delete;
        LoadScope& operator=(const LoadScope&) = delete;

      private:
        CommandExchange& exchange_;
        bool outermost_;
    };
    // The Ethernet link was made again since the load under way began.
    bool load_link_rebuilt() const;

    // The check every wait makes before each pass. False once the wait must end: the operator
    // asked for a stop (during a run), the serial device the run began on is gone, or the
    // link of the load under way was made again. Each time it raises cancel_flag with the
    // reason (the first reason raised is kept), and it tells the operator, once, of a lost
    // device (kSerialPortLost) or a lost load (kLinkRebuiltDuringLoad). A probe's waits are
    // short and its failures stop nothing: while probing it answers true.
    bool keep_waiting();
    // Sleeps `ms` as EventLoop::sleep_ms does, handling no event, and asks keep_waiting()
    // every kStopCheckMs and at the end: false when the run may not wait any longer, the pause
    // then cut short. Otherwise the same time in all as one sleep.
    bool pause(int ms);

    // The serial collector: what the port delivers while a reply is awaited.
    void collect_serial_block(std::span<const std::uint8_t> block) override;
    // The command timer ran out: the one reconnection over Ethernet, else the time-out.
    void command_timed_out();

  private:
    bool awaiting_reply() const override { return state_.awaiting_reply; }
    void collect_socket_piece(std::span<const std::uint8_t> piece) override;
    // The serial port closed under a wait (a USB adapter pulled out): the script must stop,
    // and the operator learn why. A port that vanishes while it is probed only does not answer.
    void serial_port_lost();
    // Takes one block of at most 999 bytes into reply_buffer; true when the prompt ended it.
    bool collect(std::span<const std::uint8_t> block, bool any_prompt);
    bool stop_asked() const { return run_.active && stop_request_ && stop_request_(); }

    platform::EventLoop& loop_;
    platform::SerialPort& serial_;
    platform::Operator& operator_;
    std::unique_ptr<platform::Timer> command_timer_;
    CancelFlag& cancel_flag_;
    EthernetControl* ethernet_ = nullptr;
    std::function<bool()> stop_request_;
    struct Run {
        bool active = false;
        bool on_serial = false;  // a serial port was open when the run began
        bool restarting_link = false;
        bool serial_loss_told = false;
    } run_;
    struct Load {
        bool open = false;
        std::uint64_t links_at_start = 0;
        bool loss_told = false;
    } load_;
    ExchangeState state_;
    // Last, so that it goes first: nothing arrives for a collector that is being taken down.
    ActiveLink link_;
};

}  // namespace quillon::link
