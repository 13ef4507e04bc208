// Runs the built korvex2-cli as a user would, at 128K.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "korvex/platform/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program's TMPDIR is a folder of the test, so its private directory can be watched.
class CliProcessTest : public ::testing::Test {
protected:
    pid_t Start(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> env_text{"TMPDIR=" + tmpdir_.Path().string()};
        for (char** e = environ; *e != nullptr; ++e)
            if (!std::string_view(*e).starts_with("TMPDIR=")) env_text.emplace_back(*e);
        std::vector<char*> env;
        for (auto& e : env_text) env.push_back(e.data());
        env.push_back(nullptr);

        std::vector<std::string> argv_text{KORVEX_CLI_PATH};
        argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& a : argv_text) argv.push_back(a.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, KORVEX_CLI_PATH, &actions, nullptr, argv.data(), env.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    int Wait(pid_t pid)
    {
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    int Run(const std::vector<std::string>& arguments) { return Wait(Start(arguments)); }

    // Waits until the run has written its engine copy (a file named like
    // "kbdqaujv.hcto" in the private directory): the run is under way.
    bool WaitForRunFile()
    {
        const std::regex run_file("[a-v]{8}\\.[a-v]{4}");
        for (auto deadline = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < deadline;
             std::this_thread::sleep_for(2ms)) {
            std::error_code ec;
            for (fs::recursive_directory_iterator it(tmpdir_.Path(), ec), end; !ec && it != end; it.increment(ec))
                if (std::regex_match(it->path().filename().string(), run_file)) return true;
        }
        return false;
    }

    bool TmpdirEmpty() const { return fs::is_empty(tmpdir_.Path()); }

    std::string Out() const { return Read(out_); }
    std::string Err() const { return Read(err_); }

    korvex::platform::PrivateTempDir tmpdir_{fs::temp_directory_path()};
    korvex::platform::PrivateTempDir files_{fs::temp_directory_path()};
    fs::path out_ = files_.Path() / "stdout";
    fs::path err_ = files_.Path() / "stderr";
};

TEST_F(CliProcessTest, JsonRecordOfAValidRun)
{
    ASSERT_EQ(Run({"--size", "128K", "--json"}), 0) << Err();
    const auto json = nlohmann::json::parse(Out());
    EXPECT_EQ(json["size"], "128K");
    EXPECT_EQ(json["digits"], 131071);
    EXPECT_EQ(json["verdict"], "Valid");
    EXPECT_EQ(json["checksum"], "64830ec6");
    EXPECT_EQ(json["lines"]["checksum"], "CRC : 64830ec6 ( Valid )");
    EXPECT_GT(json["score"].get<double>(), 0.0);
    EXPECT_GT(json["calc_time_us"].get<std::int64_t>(), 0);
    EXPECT_TRUE(std::regex_match(json["lines"]["score"].get<std::string>(),
                                 std::regex(" Reached 128K score : \\d+\\.\\d K/sec\\.")));
    for (const char* line : {"cpu", "memory", "os", "priority"})
        EXPECT_FALSE(json["machine"][line].get<std::string>().empty()) << line;
    EXPECT_TRUE(TmpdirEmpty());
}

TEST_F(CliProcessTest, TextLinesOfAValidRunAndTheCoresNote)
{
    ASSERT_EQ(Run({"--size", "128K", "--cores", "1"}), 0) << Err();
    const std::string out = Out();
    EXPECT_TRUE(std::regex_search(out, std::regex("^CPU : .+\nMEMORY : .+\nOS : .+\nPriority : (Low|Normal|High)\n"))) << out;
    EXPECT_NE(out.find("\n  Using 1 cores\n"), std::string::npos) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("\nCalculated in: 00h 00m \\d\\ds \\d{3}ms \\d{3}\u00B5s\n"))) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("\nDisplayed  in: 00h 00m \\d\\ds \\d{3}ms \\d{3}\u00B5s\n"))) << out;
    EXPECT_NE(out.find("\nCRC : 64830ec6 ( Valid )\n"), std::string::npos) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("\n Reached 128K score : \\d+\\.\\d K/sec\\.\n"))) << out;
    EXPECT_NE(Err().find("1 cores is not one of the counts the result tables use"), std::string::npos) << Err();
}

TEST_F(CliProcessTest, BadArgumentsGiveStatus2AndOneLine)
{
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--size", "100K"}, {"--cores", "-1"}, {"extra"}}) {
        EXPECT_EQ(Run(arguments), 2);
        const std::string err = Err();
        EXPECT_TRUE(err.starts_with("korvex2-cli: ")) << err;
        EXPECT_NE(err.find("accepted: "), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(Out(), "");
    }
}

TEST_F(CliProcessTest, KeepDigitsKeepsTheCheckedFile)
{
    const fs::path kept = files_.Path() / "pi-128K.txt";
    ASSERT_EQ(Run({"--size", "128K", "--keep-digits", kept.string()}), 0) << Err();
    EXPECT_EQ(fs::file_size(kept), 131077u);
    EXPECT_TRUE(Read(kept).starts_with(" 3.14159265358979"));
}

TEST_F(CliProcessTest, FirstInterruptBreaksTheRunCleanly)
{
    const pid_t pid = Start({"--size", "1M"});
    ASSERT_TRUE(WaitForRunFile());
    kill(pid, SIGINT);
    EXPECT_EQ(Wait(pid), 2);
    EXPECT_NE(Err().find("the run was broken off; no result"), std::string::npos) << Err();
    EXPECT_NE(Out().find("\n Reached 1M score : (none)\n"), std::string::npos) << Out();
    EXPECT_TRUE(TmpdirEmpty());
}

TEST_F(CliProcessTest, SecondInterruptQuitsAndRemovesTheFiles)
{
    const pid_t pid = Start({"--size", "1M"});
    ASSERT_TRUE(WaitForRunFile());
    kill(pid, SIGINT);
    std::this_thread::sleep_for(5ms);
    kill(pid, SIGINT);
    EXPECT_EQ(Wait(pid), 2);
    EXPECT_NE(Err().find("interrupted"), std::string::npos) << Err();
    EXPECT_TRUE(TmpdirEmpty());
}

}  // namespace
