// What an SDK exception records, caught for the tests' expectations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"

namespace vqz::PDF::testing {

// The message, condition and function of the exception `fn` throws; empty
// (and a failure) when it throws none.
struct Caught {
    std::string message;
    std::string condition;
    std::string function;
};

template <typename Fn>
Caught CaughtException(Fn&& fn) {
    try {
        fn();
    } catch (const Common::Exception& e) {
        return {e.GetMessage(), e.GetConditionalExpression(), e.GetFunction()};
    }
    ADD_FAILURE() << "no exception";
    return {};
}

// The message of the error a glyph-outline request raises, "" when it
// raises none.
template <typename FontType>
std::string GlyphPathError(const FontType& font, uint32_t code, std::vector<uint8_t>& ops,
                           std::vector<double>& points) {
    try {
        font.GetGlyphPath(code, ops, points, true);
    } catch (const Common::Exception& e) {
        return e.GetMessage();
    }
    return {};
}

} // namespace vqz::PDF::testing
