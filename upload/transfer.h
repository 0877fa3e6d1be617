#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>

#include "link/command_exchange.h"
#include "link/engine_events.h"
#include "link/ethernet_control.h"
#include "platform/client_socket.h"
#include "platform/event_loop.h"
#include "platform/operator.h"
#include "platform/serial_port.h"
#include "upload/data_file.h"
#include "upload/load_progress.h"
#include "upload/upload_parameters.h"

namespace quillon::upload {

// What "Send File" needs of the script engine and the Ethernet keep-alive, which live
// elsewhere. Each may be left empty.
struct SendFileHooks {
    // The keep-alive must not slip "\r\n" into the data: off for the upload, on after it.
    std::function<void(bool enabled)> set_keep_alive;
    // Empties the script's line store.
    std::function<void()> clear_script;
    // Where the file chooser opens.
    std::function<std::string()> current_dir;
};

// Moves the bytes of one file into the unit: the upload, told to whoever shows its progress,
// with the prompt wait after it (upload), the raw send (send_file), the block writer both
// use (SendByte), and the hidden menu command "Send File" (send_chosen_file).
//
// The abort signal is the run's cancel_flag, the same flag the command exchange and the
// script engine hold; the progress window's Cancel raises it through the tool, and a new
// upload clears it.
class Transfer {
  public:
    static constexpr std::size_t kUploadBlock = 2000;
    static constexpr std::size_t kRawBlock = 4000;
    // Polls of 1 ms: the output buffer must drain, and the unit raise CTS, within these; a
    // slow line is given longer (drain_limit_ms, cts_limit_ms).
    static constexpr int kDrainPolls = 15000;
    static constexpr int kCtsPolls = 5000;
    // Bytes a UART's transmit FIFO takes from the system's output queue ahead of the line.
    static constexpr std::size_t kTransmitFifo = 16;
    static constexpr int kCommandTimerAfterUpload = 14000;

    Transfer(platform::EventLoop& loop, platform::SerialPort& serial,
             platform::ClientSocket& socket, platform::Operator& op,
             link::CommandExchange& exchange, link::EngineEvents& events,
             link::CancelFlag& cancel_flag, UploadParameters& parameters);
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Optional: without it the end of an upload over Ethernet clears TryEnetAgainFlag in the
    // exchange directly.
    void set_ethernet(link::EthernetControl* ethernet) { ethernet_ = ethernet; }
    void set_send_file_hooks(SendFileHooks hooks) { hooks_ = std::move(hooks); }
    // Told how each upload goes; nullptr (the default) for no one.
    void set_progress(LoadProgress* progress) {
        progress_ = progress != nullptr ? progress : &no_progress_;
    }
    // True from the start of a transfer to its end (for an upload, to the end of the prompt
    // wait). Events handled meanwhile may ask for another transfer; it is refused, since two
    // files mixed on one line would both arrive broken.
    bool busy() const { return busy_; }

    // How the last upload ended, for a record of the run.
    const UploadResult& last_upload() const { return last_upload_; }

    // Uploads `load.file_path`, whose size and checksum the header announced, and waits for
    // the unit's prompt when `load.prompt_after` says so. Answers how it ended; a failure
    // also raises cancel_flag (cancelled, failed, or no prompt) and tells the operator. The
    // load lasts to the end of the prompt wait; it began earlier when the caller opened a
    // CommandExchange::LoadScope before sending the header, and an Ethernet link made again
    // anywhere in it fails it.
    UploadResult upload(const FileLoad& load);
    // The window's "Upload File": the load the parameters set before describe.
    void upload_file() { upload(parameters_.file_load()); }
    // The bytes of file_path in blocks of 4000, with nothing around them. Stops at the
    // first block that does not reach the link. True when the whole file went out (nothing
    // to send for an empty file); false when it could not be opened, summed or sent whole.
    bool send_file();
    // Hands `bytes` (at most 4000) to the open link; on the serial port waits until they
    // have left the PC and the unit holds CTS. False when the block failed: cancel_flag is
    // raised, and the operator told why unless the link was lost (the cancel message of the
    // upload says it). With no link at all nothing is sent and nothing is reported.
    bool SendByte(std::span<const std::uint8_t> bytes);
    // The menu command "Send File": asks for a file and uploads it with no header and no
    // prompt wait.
    void send_chosen_file();

  private:
    // Tells the operator that a transfer runs already; true when one does.
    bool refuse_while_busy();
    // Opens `path` for the blocks; its name is the one read errors give.
    FileHandle open_file(const std::string& path);
    // Reads the next `count` bytes of the file into the block buffer. A short read tells the
    // operator, raises cancel_flag and answers false: the rest of a file must never go out
    // as if it were the whole of it.
    bool read_block(std::FILE* file, std::size_t count);
    // One block of the upload: read, handed to the link, counted and stepped on the bar.
    bool upload_block(std::FILE* file, std::size_t count);
    bool send_serial(std::span<const std::uint8_t> bytes);
    // How long one pass of the drain wait may sleep.
    int drain_pass_ms(int polls_left) const;
    // The bounds of the drain wait and the CTS wait for a block of `block` bytes: the usual
    // polls, or the line time of what may be pending plus a margin where the line needs longer.
    int drain_limit_ms() const;
    int cts_limit_ms(std::size_t block) const;
    bool send_socket(std::span<const std::uint8_t> bytes);
    void await_prompt_after_upload(std::int32_t file_size);
    void fail(const std::string& text);
    void pause_after_load(int ms);

    platform::EventLoop& loop_;
    platform::SerialPort& serial_;
    platform::ClientSocket& socket_;
    platform::Operator& operator_;
    link::CommandExchange& exchange_;
    link::EngineEvents& events_;
    link::CancelFlag& cancel_flag_;
    NoLoadProgress no_progress_;
    LoadProgress* progress_ = &no_progress_;
    UploadParameters& parameters_;
    link::EthernetControl* ethernet_ = nullptr;
    SendFileHooks hooks_;
    // Set while an upload runs on a link that was open when it began: losing it mid-way
    // leaves the unit with part of the file, which must not pass for a complete upload.
    bool link_in_use_ = false;
    bool busy_ = false;
    UploadResult last_upload_;
    std::string file_path_;  // the file being read
    std::int64_t file_position_ = 0;
    std::array<std::uint8_t, kRawBlock> block_{};
};

}  // namespace quillon::upload
