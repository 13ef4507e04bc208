// Runs of the real engine (built into the program) at 128K through the controller.
#include "korvex/run_controller.h"

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

#include <thread>

#include <fstream>
#include <regex>
#include <string>

#include "korvex/digit_sizes.h"
#include "korvex/memory_estimate.h"
#include "korvex/platform/memory.h"
#include "korvex/platform/temp_dir.h"
#include "korvex/report_text.h"
#include "recording_frontend.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;

// The 128K row of the size table, dereferenced at static initialization, so the table must contain
// it.
const DigitSize k128K = *FindDigitSize("128K");

// Counts the entries in dir. The tests use it to show that the controller leaves nothing behind in
// its folder.
std::size_t FilesIn(const fs::path& dir)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}));
}

class RunControllerTest : public ::testing::Test {
protected:
    // Sends a 128K request with the given cores through Calculate and returns its outcome.
    RunOutcome Run(RunController& controller, int cores = 2)
    {
        RunRequest request;
        request.size = k128K;
        request.cores = cores;
        return controller.Calculate(request);
    }

    // Result lines as after a reset: asterisks for times and checksum, a (none) score and no
    // warning.
    void ExpectPlaceholders(const RunReport& report)
    {
        EXPECT_EQ(report.calculated, std::string(33, '*'));
        EXPECT_EQ(report.displayed, std::string(33, '*'));
        EXPECT_EQ(report.checksum, std::string(20, '*'));
        EXPECT_EQ(report.score, " Reached 128K score : (none)");
        EXPECT_EQ(report.warning, "");
    }

    // A fresh private folder for each test, passed to the controllers as their working folder.
    platform::PrivateTempDir dir_{fs::temp_directory_path()};
    // Records what the controller shows: reports, progress, control phases, panes and verdicts. It
    // also calls the test's on_controls and on_pane hooks.
    RecordingFrontend frontend_;
};

TEST_F(RunControllerTest, ValidRun)
{
    RunController controller(frontend_, dir_.Path());
    const RunOutcome outcome = Run(controller);
    const RunReport& report = controller.Report();

    EXPECT_EQ(outcome.verdict, Verdict::Valid) << outcome.error;
    // The pattern allows only zero hours and minutes, so the run must stay under a minute.
    EXPECT_TRUE(std::regex_match(report.calculated, std::regex("Calculated in: 00h 00m \\d\\ds \\d{3}ms \\d{3}\u00B5s")))
        << report.calculated;
    EXPECT_TRUE(std::regex_match(report.displayed, std::regex("Displayed  in: 00h 00m \\d\\ds \\d{3}ms \\d{3}\u00B5s")))
        << report.displayed;
    // Valid only if the digits' checksum matches the one expected for 128K.
    EXPECT_EQ(report.checksum, "CRC : 64830ec6 ( Valid )");
    EXPECT_EQ(report.score, ScoreLine("128K", outcome.score));
    EXPECT_TRUE(std::regex_match(report.score, std::regex(" Reached 128K score : \\d+\\.\\d K/sec\\.")));
    // The warning appears exactly when TimingDoubtful holds for the reported time.
    EXPECT_EQ(report.warning.empty(), !TimingDoubtful(report.calculated, k128K.digits));
    ASSERT_FALSE(report.pane.empty());
    EXPECT_TRUE(report.pane[0].starts_with("3.14159265358979"));
    EXPECT_EQ(report.progress, kProgressMaximum);
    EXPECT_GT(outcome.calc_time_us, 0);
    // The display time is also checked against the 100 ms pause.
    EXPECT_GE(outcome.display_time_us, 100000) << "includes the 100 ms pause before unloading";

    // The bar moved while the engine ran and only forward.
    EXPECT_TRUE(std::is_sorted(frontend_.progress.begin(), frontend_.progress.end()));
    // The last progress sent before the end is above 50, so the bar moved during the run and did
    // not only jump at the end.
    EXPECT_GT(frontend_.progress.back(), 50);
    // The phases with their flag, in the order the frontend saw them.
    const std::vector<std::pair<RunPhase, bool>> phases{
        {RunPhase::Running, true}, {RunPhase::Evaluating, false}, {RunPhase::Idle, false}};
    EXPECT_EQ(frontend_.controls, phases);
    EXPECT_EQ(frontend_.evaluated, std::vector<Verdict>{Verdict::Valid});
    // The digit file is gone once the check is over.
    EXPECT_EQ(FilesIn(dir_.Path()), 0u);
    EXPECT_EQ(controller.Phase(), RunPhase::Idle);
}

TEST_F(RunControllerTest, ShowingTheDigitsCountsTowardsTheDisplayTime)
{
    // A pane that takes 300 ms to show raises the display time to at least 100 ms plus 300 ms.
    frontend_.on_pane = [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); };
    RunController controller(frontend_, dir_.Path());
    const RunOutcome outcome = Run(controller);

    ASSERT_EQ(frontend_.panes.size(), 1u);
    EXPECT_EQ(frontend_.panes[0], controller.Report().pane);
    EXPECT_GE(outcome.display_time_us, 100000 + 300000);
}

TEST_F(RunControllerTest, CorruptedDigitFileIsNotValid)
{
    RunController controller(frontend_, dir_.Path());
    bool corrupted = false;
    // The hook runs when the controller enters Evaluating. The digit file then exists and has not
    // yet been checked, so one byte at offset 5000 is overwritten.
    frontend_.on_controls = [&](RunPhase phase) {
        if (phase != RunPhase::Evaluating) return;
        std::fstream digits(controller.DigitFilePath(), std::ios::in | std::ios::out | std::ios::binary);
        digits.seekp(5000);
        // put returns the stream, and its state shows whether the byte was written. The test stops
        // if it was not.
        corrupted = static_cast<bool>(digits.put('#'));
    };
    const RunOutcome outcome = Run(controller);
    ASSERT_TRUE(corrupted);
    const RunReport& report = controller.Report();
    EXPECT_EQ(outcome.verdict, Verdict::NotValid);
    EXPECT_TRUE(std::regex_match(report.checksum, std::regex("CRC : [0-9a-f]{8} \\( NOT Valid! \\)"))) << report.checksum;
    EXPECT_TRUE(report.calculated.starts_with("Calculated in: 00h"));
    EXPECT_TRUE(std::regex_match(report.score, std::regex(" Reached 128K score : \\d+\\.\\d K/sec\\.")));
    EXPECT_EQ(FilesIn(dir_.Path()), 0u);
}

TEST_F(RunControllerTest, EngineThatCannotBeLoadedEndsInTheErrorBlock)
{
    // Split into two literals so the hex escape does not take the 'E' as another hex digit. The
    // text starts like an ELF file but cannot be loaded.
    const std::string not_a_library = "\x7f" "ELF but not really";
    ControllerServices services;
    // The controller loads the engine from this image instead of the built-in one.
    services.engine_image = {reinterpret_cast<const unsigned char*>(not_a_library.data()), not_a_library.size()};
    RunController controller(frontend_, dir_.Path(), services);
    const RunOutcome outcome = Run(controller);
    const RunReport& report = controller.Report();

    EXPECT_EQ(outcome.verdict, Verdict::NoResult);
    EXPECT_TRUE(outcome.error.starts_with("Cannot load the engine: ")) << outcome.error;
    // The four-line error block, then the error text indented by two spaces.
    ASSERT_EQ(report.pane.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(report.pane.begin(), report.pane.begin() + 4), ErrorBlock());
    EXPECT_EQ(report.pane[4], "  " + outcome.error);
    ExpectPlaceholders(report);
    // Progress ends at its maximum even when the run fails.
    EXPECT_EQ(report.progress, kProgressMaximum);
    // No verdict reaches the frontend when no result was produced.
    EXPECT_TRUE(frontend_.evaluated.empty());
    EXPECT_EQ(controller.Phase(), RunPhase::Idle);
    EXPECT_EQ(FilesIn(dir_.Path()), 0u);
}

TEST_F(RunControllerTest, BreakEndsInTheResetState)
{
    RunController controller(frontend_, dir_.Path());
    // Pressed while the load threads run: the engine stops at its first progress point.
    frontend_.on_controls = [&](RunPhase phase) {
        // Requested as soon as the frontend hears the run is Running.
        if (phase == RunPhase::Running) controller.RequestBreak();
    };
    const RunOutcome outcome = Run(controller, 2);
    const RunReport& report = controller.Report();

    EXPECT_TRUE(outcome.break_requested);
    EXPECT_EQ(outcome.verdict, Verdict::NoResult);
    // After the break the report is back in its reset state for 2 cores, with progress at zero.
    EXPECT_EQ(report.pane, (std::vector<std::string>{"", "  Using 2 cores"}));
    ExpectPlaceholders(report);
    EXPECT_EQ(report.progress, 0);
    // The pane showed the break lines, then the error block, then the reset.
    const auto shown_break = std::find_if(frontend_.reports.begin(), frontend_.reports.end(),
                                          [](const RunReport& r) { return r.pane == BreakLines(); });
    ASSERT_NE(shown_break, frontend_.reports.end());
    EXPECT_TRUE(std::any_of(shown_break, frontend_.reports.end(),
                            [](const RunReport& r) { return r.pane == ErrorBlock(); }));
    // At some point the frontend was told Running with the flag false.
    EXPECT_NE(std::find(frontend_.controls.begin(), frontend_.controls.end(), std::pair{RunPhase::Running, false}),
              frontend_.controls.end());
    // RequestBreak returns false when no run is in progress.
    EXPECT_FALSE(controller.RequestBreak()) << "no run to break";
    EXPECT_EQ(FilesIn(dir_.Path()), 0u);
}

TEST_F(RunControllerTest, RunThatDoesNotFitInMemoryIsRefused)
{
    ControllerServices services;
    // Only 1 MiB is reported as available, below the 128K estimate, so the run is refused.
    services.available_memory = [] { return std::optional<std::uint64_t>(1024 * 1024); };
    RunController controller(frontend_, dir_.Path(), services);
    const RunOutcome outcome = Run(controller);
    EXPECT_EQ(outcome.verdict, Verdict::NoResult);
    EXPECT_TRUE(outcome.error.starts_with("Not enough memory for 128K")) << outcome.error;
    EXPECT_EQ(controller.Report().pane.back(), "  " + outcome.error);
    ExpectPlaceholders(controller.Report());
    EXPECT_EQ(FilesIn(dir_.Path()), 0u);
}

// Memory enough for the resident peak, an address-space limit too low for the
// threads' stacks beside it: refused before the engine starts, nothing written.
TEST_F(RunControllerTest, RunThatDoesNotFitInTheAddressSpaceIsRefused)
{
    const auto size = *FindDigitSize("128K");
    const std::uint64_t resident = EstimatePeakBytes(size.digits, 2);
    const std::uint64_t needed = EstimateAddressSpaceBytes(size.digits, 2, 2, platform::ThreadStackBytes());
    const struct {
        std::uint64_t left;
        bool refused;
    } cases[] = {{resident, true}, {needed - 1, true}, {needed, false}};
    for (const auto& c : cases) {
        ControllerServices services;
        services.processor_count = 2;
        // 1 TiB of memory, so only the address-space check can refuse.
        services.available_memory = [] { return std::optional<std::uint64_t>(std::uint64_t{1} << 40); };
        // Each case's limit is captured by value in its own controller's services.
        services.address_space_left = [left = c.left] { return std::optional<std::uint64_t>(left); };
        RunController controller(frontend_, dir_.Path(), services);
        const RunOutcome outcome = Run(controller);
        EXPECT_EQ(outcome.verdict == Verdict::NoResult, c.refused) << c.left << ": " << outcome.error;
        // The need is rounded up to whole MB: (needed + 2^20 - 1) >> 20, so 300 MiB plus one byte
        // reads as 301 MB.
        EXPECT_EQ(outcome.error.starts_with("Not enough memory for 128K: the run needs about " +
                                            std::to_string((needed + (1 << 20) - 1) >> 20) + " MB"),
                  c.refused)
            << outcome.error;
        EXPECT_EQ(FilesIn(dir_.Path()), 0u);
    }
}

// The engine runs from memory, so a vanished private folder is found when the
// digits are written: the reason reaches the user instead of bare asterisks.
TEST_F(RunControllerTest, VanishedTempDirEndsInTheErrorBlockWithTheReason)
{
    // A subfolder that never existed. The engine still runs, and the digit write fails with the
    // ENOENT message.
    RunController controller(frontend_, dir_.Path() / "gone");
    const RunOutcome outcome = Run(controller);
    EXPECT_EQ(outcome.verdict, Verdict::NoResult);
    EXPECT_EQ(outcome.error, "Cannot write the digit file: No such file or directory");
    EXPECT_EQ(controller.Report().pane.back(), "  " + outcome.error);
    EXPECT_EQ(controller.Phase(), RunPhase::Idle);
}

TEST_F(RunControllerTest, NoexecTempDirStillRuns)
{
    const fs::path noexec = dir_.Path() / "noexec";
    fs::create_directory(noexec);
    // Mounting needs privileges, so the test is skipped rather than failed where the mount is
    // refused.
    if (mount("tmpfs", noexec.c_str(), "tmpfs", MS_NOEXEC, "size=16m") != 0)
        GTEST_SKIP() << "cannot mount a noexec tmpfs here (needs root): " << std::strerror(errno);
    RunOutcome outcome;
    {
        // The controller is destroyed at the end of this block, before the folder is inspected and
        // unmounted.
        RunController controller(frontend_, noexec);
        outcome = Run(controller);
    }
    // Checked before unmounting, because afterwards the path would show the folder underneath the
    // mount.
    const bool empty = fs::is_empty(noexec);
    // MNT_DETACH unmounts lazily, even if the mount is still busy.
    umount2(noexec.c_str(), MNT_DETACH);
    EXPECT_EQ(outcome.verdict, Verdict::Valid) << outcome.error;
    EXPECT_TRUE(empty);
}

TEST_F(RunControllerTest, KeptDigitsAreTheCheckedFile)
{
    RunController controller(frontend_, dir_.Path());
    platform::PrivateTempDir elsewhere(fs::temp_directory_path());
    RunRequest request;
    request.size = k128K;
    request.cores = 1;
    // keep_digits sends the checked digit file to a path in another folder.
    request.keep_digits = elsewhere.Path() / "pi.txt";
    const RunOutcome outcome = controller.Calculate(request);
    EXPECT_EQ(outcome.verdict, Verdict::Valid);
    EXPECT_EQ(outcome.kept_digits, *request.keep_digits);
    // The kept file has the full 128K digit-file size, and nothing is left in the controller's
    // folder.
    EXPECT_EQ(fs::file_size(*request.keep_digits), 131077u);
    EXPECT_EQ(FilesIn(dir_.Path()), 0u);
}

TEST_F(RunControllerTest, ResetIsIgnoredDuringARun)
{
    RunController controller(frontend_, dir_.Path());
    // Reset while idle rebuilds the report for 1M on 4 cores and refreshes the header once.
    controller.Reset(*FindDigitSize("1M"), 4);
    EXPECT_EQ(controller.Report().score, " Reached 1M score : (none)");
    EXPECT_EQ(controller.Report().pane.back(), "  Using 4 cores");
    EXPECT_EQ(frontend_.header_refreshes, 1);

    frontend_.on_controls = [&](RunPhase phase) {
        // The same Reset during a run is ignored, so the 128K run still ends Valid.
        if (phase == RunPhase::Running) controller.Reset(*FindDigitSize("1M"), 4);
    };
    EXPECT_EQ(Run(controller).verdict, Verdict::Valid);
}

}  // namespace
}  // namespace korvex
