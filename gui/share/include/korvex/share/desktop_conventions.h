// What a desktop user expects of every window of the application, Qt's own boxes
// (the file dialog's overwrite question, for one) included.
#pragma once

#include <QObject>

namespace korvex::share {

// Installed once on the application, for its whole life:
// - Enter and keypad Enter press the focused push button, as Space does (Qt
//   does so only for a dialog's default buttons).
// - Every message box is wide enough for its title, and its title bar asks the
//   window manager for a close box only.
class DesktopConventions final : public QObject {
    Q_OBJECT
public:
    explicit DesktopConventions(QObject* application);

    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace korvex::share
