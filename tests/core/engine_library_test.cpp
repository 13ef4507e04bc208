/*
 * Tests loading the embedded engine as a shared library and running it. A test writes the image
 * from EngineImage to a new file, loads it with EngineLibrary::Load, and runs Calculate on its own
 * thread with a progress callback. It then unloads the engine before the file is removed. The
 * callbacks are plain functions, so their counts live in global atomics that the worker increments
 * and the test thread reads. A library without calcpi is refused at load, and the stop entry ends
 * a run from outside the callback.
 */
#include "korvex/engine_library.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "korvex/embedded_files.h"
#include "korvex/platform/files.h"
#include "korvex/platform/temp_dir.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;

std::atomic<int> texts{0};
std::atomic<int> totals{0};

// Counts every text and each total text; answering 1 lets the run go on.
std::int32_t CountTexts(const char* text)
{
    ++texts;
    if (std::strstr(text, "total   cputime =") != nullptr) ++totals;
    return 1;
}

TEST(EngineLibraryTest, EmbeddedEngineIsAnElfLibrary)
{
    const auto image = EngineImage();
    ASSERT_GT(image.size(), 4096u);
    // "\x7f" "ELF" is split so the hex escape does not swallow the E; the four bytes are the ELF
    // magic.
    EXPECT_EQ(std::memcmp(image.data(), "\x7f" "ELF", 4), 0);
}

// Every run loads a fresh copy and unloads it while the OpenMP runtime's pool
// threads are still alive; this must hold over many cycles.
TEST(EngineLibraryTest, ManyLoadRunUnloadCycles)
{
    platform::PrivateTempDir dir(fs::temp_directory_path());
    constexpr int kCycles = 40;
    texts = 0;
    totals = 0;
    for (int i = 0; i < kCycles; ++i) {
        const fs::path copy = platform::RandomTempName(dir.Path());
        // Each cycle writes a fresh copy under a new random name.
        platform::WriteNewFile(copy, EngineImage(), 0700);
        EngineLibrary engine = EngineLibrary::Load(copy);
        const fs::path digits = dir.Path() / "digits.txt";
        // 1 + i % 3 cycles through 1, 2 and 3 threads.
        std::thread worker([&] { engine.Calculate(3000, digits, 1 + i % 3, &CountTexts); });
        worker.join();
        // 3006 bytes are " 3.", the decimals and two blanks, as 131071 digits give 131077 bytes.
        EXPECT_EQ(fs::file_size(digits), 3006u);
        fs::remove(digits);
        // The engine is unloaded before its copy is removed, and the mapping check below expects
        // no copy left mapped.
        engine.Unload();
        fs::remove(copy);
    }
    // Every run must end with its total text and send more than ten texts on average.
    EXPECT_EQ(totals, kCycles);
    EXPECT_GT(texts, kCycles * 10);

    std::ifstream maps("/proc/self/maps");
    const std::string mapped((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    // libgomp stays mapped after the last unload, while no path under the private directory does.
    EXPECT_NE(mapped.find("libgomp"), std::string::npos) << "the OpenMP runtime stays after the last unload";
    EXPECT_EQ(mapped.find(dir.Path().string()), std::string::npos) << "no engine copy stays mapped";
}

TEST(EngineLibraryTest, LibraryWithoutCalcpiIsRefused)
{
    try {
        // libm.so.6 loads through the system loader but has no calcpi, so Load must throw with
        // this exact message.
        EngineLibrary::Load("libm.so.6");
        FAIL() << "loaded";
    } catch (const platform::LibraryError& e) {
        EXPECT_STREQ(e.what(), "Cannot load the engine: it has no entry \"calcpi\"");
    }
}

// A Break late in a run reaches the engine through its stop entry, not only at
// its progress texts: the run ends without a total and without a file.
std::atomic<int> texts_seen{0};
std::atomic<bool> total_seen{false};

std::int32_t NoteTexts(const char* text)
{
    ++texts_seen;
    if (std::strstr(text, "total   cputime =") != nullptr) total_seen = true;
    return 1;
}

TEST(EngineLibraryTest, StopEntryEndsARunWithoutFile)
{
    platform::PrivateTempDir dir(fs::temp_directory_path());
    const fs::path copy = platform::RandomTempName(dir.Path());
    platform::WriteNewFile(copy, EngineImage(), 0700);
    EngineLibrary engine = EngineLibrary::Load(copy);
    ASSERT_NE(engine.StopFunction(), nullptr);
    texts_seen = 0;
    total_seen = false;
    const fs::path digits = dir.Path() / "digits.txt";
    // 1048575 digits on 2 threads is long enough for a stop after 12 texts to land mid-run. The
    // test thread spins on the atomic count while the worker raises it.
    std::thread worker([&] { engine.Calculate(1048575, digits, 2, &NoteTexts); });
    while (texts_seen.load() < 12) std::this_thread::yield();
    // NoteTexts always answers 1, so only the stop entry can end the run.
    engine.StopFunction()();
    worker.join();
    EXPECT_FALSE(total_seen.load());
    EXPECT_FALSE(fs::exists(digits));
    engine.Unload();
}

}  // namespace
}  // namespace korvex
