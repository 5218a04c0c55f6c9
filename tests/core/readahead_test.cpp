#include "readahead.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sched.h>
#include <string>

#include "historyerror.h"
#include "testkit.h"

namespace brellion {
namespace {

struct ChunkCase {
    const char* name;
    std::size_t fileBytes;
    std::size_t chunkBytes;

    friend void PrintTo(const ChunkCase& c, std::ostream* out) { *out << c.name; }
};

class ReadAheadTest : public testing::TestWithParam<ChunkCase> {
protected:
    TTempFolder folder_;
};

// Only the first processor allowed while it lives, as on a machine of one.
class TOneProcessor final {
public:
    TOneProcessor()
    {
        ::sched_getaffinity(0, sizeof before_, &before_);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &before_)) {
                CPU_SET(cpu, &one);
                break;
            }
        ::sched_setaffinity(0, sizeof one, &one);
    }
    TOneProcessor(const TOneProcessor&) = delete;
    TOneProcessor& operator=(const TOneProcessor&) = delete;
    ~TOneProcessor() { ::sched_setaffinity(0, sizeof before_, &before_); }

private:
    cpu_set_t before_{};
};

TEST_P(ReadAheadTest, HandsOutTheWholeFileInChunksThenNothing)
{
    std::string bytes(GetParam().fileBytes, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 251);
    WriteFile(folder_ / "file", bytes);

    for (const bool oneProcessor : {false, true}) {
        const auto pinned = oneProcessor ? std::make_unique<TOneProcessor>() : nullptr;
        TPosixFile file(folder_ / "file", O_RDONLY);
        TReadAhead chunks(file, GetParam().chunkBytes, bytes.size());
        std::string read;
        for (;;) {
            const auto chunk = chunks.Next();
            if (chunk.empty())
                break;
            ASSERT_LE(chunk.size(), GetParam().chunkBytes);
            read.append(chunk.data(), chunk.size());
        }
        EXPECT_EQ(read, bytes) << oneProcessor;
        EXPECT_TRUE(chunks.Next().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadAheadTest,
                         testing::Values(ChunkCase{"EmptyFile", 0, 48}, ChunkCase{"SmallerThanAChunk", 30, 48},
                                         ChunkCase{"OneChunk", 48, 48}, ChunkCase{"WholeChunks", 480, 48},
                                         ChunkCase{"APartChunkAtTheEnd", 1000, 48},
                                         ChunkCase{"ManyChunks", 1 << 20, 4096}),
                         [](const auto& info) { return info.param.name; });

TEST(ReadAheadFailureTest, AFailedReadIsThrownToTheReader)
{
    // A file open only for writing fails every read, here on the reading thread.
    TTempFolder folder;
    WriteFile(folder / "file", std::string(4800, 'x'));
    TPosixFile file(folder / "file", O_WRONLY);
    TReadAhead chunks(file, 48, 4800);
    try {
        chunks.Next();
        FAIL() << "a file open for writing was read";
    } catch (const THistoryError& error) {
        EXPECT_EQ(error.Code(), std::errc::bad_file_descriptor);
    }
}

TEST(ReadAheadFailureTest, StoppingEarlyLeavesNoThreadBehind)
{
    TTempFolder folder;
    WriteFile(folder / "file", std::string(1 << 20, 'x'));
    TPosixFile file(folder / "file", O_RDONLY);
    {
        TReadAhead chunks(file, 4096, 1 << 20);
        EXPECT_EQ(chunks.Next().size(), 4096u);
    }
    // The thread is gone and read no further than one chunk ahead of the one handed out.
    EXPECT_LE(::lseek(file.Descriptor(), 0, SEEK_CUR), 3 * 4096);
}

}  // namespace
}  // namespace brellion
