/*
 * Checks which IPv4 address choose_local_ipv4 picks from a list of network interfaces. Each table
 * row pairs a list with the expected answer, and one parameterised test compares the two; list
 * order matters, since the first usable address wins.
 */
#include "link/ethernet_address.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/case_name.h"

namespace quillon::link {
namespace {

struct LocalAddressCase {
    const char* name;
    std::vector<platform::LocalInterface> interfaces;
    // Empty when the list offers no usable address.
    std::optional<std::string> shown;
};

class EthernetLocalAddressTest : public ::testing::TestWithParam<LocalAddressCase> {};

TEST_P(EthernetLocalAddressTest, TheFirstAddressOfAnInterfaceThatIsUpAndNotLoopback) {
    EXPECT_EQ(choose_local_ipv4(GetParam().interfaces), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Interfaces, EthernetLocalAddressTest,
    ::testing::Values(
        LocalAddressCase{"LoopbackFirstIsPassedOver",
                         {{true, true, {"127.0.0.1"}}, {true, false, {"192.168.1.5"}}},
                         "192.168.1.5"},
        LocalAddressCase{"DownInterfaceIsPassedOver",
                         {{false, false, {"10.0.0.9"}}, {true, false, {"192.168.1.5"}}},
                         "192.168.1.5"},
        LocalAddressCase{"FirstOfSeveral",
                         {{true, false, {"10.0.0.9", "10.0.0.10"}}, {true, false, {"172.16.0.1"}}},
                         "10.0.0.9"},
        LocalAddressCase{"LoopbackAddressOnAnOrdinaryInterface",
                         {{true, false, {"127.0.1.1", "10.0.0.9"}}},
                         "10.0.0.9"},
        LocalAddressCase{
            "InterfaceWithoutIpv4", {{true, false, {}}, {true, false, {"10.1.1.1"}}}, "10.1.1.1"},
        LocalAddressCase{"OnlyLoopback", {{true, true, {"127.0.0.1"}}}, std::nullopt},
        LocalAddressCase{"NoInterfaces", {}, std::nullopt}),
    sim::CaseName());

}  // namespace
}  // namespace quillon::link
