#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "historyerror.h"
#include "testkit.h"

namespace brellion {

// The action raises the history's error with this code (an IOCode, std::errc or error_code) and text.
template <class Code>
void ExpectHistoryError(const std::function<void()>& action, Code code, const std::string& text)
{
    try {
        action();
        ADD_FAILURE() << "no error; expected \"" << text << "\"";
    } catch (const THistoryError& error) {
        EXPECT_EQ(error.Code(), code);
        EXPECT_EQ(std::string(error.what()), text);
    }
}

}  // namespace brellion
