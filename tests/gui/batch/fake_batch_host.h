// A stand-in main window for batch window tests: scripted run results, a plain
// widget to place the batch window over, and boxes answered without a person.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "korvex/batch/window/batch_host.h"

namespace korvex::batch::testing {

class FakeHost final : public BatchHost {
public:
    QWidget main;
    QSize client{395, 400};
    bool top_rule = true;
    std::string size = "1M";
    std::int64_t digits = 1048575;
    std::vector<RunOutcome> results;             // run i gets results[(i - 1) % size]
    std::function<void(int run)> during_run;     // while run i is "computing"
    std::function<void(const RunOutcome&)> evaluated;  // the evaluation's hooks
    std::vector<std::string> status_times;
    int runs = 0;

    std::vector<RunRequest> requests;            // what each run was asked for

    QWidget& mainWindow() override { return main; }
    QSize mainClientSize() const override { return client; }
    bool topRuleVisible() const override { return top_rule; }
    RunRequest runRequest() const override
    {
        RunRequest request;
        request.size = DigitSize{size, size, static_cast<std::int32_t>(digits)};
        request.cores = 4;
        return request;
    }
    void showStatusTime(const std::string& text) override { status_times.push_back(text); }
    RunOutcome calculate(const RunRequest& request) override
    {
        requests.push_back(request);
        ++runs;
        if (during_run) during_run(runs);
        RunOutcome result = results.at(static_cast<std::size_t>(runs - 1) % results.size());
        if (evaluated) evaluated(result);
        return result;
    }
};

// A valid run with the given score, timed at `micros`.
inline RunOutcome ValidRun(double score, std::int64_t micros, const std::string& finished_at = "11/12/2026 - 23:10:04")
{
    RunOutcome r;
    r.verdict = Verdict::Valid;
    r.digit_file = true;
    r.score = score;
    r.calc_time_us = micros;
    r.report.status_time = finished_at;
    return r;
}

// Records and closes every message box and file dialog while alive; the batch
// window itself is left alone.
class BoxAnswerer {
public:
    BoxAnswerer()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { answer(); });
        timer_.start(20);
    }
    int count() const { return count_; }
    const QString& lastText() const { return text_; }
    const QString& lastButtons() const { return buttons_; }
    QMessageBox::Icon lastIcon() const { return icon_; }

private:
    void answer()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible()) continue;
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                ++count_;
                text_ = box->text();
                icon_ = box->icon();
                buttons_.clear();
                for (auto* b : box->buttons()) buttons_ += b->text().remove(QLatin1Char('&')) + QLatin1Char(';');
                box->close();
            } else if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
                ++count_;
                dialog->reject();
            }
        }
    }

    QTimer timer_;
    int count_ = 0;
    QString text_;
    QString buttons_;
    QMessageBox::Icon icon_ = QMessageBox::NoIcon;
};

}  // namespace korvex::batch::testing
