#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/unit_options.h"

namespace quillon::sim {

// What the unit model needs from whoever carries its bytes: a wire, a clock and a CTS line.
class UnitHost {
  public:
    virtual ~UnitHost() = default;

    virtual void send_to_tool(std::string_view bytes) = 0;
    virtual void set_cts(bool raised) = 0;
    virtual void drop_link() = 0;
    virtual void after_ms(int ms, std::function<void()> action) = 0;
};

struct StoredFile {
    std::string load_address;
    std::string version;
    std::int64_t announced_size = 0;
    std::uint32_t announced_checksum = 0;
    std::vector<std::uint8_t> data;
    std::uint32_t checksum = 0;  // 16-bit additive checksum of `data`
    bool checksum_ok() const { return checksum == announced_checksum; }
};

// The unit's command line: echo, prompt, loader mode, VER, and the upload header followed by
// exactly the announced raw bytes.
class UnitModel {
  public:
    UnitModel(UnitOptions options, UnitHost& host);

    void receive(std::span<const std::uint8_t> bytes);
    void receive(std::string_view text);
    // A new link has opened. After a drop the unit listens again, as a unit that has reset
    // its interface would: a half-typed line and a half-received file are forgotten, and the
    // link is dropped after so many bytes only once (on a given line, as often as was asked).
    void link_opened();

    bool in_loader() const { return in_loader_; }
    bool in_data_phase() const { return data_remaining_ > 0; }
    const std::vector<std::uint8_t>& received() const { return received_; }
    const std::vector<std::string>& lines() const { return lines_; }
    const std::vector<StoredFile>& stored() const { return stored_; }
    const UnitOptions& options() const { return options_; }

    std::function<void(const StoredFile&)> on_stored;
    std::function<void(const std::string&)> on_line;

    static std::uint32_t checksum16(std::span<const std::uint8_t> bytes, std::uint32_t start = 0);

  private:
    void take_data(std::span<const std::uint8_t> bytes);
    void take_command_byte(std::uint8_t byte);
    void run_line(const std::string& line);
    bool begin_upload(const std::string& line);
    void finish_upload();
    void answer(std::string text);
    char current_prompt() const;
    // Says nothing at all: silent from the start, or muted by an upload header.
    bool quiet() const { return options_.silent || muted_; }
    std::string version_answer() const;
    void flood(std::int64_t remaining);

    UnitOptions options_;
    UnitHost& host_;
    bool in_loader_ = false;
    bool dropped_ = false;
    int drops_left_ = 0;  // of the drops on a line that begins with options_.drop_on
    bool muted_ = false;
    std::string line_;
    std::uint8_t last_byte_ = 0;
    std::vector<std::uint8_t> received_;
    std::vector<std::string> lines_;
    std::vector<StoredFile> stored_;
    StoredFile upload_;
    std::int64_t data_remaining_ = 0;
};

}  // namespace quillon::sim
