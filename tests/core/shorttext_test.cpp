#include "shorttext.h"

#include <gtest/gtest.h>

namespace brellion {
namespace {

TEST(ShortTextTest, KeepsTheFirstCharactersUpToItsCapacity)
{
    EXPECT_EQ(IPText("192.168.100.100XYZ").View(), "192.168.100.100");
    EXPECT_EQ(MACText("00-11-22-33-44-55-66").View(), "00-11-22-33-44-55");
    EXPECT_EQ(IPText("").View(), "");
}

}  // namespace
}  // namespace brellion
