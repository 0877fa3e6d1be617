/*
 * Carries out the commands that test something and then let the rest of their line run, along with
 * the message and question commands. Version and text conditions look at state_.qc_reply, while
 * _DO and _DC look at the answer that ask_question left in state_. Nothing carried is executed
 * here: conditional_line returns it in the Outcome for the caller to run. A condition that fails
 * or cannot be read lets the script go on without its line.
 */
#include <utility>

#include "script_engine/script_engine.h"
#include "script_engine/script_messages.h"
#include "script_engine/script_text.h"

namespace quillon::script {

// Called once the condition is known to hold, so the operator hears of a missing line only when it
// would have run.
ScriptEngine::Outcome ScriptEngine::conditional_line(std::string line, const char* missing_line) {
    if (line.empty()) {
        operator_.message(missing_line);
        return go_on();
    }
    return {true, std::move(line)};
}

ScriptEngine::Outcome ScriptEngine::version_condition(std::string_view line, VersionPart part,
                                                      Compare compare) {
    const ParsedCondition parsed = condition_parts(line);
    if (parsed.form == ConditionForm::no_quote) {
        return go_on();
    }
    if (parsed.form == ConditionForm::unclosed) {
        operator_.message(unclosed_condition(line));
        return go_on();
    }
    const std::string text = replace_escape(parsed.parts.text, "\\r", '\r');
    // The condition is parsed before the version is read, so a missing closing quote is reported
    // even when the reply holds no version.
    const auto version = read_version(state_.qc_reply);
    if (!version) {
        operator_.message(kNoVersionInfo);
        return go_on();
    }
    const int wanted = read_int(text);
    // Only one part is compared, never the whole version: for 3.1, a minor part of at least 5
    // fails (1 >= 5), although 3.1 is later than 2.5.
    const int value = part == VersionPart::major ? version->major : version->minor;
    const bool holds = compare == Compare::at_least ? value >= wanted : value < wanted;
    if (!holds) {
        return go_on();
    }
    return conditional_line(parsed.parts.conditional_line, kNoLineAfterCsCn);
}

ScriptEngine::Outcome ScriptEngine::text_condition(std::string_view line, TextTest test) {
    const ParsedCondition parsed = condition_parts(line);
    if (parsed.form == ConditionForm::no_quote) {
        return go_on();
    }
    if (parsed.form == ConditionForm::unclosed) {
        operator_.message(unclosed_condition(line));
        return go_on();
    }
    // The script spells line ends as a backslash with r or n. They become real control characters
    // first, since equals compares the whole reply, line ends included.
    const std::string text =
        replace_escape(replace_escape(parsed.parts.text, "\\r", '\r'), "\\n", '\n');
    bool holds = false;
    switch (test) {
        case TextTest::equals:
            holds = state_.qc_reply == text;
            break;
        case TextTest::contains:
            // An empty text is found at position 0 of any reply, so contains would then hold and
            // lacks would fail.
            holds = state_.qc_reply.find(text) != std::string::npos;
            break;
        case TextTest::lacks:
            holds = state_.qc_reply.find(text) == std::string::npos;
            break;
    }
    if (!holds) {
        return go_on();
    }
    return conditional_line(parsed.parts.conditional_line,
                            test == TextTest::equals ? kNoLineAfterCe : kNoLineAfterCsCn);
}

ScriptEngine::Outcome ScriptEngine::major_at_least(std::string_view line) {
    return version_condition(line, VersionPart::major, Compare::at_least);
}
ScriptEngine::Outcome ScriptEngine::major_less(std::string_view line) {
    return version_condition(line, VersionPart::major, Compare::less);
}
ScriptEngine::Outcome ScriptEngine::minor_at_least(std::string_view line) {
    return version_condition(line, VersionPart::minor, Compare::at_least);
}
ScriptEngine::Outcome ScriptEngine::minor_less(std::string_view line) {
    return version_condition(line, VersionPart::minor, Compare::less);
}
ScriptEngine::Outcome ScriptEngine::reply_equals(std::string_view line) {
    return text_condition(line, TextTest::equals);
}
ScriptEngine::Outcome ScriptEngine::reply_contains(std::string_view line) {
    return text_condition(line, TextTest::contains);
}
ScriptEngine::Outcome ScriptEngine::reply_lacks(std::string_view line) {
    return text_condition(line, TextTest::lacks);
}

// _DM: a message of one or more lines; the command buffer is not touched.
ScriptEngine::Outcome ScriptEngine::show_message(std::string_view line) {
    const auto text = quoted_text(line);
    if (text) {
        operator_.message(replace_escape(*text, "^M", '\r'));
    }
    return go_on();
}

// _DQ: the answer lasts until the next question, across scripts.
ScriptEngine::Outcome ScriptEngine::ask_question(std::string_view line) {
    const auto text = quoted_text(line);
    // A line without usable text asks nothing and leaves the earlier answer in force.
    if (!text) {
        return go_on();
    }
    state_.query_asked = true;
    state_.query_ok = operator_.ask_ok_cancel(kQueryTitle, replace_escape(*text, "^M", '\r'));
    return go_on();
}

ScriptEngine::Outcome ScriptEngine::answer_condition(std::string_view line, bool wanted_ok,
                                                     const char* missing_line) {
    // query_asked keeps "never asked" apart from "cancelled"; without it, a query_ok of false
    // would let _DC run its line before any question.
    if (!state_.query_asked || state_.query_ok != wanted_ok) {
        return go_on();
    }
    const auto argument = word_argument(line);
    if (!argument) {
        return go_on();
    }
    return conditional_line(*argument, missing_line);
}

ScriptEngine::Outcome ScriptEngine::if_ok(std::string_view line) {
    return answer_condition(line, true, kNoLineAfterDo);
}
ScriptEngine::Outcome ScriptEngine::if_cancel(std::string_view line) {
    return answer_condition(line, false, kNoLineAfterDc);
}

}  // namespace quillon::script
