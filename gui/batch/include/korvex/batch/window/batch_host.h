// What the batch window takes from the main window it belongs to.
#pragma once

#include <QSize>
#include <cstdint>
#include <string>

#include "korvex/batch/batch_runner.h"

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
    // The selected size, trimmed ("1M"), and its digit count.
    virtual std::string sizeText() const = 0;
    virtual std::int64_t digitCount() const = 0;
    // One complete run of the selected size, evaluation included; returns when it
    // has ended and the main window shows its result lines.
    virtual korvex::RunOutcome runOnce() = 0;
    // Writes the date-and-time panel of the main window's status bar.
    virtual void showStatusTime(const std::string& text) = 0;
};

}  // namespace korvex::batch
