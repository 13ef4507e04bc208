// What the batch window takes from the main window it belongs to.
#pragma once

#include <QSize>
#include <string>

#include "korvex/run_controller.h"

class QWidget;

namespace korvex::batch {

class BatchHost {
public:
    virtual ~BatchHost() = default;

    // The main window: the batch window is placed over it and photographed with it.
    virtual QWidget& mainWindow() = 0;
    // Its client area, menu bar not included.
    virtual QSize mainClientSize() const = 0;
    // Whether the thin rule along the top of the main window shows.
    virtual bool topRuleVisible() const = 0;
    // The run the main window would start now: selected size, cores, priority.
    virtual korvex::RunRequest runRequest() const = 0;
    // One complete run through the main window's run controller, evaluation
    // included; returns when it has ended and the main window shows its result.
    virtual korvex::RunOutcome calculate(const korvex::RunRequest& request) = 0;
    // Writes the date-and-time panel of the main window's status bar.
    virtual void showStatusTime(const std::string& text) = 0;
};

}  // namespace korvex::batch
