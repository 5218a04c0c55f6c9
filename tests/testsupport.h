#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "historyerror.h"

namespace brellion {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TTempFolder final {
public:
    TTempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "brellion-test-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;
    ~TTempFolder()
    {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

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
