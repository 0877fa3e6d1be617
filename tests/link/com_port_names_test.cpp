/*
 * Checks how an operator's COM number becomes a device name, and when that device counts as
 * existing. One table feeds numbers, naming styles and made-up environment variables through
 * ComPortNames; the other asks com_port_exists about a simulated serial port in different states.
 * The second rests on the first: under posix naming with no variables COM3 is /dev/ttyS2, so that
 * is the device it registers. Each test builds the objects it uses, so no state passes between
 * cases.
 */
#include "link/com_port_names.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "tests/support/case_name.h"
#include "tests/support/sim_platform.h"

namespace quillon::link {
namespace {

using platform::PortPresence;

// The map is moved into the returned lookup, which therefore owns its variables and can outlive
// this call. An unset name gives nullopt while a variable set to "" gives an empty string, so the
// cases can tell the two apart.
EnvLookup environment(std::map<std::string, std::string> variables) {
    return [variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
        const auto found = variables.find(std::string(name));
        if (found == variables.end()) {
            return std::nullopt;
        }
        return found->second;
    };
}

struct NameCase {
    const char* name;
    ComPortNames::Naming naming;
    std::map<std::string, std::string> variables;
    int com_number;
    // Empty when the number maps to no device, as for 0 and -1.
    std::optional<std::string> device;
};

class ComPortNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ComPortNameTest, MapsTheOperatorsNumberToADevice) {
    const NameCase& c = GetParam();
    const ComPortNames names(environment(c.variables), c.naming);
    EXPECT_EQ(names.device(c.com_number), c.device);
}

using Naming = ComPortNames::Naming;

// Posix names count from zero, so COM14 is ttyS13. The number in a variable's name must match as a
// whole: QUILLON_COM1 does not apply to COM10, which stays ttyS9.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ComPortNameTest,
    ::testing::Values(
        NameCase{"WindowsCom1", Naming::windows, {}, 1, "COM1"},
        NameCase{"WindowsCom16", Naming::windows, {}, 16, "COM16"},
        NameCase{
            "WindowsIgnoresTheVariable", Naming::windows, {{"QUILLON_COM2", "/dev/x"}}, 2, "COM2"},
        NameCase{"PosixCom1IsTtyS0", Naming::posix, {}, 1, "/dev/ttyS0"},
        NameCase{"PosixCom14IsTtyS13", Naming::posix, {}, 14, "/dev/ttyS13"},
        NameCase{"VariableNamesTheDevice",
                 Naming::posix,
                 {{"QUILLON_COM3", "/dev/ttyUSB0"}},
                 3,
                 "/dev/ttyUSB0"},
        NameCase{"VariableOfAnotherNumberIsNotUsed",
                 Naming::posix,
                 {{"QUILLON_COM1", "/dev/ttyUSB0"}},
                 10,
                 "/dev/ttyS9"},
        NameCase{"EmptyVariableMeansTheUsualDevice",
                 Naming::posix,
                 {{"QUILLON_COM2", ""}},
                 2,
                 "/dev/ttyS1"},
        NameCase{"NoCom0", Naming::posix, {{"QUILLON_COM0", "/dev/ttyUSB0"}}, 0, std::nullopt},
        NameCase{"NoNegativeCom", Naming::windows, {}, -1, std::nullopt}),
    sim::CaseName());

struct ExistsCase {
    const char* name;
    std::optional<PortPresence> presence;  // nothing: the device is not there at all
    bool open_it_here;
    bool exists;
};

class ComPortExistsTest : public ::testing::TestWithParam<ExistsCase> {};

TEST_P(ComPortExistsTest, ExistsWhenItOpensOrIsHeldBySomeone) {
    const ExistsCase& c = GetParam();
    sim::SimPlatform platform;
    const ComPortNames names(environment({}), Naming::posix);
    if (c.presence) {
        platform.serial().add_device("/dev/ttyS2", nullptr, *c.presence);
    }
    // Opened before the question is asked, so the port is already held by this same program and
    // the trial must still answer true without closing it.
    if (c.open_it_here) {
        ASSERT_TRUE(platform.serial().open("/dev/ttyS2").ok);
    }
    EXPECT_EQ(com_port_exists(platform.serial(), names, 3), c.exists);
    // The trial leaves the port as it was.
    EXPECT_EQ(platform.serial().is_open(), c.open_it_here);
    EXPECT_EQ(platform.serial().open_count("/dev/ttyS2"), c.open_it_here ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Presence, ComPortExistsTest,
    ::testing::Values(ExistsCase{"Available", PortPresence::available, false, true},
                      ExistsCase{"HeldByAnotherProgram", PortPresence::in_use, false, true},
                      ExistsCase{"HeldByThisProgramsOwnPort", PortPresence::available, true, true},
                      ExistsCase{"Absent", PortPresence::absent, false, false},
                      ExistsCase{"NotThereAtAll", std::nullopt, false, false}),
    sim::CaseName());

TEST(ComPortExistsTest, Com0NeverExists) {
    sim::SimPlatform platform;
    // The device is really there, so the false below can come only from the number 0.
    platform.serial().add_device("/dev/ttyS0");
    // Even when someone maps a device to it.
    const ComPortNames names(environment({{"QUILLON_COM0", "/dev/ttyS0"}}), Naming::posix);
    EXPECT_FALSE(com_port_exists(platform.serial(), names, 0));
}

}  // namespace
}  // namespace quillon::link
