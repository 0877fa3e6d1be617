#pragma once

#include <gtest/gtest.h>

#include <string>

namespace quillon::sim {

// Names a parameterised test's row after the row's own `name` field.
struct CaseName {
    template <typename Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& row) const {
        return row.param.name;
    }
};

}  // namespace quillon::sim
