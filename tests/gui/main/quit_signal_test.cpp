// The real korvex2 on the offscreen platform, ended by a quit signal: it must end
// as by its close box, with its settings saved and its private folder removed.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "korvex/platform/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool HasEntries(const fs::path& dir)
{
    std::error_code ec;
    return fs::directory_iterator(dir, ec) != fs::directory_iterator();
}

// Waits for the child's end; -1 when it is still running after `limit`.
int WaitForExit(pid_t child, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) return status;
        std::this_thread::sleep_for(20ms);
    }
    return -1;
}

class QuitSignal : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        scratch_ = std::make_unique<korvex::platform::PrivateTempDir>();
        for (const char* dir : {"bin", "tmp", "config", "run"}) fs::create_directory(scratch_->Path() / dir);
        fs::permissions(scratch_->Path() / "run", fs::perms::owner_all);
        // A copy of the program, so that its settings file lands beside it here.
        fs::copy_file(KORVEX2_BINARY, Program());
    }

    fs::path Program() const { return scratch_->Path() / "bin" / "korvex2"; }
    fs::path Tmp() const { return scratch_->Path() / "tmp"; }

    pid_t Launch()
    {
        std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "TMPDIR=" + Tmp().string(),
                                        "HOME=" + scratch_->Path().string(),
                                        "XDG_CONFIG_HOME=" + (scratch_->Path() / "config").string(),
                                        "XDG_RUNTIME_DIR=" + (scratch_->Path() / "run").string()};
        if (const char* path = ::getenv("PATH")) env.push_back(std::string("PATH=") + path);
        std::vector<char*> envp;
        for (auto& entry : env) envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string program = Program().string();
        char* argv[] = {program.data(), nullptr};
        pid_t child = -1;
        if (::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
        return child;
    }

    std::unique_ptr<korvex::platform::PrivateTempDir> scratch_;
};

TEST_P(QuitSignal, EndsLikeTheCloseBoxSavingSettingsAndRemovingItsFolder)
{
    const pid_t child = Launch();
    ASSERT_GT(child, 0);
    // The handlers are in place before the private folder is made.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!HasEntries(Tmp()) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(HasEntries(Tmp())) << "the program made no private folder";
    std::this_thread::sleep_for(300ms);  // into the start-up probe or the event loop

    ASSERT_EQ(::kill(child, GetParam()), 0);
    const int status = WaitForExit(child, 60s);
    if (status == -1) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        FAIL() << "still running a minute after the signal";
    }
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(HasEntries(Tmp())) << "the private folder was left behind";
    EXPECT_TRUE(fs::exists(Program().parent_path() / "Korvex2M_preview.cfg"));
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
