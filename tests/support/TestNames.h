// Test names for parameterised cases, made from each case's legend.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

// For INSTANTIATE_TEST_SUITE_P: the case's `legend` with every character
// that may not stand in a test name replaced by '_'.
struct LegendName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case> &info) const {
        std::string name;
        for (const char *p = info.param.legend; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    }
};
