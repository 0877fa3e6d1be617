#include "upload/transfer.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <utility>

#include "link/exchange_state.h"
#include "link/serial_close.h"
#include "link/stop_check.h"
#include "platform/handed_output.h"
#include "upload/file_checksum.h"
#include "upload/transfer_header.h"
#include "upload/transfer_messages.h"

namespace quillon::upload {

namespace {

// The unit's own slack on top of the time it is given after the data.
constexpr int kExtraTicks = 120;

}  // namespace

Transfer::Transfer(platform::EventLoop& loop, platform::SerialPort& serial,
                   platform::ClientSocket& socket, platform::Operator& op,
                   link::CommandExchange& exchange, link::EngineEvents& events,
                   link::CancelFlag& cancel_flag, UploadParameters& parameters)
    : loop_(loop),
      serial_(serial),
      socket_(socket),
      operator_(op),
      exchange_(exchange),
      events_(events),
      cancel_flag_(cancel_flag),
      parameters_(parameters) {}

bool Transfer::refuse_while_busy() {
    if (busy_) {
        operator_.message(kTransferBusy);
    }
    return busy_;
}

FileHandle Transfer::open_file(const std::string& path) {
    file_path_ = path;
    FileHandle file = open_regular_file(path);
    if (file) {
        // Blocks go straight from the file into the block buffer.
        std::setvbuf(file.get(), nullptr, _IONBF, 0);
    }
    file_position_ = 0;
    return file;
}

bool Transfer::read_block(std::FILE* file, std::size_t count) {
    const std::size_t got = std::fread(block_.data(), 1, count, file);
    if (got != count) {
        fail(error_reading(file_path_, file_position_ + static_cast<long long>(got)));
        return false;
    }
    file_position_ += static_cast<std::int64_t>(count);
    return true;
}

void Transfer::fail(const std::string& text) {
    parameters_.message_text = text;
    operator_.message(parameters_.message_text);
    cancel_flag_.raise(link::CancelReason::upload_failed);
}

bool Transfer::upload_block(std::FILE* file, std::size_t count) {
    if (!read_block(file, count)) {
        return false;
    }
    loop_.pump();
    if (SendByte(std::span(block_).first(count))) {
        progress_->bytes_sent(static_cast<std::int64_t>(count), loop_.now_ms());
    }
    progress_->block_done();
    return true;
}

UploadResult Transfer::upload(const FileLoad& load) {
    if (refuse_while_busy()) {
        return {};
    }
    UploadParameters& p = parameters_;
    last_upload_ = {};
    p.upload_done = false;
    FileHandle file = open_file(load.file_path);
    if (!file) {
        p.message_text = error_opening(load.file_path);
        operator_.message(p.message_text);
        p.upload_done = true;
        return last_upload_;
    }
    // A load that began with its header counts from there; "Send File" begins it here.
    const link::CommandExchange::LoadScope load_in_progress(exchange_);
    busy_ = true;
    constexpr auto kBlock = static_cast<std::int32_t>(kUploadBlock);
    const std::int32_t block_count = load.file_size / kBlock;
    const std::int32_t remainder = std::max(load.file_size - block_count * kBlock, 0);

    events_.link_changes_allowed(false);
    if (serial_.is_open()) {
        serial_.flush_in();
        serial_.flush_out();
        serial_.process_communications();
    }
    const bool terminal_off = !load.terminal_open;
    if (terminal_off) {
        events_.typing_allowed(false);
    }
    cancel_flag_.clear();
    progress_->load_started(load, block_count, loop_.now_ms());
    // Lets the window be drawn before the first block goes out.
    loop_.pump();
    loop_.sleep_ms(100);

    link_in_use_ = exchange_.link_open();
    if (block_count <= 0) {
        // A file shorter than one block (an empty one too) goes out whatever cancel_flag says.
        upload_block(file.get(), static_cast<std::size_t>(remainder));
    } else {
        bool read_ok = true;
        for (std::int32_t block = 0; block < block_count; ++block) {
            if (cancel_flag_) {
                break;
            }
            read_ok = upload_block(file.get(), kUploadBlock);
            if (!read_ok) {
                break;
            }
            if (serial_.is_open()) {
                serial_.process_communications();
            }
            loop_.pump();
        }
        if (read_ok && !cancel_flag_ && remainder > 0) {
            if (upload_block(file.get(), static_cast<std::size_t>(remainder))) {
                loop_.pump();
            }
        }
    }
    link_in_use_ = false;

    file.reset();
    progress_->load_ended();
    loop_.pump();
    events_.link_changes_allowed(true);
    p.upload_done = true;

    bool incomplete_told = false;
    if (cancel_flag_) {
        loop_.sleep_ms(500);
        loop_.pump();
        // What cut the data short and a wait has not told yet comes first: a serial device
        // gone, an Ethernet link made again.
        exchange_.keep_waiting();
        p.message_text = upload_incomplete(load.file_path);
        operator_.message(p.message_text);
        incomplete_told = true;
    } else {
        // Up to what _LP asks, hours if it likes; a stop ends it as it ends a _DY.
        exchange_.pause(load.pause_ms);
    }
    loop_.pump();
    if (terminal_off) {
        events_.typing_allowed(true);
    }

    // A cancelled upload still asks: the unit must be back at its prompt before the next line.
    if (load.prompt_after && exchange_.link_open()) {
        await_prompt_after_upload(load.file_size);
    }
    loop_.pump();
    loop_.pump();
    if (socket_.is_connected()) {
        if (ethernet_ != nullptr) {
            ethernet_->set_reconnecting(false);
        } else {
            exchange_.set_try_again(false);
        }
    }
    // The end of the load. A link made again that no wait has seen yet (its loss handled in
    // the last pumps) fails it here: the unit on the new link never got the file.
    if (!exchange_.keep_waiting() && exchange_.load_link_rebuilt() && !incomplete_told) {
        p.message_text = upload_incomplete(load.file_path);
        operator_.message(p.message_text);
    }
    last_upload_.completed = !cancel_flag_;
    busy_ = false;
    return last_upload_;
}

// Every wait here ends at its next check once the exchange says the run may not wait any
// longer (a stop, a lost serial device, a load whose link was made again): then no further
// attempt is made, and no message claims that the unit failed to answer.
void Transfer::await_prompt_after_upload(std::int32_t file_size) {
    if (!exchange_.keep_waiting()) {
        return;
    }
    const int wait = prompt_wait_after_upload(file_size);
    events_.status(kWaitingForPrompt1);
    if (wait > 0) {
        if (!exchange_.pause(wait / 2)) {
            return;
        }
        events_.status(kWaitingForPrompt2);
        loop_.pump();
        if (!exchange_.pause(wait / 2)) {
            return;
        }
        events_.status(kWaitingForPrompt3);
    }
    exchange_.set_prompt_char(exchange_.state().PromptChar2);
    // The prompt waits after a load give the unit as long as this one, until the next loader
    // check or load; a unit that needed the third attempt gets the usual wait again.
    const int load_wait = wait + kExtraTicks;
    exchange_.set_prompt_wait_ticks(load_wait);
    if (socket_.is_connected()) {
        exchange_.CommandTimer().set_interval(wait + kCommandTimerAfterUpload);
    }
    loop_.sleep_ms(100);
    loop_.pump();

    bool prompt = exchange_.await_prompt(link::PromptWait{"\r", load_wait});
    if (!prompt && exchange_.keep_waiting()) {
        events_.status(kWaitingForPrompt4);
        exchange_.pause(2500);
        loop_.pump();
        prompt = exchange_.await_prompt(link::PromptWait{"\r", load_wait});
    }
    if (!prompt && exchange_.keep_waiting()) {
        if (socket_.is_connected()) {
            exchange_.pause(2000);
        }
        exchange_.set_prompt_wait_ticks(link::ExchangeState::kUsualPromptWaitTicks);
        prompt = exchange_.await_prompt(
            link::PromptWait{"\r", link::ExchangeState::kUsualPromptWaitTicks});
        if (!prompt && exchange_.keep_waiting()) {
            operator_.message(kNoPromptAfterUpload);
            if (!exchange_.link_open()) {
                operator_.message(kCommunicationsLost);
            }
            cancel_flag_.raise(link::CancelReason::no_prompt_after_upload);
        }
    }
    last_upload_.prompt_returned = prompt;
    exchange_.CommandTimer().set_interval(kCommandTimerAfterUpload);
}

bool Transfer::SendByte(std::span<const std::uint8_t> bytes) {
    // A stop, a lost serial device, a load whose Ethernet link was made again: nothing more
    // may go. On a new link it would land in a fresh unit as the start of something else.
    if (!exchange_.keep_waiting()) {
        return false;
    }
    switch (exchange_.link().active()) {
        case link::LinkKind::serial:
            return send_serial(bytes);
        case link::LinkKind::ethernet:
            return send_socket(bytes);
        case link::LinkKind::none:
            break;
    }
    // With no link at all the upload runs through quietly; a link lost in the middle of one
    // leaves the unit with part of the file, and the upload must say so.
    if (link_in_use_) {
        cancel_flag_.raise(link::CancelReason::link_lost_during_upload);
        return false;
    }
    return true;
}

bool Transfer::send_serial(std::span<const std::uint8_t> bytes) {
    // A block that does not fit whole is refused, never split.
    if (serial_.out_free() < bytes.size()) {
        fail(kOutputBufferOverflow);
        return false;
    }
    platform::Timer& command_timer = exchange_.CommandTimer();
    command_timer.set_enabled(true);
    const bool written =
        exchange_.link().send(bytes, link::SendPolicy::upload_block) == link::SendStatus::sent;
    command_timer.set_enabled(false);
    if (!written) {
        fail(kOutputBufferOverflow);
        return false;
    }

    const int drain_limit = drain_limit_ms();
    for (int polls = 0; serial_.out_used() != 0;) {
        if (!exchange_.keep_waiting()) {
            return false;
        }
        loop_.pump();
        polls += link::pass_until_stop_check(loop_, drain_pass_ms(drain_limit - polls));
        if (polls >= drain_limit) {
            fail(kOutputNeverEmpties);
            return false;
        }
    }
    // A port closed meanwhile took its output buffer with it.
    if (!serial_.is_open()) {
        cancel_flag_.raise(link::CancelReason::link_lost_during_upload);
        return false;
    }

    // A unit that writes its flash holds CTS low and so paces the transfer.
    if (!serial_.cts()) {
        const int cts_limit = cts_limit_ms(bytes.size());
        progress_->waiting_for_cts(true);
        for (int polls = 0; !serial_.cts();) {
            if (!exchange_.keep_waiting()) {
                progress_->waiting_for_cts(false);
                return false;
            }
            loop_.pump();
            loop_.sleep_ms(1);
            if (++polls >= cts_limit) {
                progress_->waiting_for_cts(false);
                fail(kCtsNotSet);
                return false;
            }
        }
        progress_->waiting_for_cts(false);
    }
    serial_.flush_out();
    return true;
}

// The drain wait counts its polls in milliseconds, but on a slow line it need not wake every
// millisecond. While the port's own buffer holds bytes, the port reports each step as the
// device takes them, and the pass sleeps until then. Bytes the system has taken leave without
// a word: the pass sleeps until the line should have carried them. A UART's transmit FIFO
// takes its last bytes before they are on the line, and the system then counts them as gone:
// the sleep stops short of them, so that the next block follows as soon as the buffer is
// empty, as it would with a poll every millisecond.
int Transfer::drain_pass_ms(int polls_left) const {
    const int most = std::max(polls_left, 1);
    const std::size_t in_system = serial_.out_used_by_system();
    if (serial_.out_used() > in_system) {
        return most;
    }
    const std::size_t before_fifo = in_system > kTransmitFifo ? in_system - kTransmitFifo : 0;
    const std::int64_t line_ms = platform::line_time_ms(serial_.line_settings(), before_fifo);
    return static_cast<int>(std::clamp<std::int64_t>(line_ms, 1, most));
}

// A bound that a healthy line must break is no bound: at 1200 baud a block of 2000 bytes takes
// 16.7 s of line time, more than the usual 15000 polls. What the system holds unseen ahead of
// the port's own bytes leaves first (a pseudo-terminal takes about 12 KB without counting it),
// so the drain wait allows for the most a system is taken to hold so, as a close does.
int Transfer::drain_limit_ms() const {
    const std::size_t pending = serial_.out_used() + platform::HandedOutput::kMostHeldUncounted;
    const std::int64_t needed =
        platform::line_time_ms(serial_.line_settings(), pending) + link::kCloseMarginMs;
    return static_cast<int>(std::clamp<std::int64_t>(needed, kDrainPolls, INT_MAX));
}

// A unit may hold CTS low until it has taken and stored the whole block, and on a slow line
// the block may still be on its way when the port has handed it on.
int Transfer::cts_limit_ms(std::size_t block) const {
    const std::int64_t needed =
        platform::line_time_ms(serial_.line_settings(), block) + link::kCloseMarginMs;
    return static_cast<int>(std::clamp<std::int64_t>(needed, kCtsPolls, INT_MAX));
}

bool Transfer::send_socket(std::span<const std::uint8_t> bytes) {
    switch (exchange_.link().send(bytes, link::SendPolicy::upload_block)) {
        case link::SendStatus::sent:
            return true;
        case link::SendStatus::socket_takes_nothing:
            fail(kSocketTakesNothing);
            return false;
        case link::SendStatus::socket_lost:
        case link::SendStatus::no_link:
            cancel_flag_.raise(link::CancelReason::link_lost_during_upload);
            return false;
        case link::SendStatus::serial_full:
        case link::SendStatus::wait_ended:
            break;
    }
    return false;
}

bool Transfer::send_file() {
    if (refuse_while_busy()) {
        return false;
    }
    UploadParameters& p = parameters_;
    FileHandle file = open_file(p.file_path);
    if (!file) {
        p.message_text = error_opening(p.file_path);
        operator_.message(p.message_text);
        return false;
    }
    // A size that could not be refreshed would send the wrong number of bytes.
    if (get_file_checksum(p, operator_) != 1) {
        return false;
    }
    if (p.file_size <= 0) {
        return true;
    }
    const auto size = static_cast<std::size_t>(p.file_size);
    const link::CommandExchange::LoadScope load(exchange_);
    busy_ = true;
    link_in_use_ = exchange_.link_open();
    const auto send = [&](std::size_t count) {
        return read_block(file.get(), count) && SendByte(std::span(block_).first(count));
    };
    bool sent = true;
    if (size <= kRawBlock) {
        sent = send(size);
    } else {
        // A block that failed leaves a hole in what the unit gets: nothing after it may go.
        for (std::size_t block = 0; sent && block < size / kRawBlock; ++block) {
            sent = send(kRawBlock);
            loop_.pump();
        }
        const std::size_t rest = size % kRawBlock;
        if (sent) {
            sent = read_block(file.get(), rest);
        }
        if (sent) {
            loop_.pump();
            sent = SendByte(std::span(block_).first(rest));
        }
    }
    link_in_use_ = false;
    busy_ = false;
    return sent;
}

void Transfer::send_chosen_file() {
    if (refuse_while_busy()) {
        return;
    }
    const std::string initial_dir = hooks_.current_dir ? hooks_.current_dir() : std::string{};
    const std::optional<std::string> chosen = operator_.choose_file(kScriptFileFilter, initial_dir);
    if (!chosen) {
        return;
    }
    if (hooks_.set_keep_alive) {
        hooks_.set_keep_alive(false);
    }
    events_.busy(true);
    if (hooks_.clear_script) {
        hooks_.clear_script();
    }

    UploadParameters& p = parameters_;
    cancel_flag_.clear();
    p.prompt_after_upload = false;
    if (chosen->size() > UploadParameters::kFilePathMax) {
        p.message_text = path_too_long(*chosen);
        operator_.message(p.message_text);
    } else {
        p.file_path = *chosen;
        // A file whose size is not known cannot be sent whole.
        if (get_file_checksum(p, operator_) == 1) {
            upload_file();
        }
    }

    events_.busy(false);
    if (hooks_.set_keep_alive) {
        hooks_.set_keep_alive(true);
    }
}

}  // namespace quillon::upload
