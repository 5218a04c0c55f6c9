#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <unistd.h>

#include "historyerror.h"
#include "ipv6.h"
#include "storerecords.h"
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

// An address in its text in the failures' messages.
inline void PrintTo(const TStoredAddress6& address, std::ostream* out)
{
    *out << "{" << std::hex << address.MAC << std::dec << " " << FormatIPv6(address.IP) << " " << address.FirstSeen
         << ".." << address.LastSeen << " " << ScopeName(address.Scope) << ", " << InterfaceIDName(address.Identifier)
         << (address.Router ? ", router}" : "}");
}

}  // namespace brellion
