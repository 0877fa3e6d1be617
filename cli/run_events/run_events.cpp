/*
 * Writes run events as single lines of JSON and reads them back. The kind of an event decides its
 * one top-level key, and decode_event recognises the kind by that same key, so both functions must
 * change together. Texts are shortened and made valid UTF-8 before they reach the JSON library,
 * whose dump throws on invalid UTF-8.
 */
#include "cli/run_events/run_events.h"

#include <nlohmann/json.hpp>

#include "cli/report_text.h"

namespace quillon::cli::production {

namespace {

using Json = nlohmann::json;

// Well below the 4096 bytes a pipe takes in one piece, with room for the other fields.
constexpr std::size_t kTextMax = 300;

// The cut counts bytes and may split a character, so as_utf8 has to come after it to make the rest
// valid. A byte it converts grows to two: 300 bytes of Latin-1 letters become 600.
std::string cut(std::string_view text) {
    return as_utf8(text.substr(0, kTextMax));
}

}  // namespace

std::string encode_event(const RunEvent& event) {
    Json json;
    switch (event.kind) {
        case RunEvent::Kind::line:
            json["line"] = {{"number", event.line_number}, {"text", cut(event.text)}};
            break;
        case RunEvent::Kind::upload:
            json["upload"] = {
                {"file", cut(event.file)},
                {"sent", event.bytes_sent},
                {"total", event.bytes_total},
                {"bytes_per_second",
                 event.bytes_per_second ? Json(*event.bytes_per_second) : Json(nullptr)},
                {"ms_left", event.ms_left ? Json(*event.ms_left) : Json(nullptr)},
                {"waiting_for_cts", event.waiting_for_cts}};
            break;
        case RunEvent::Kind::upload_end:
            json["upload_end"] = true;
            break;
    }
    // Without an indent, dump writes no line breaks and escapes those inside texts, so the one
    // added here is the only one in the line.
    return json.dump() + "\n";
}

std::optional<RunEvent> decode_event(std::string_view line) {
    // With exceptions off, broken JSON gives a discarded value. That is not an object, so the
    // check below turns it away together with arrays and bare numbers.
    const Json json = Json::parse(line, nullptr, false);
    if (!json.is_object()) {
        return std::nullopt;
    }
    RunEvent event;
    // at() throws on a missing field and get() on a wrong type, so an event filled in halfway is
    // never returned.
    try {
        if (const auto found = json.find("line"); found != json.end()) {
            event.kind = RunEvent::Kind::line;
            event.line_number = found->at("number").get<std::size_t>();
            event.text = found->at("text").get<std::string>();
            return event;
        }
        if (const auto found = json.find("upload"); found != json.end()) {
            event.kind = RunEvent::Kind::upload;
            event.file = found->at("file").get<std::string>();
            event.bytes_sent = found->at("sent").get<std::int64_t>();
            event.bytes_total = found->at("total").get<std::int64_t>();
            if (const Json& rate = found->at("bytes_per_second"); !rate.is_null()) {
                event.bytes_per_second = rate.get<double>();
            }
            if (const Json& left = found->at("ms_left"); !left.is_null()) {
                event.ms_left = left.get<std::int64_t>();
            }
            event.waiting_for_cts = found->at("waiting_for_cts").get<bool>();
            return event;
        }
        if (json.contains("upload_end")) {
            event.kind = RunEvent::Kind::upload_end;
            return event;
        }
    } catch (const Json::exception&) {
        // A field missing or of the wrong kind: no event of ours.
    }
    return std::nullopt;
}

}  // namespace quillon::cli::production
