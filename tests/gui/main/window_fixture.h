// A main window on the offscreen platform with fake machine services, its own
// settings file and temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <stdlib.h>

#include "korvex/platform/temp_dir.h"
#include "korvex/window/main_window.h"
#include "gui_children.h"
#include "gui_url_catcher.h"

namespace korvex::window {

using korvex::testing::CatchHttp;
using korvex::testing::UrlCatcher;

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scratch_ = std::make_unique<korvex::platform::PrivateTempDir>();
        dir_ = scratch_->Path();
        temp_ = std::make_unique<platform::PrivateTempDir>(dir_);
    }
    void TearDown() override
    {
        temp_.reset();
        scratch_.reset();
    }

    std::filesystem::path SettingsFile() const { return dir_ / "Korvex2M_preview.cfg"; }

    WindowServices Services(int processors = 2)
    {
        WindowServices s;
        s.processor_count = processors;
        s.is_64bit = true;
        s.probe_machine = [this] {
            ++probes_;
            if (during_probe_) during_probe_();
        };
        s.describe_machine = [this, processors](bool compose_os) {
            if (compose_os) ++os_compositions_;
            const std::string n = std::to_string(processors);
            return MachineHeader{"Test CPU (" + n + " cores) , 3000 MHz", "DDR4-1600 (3200) MHz", "Test OS system", n, {}, processors};
        };
        s.set_priority = [this](platform::Priority wanted) {
            priorities_set_.push_back(wanted);
            // Without privileges the nice value only goes up (Low 19, Normal 0, High -5).
            const bool raise = platform::NiceValue(wanted) < platform::NiceValue(in_force_);
            return refuse_raise_ && raise ? in_force_ : (in_force_ = wanted);
        };
        s.current_priority = [this] { return in_force_; };
        s.temp_dir = temp_->Path();
        s.controller.processor_count = processors;
        s.settings_file = SettingsFile();
        return s;
    }

    std::unique_ptr<MainWindow> Start(WindowServices services)
    {
        auto window = std::make_unique<MainWindow>(std::move(services));
        window->startUp();
        return window;
    }

    // Does `act` once, as soon as the window's run is under way (its Break button on).
    // A fixed delay would race the run itself, which ends in well under a second on
    // a fast machine.
    void OnceRunning(MainWindow& w, std::function<void()> act)
    {
        run_watch_ = std::make_unique<QTimer>();
        QObject::connect(run_watch_.get(), &QTimer::timeout, [this, &w, act = std::move(act)] {
            if (!korvex::testing::Child<QPushButton>(w, "breakButton")->isEnabled()) return;
            run_watch_->stop();
            act();
        });
        run_watch_->start(2);
    }

    std::unique_ptr<korvex::platform::PrivateTempDir> scratch_;  // removed with its content

    std::filesystem::path dir_;
    std::unique_ptr<platform::PrivateTempDir> temp_;
    int probes_ = 0;
    std::function<void()> during_probe_;
    int os_compositions_ = 0;
    std::vector<platform::Priority> priorities_set_;
    platform::Priority in_force_ = platform::Priority::Normal;
    bool refuse_raise_ = false;
    std::unique_ptr<QTimer> run_watch_;
};


}  // namespace korvex::window
