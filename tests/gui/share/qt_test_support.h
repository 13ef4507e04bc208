// Helpers for widget tests: a headless application and answering modal boxes.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace korvex::testing {

// Runs the tests with an offscreen QApplication unless a platform is chosen.
inline int RunWidgetTests(int argc, char** argv, const std::function<int()>& run_all)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    return run_all();
}

// Watches for modal boxes while alive; each one is recorded and answered by
// closing it, so a test never waits for a person.
class ModalAnswerer {
public:
    explicit ModalAnswerer(std::function<void(QWidget*)> inspect = {}) : inspect_(std::move(inspect))
    {
        timer_ = std::make_unique<QTimer>();
        QObject::connect(timer_.get(), &QTimer::timeout, [this] { answer(); });
        timer_->start(20);
    }

    int count() const { return count_; }
    const QString& lastText() const { return last_text_; }
    const QString& lastTitle() const { return last_title_; }
    const QString& lastButtons() const { return last_buttons_; }
    QMessageBox::Icon lastIcon() const { return last_icon_; }

private:
    void answer()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        ++count_;
        last_title_ = modal->windowTitle();
        if (inspect_) inspect_(modal);
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            last_text_ = box->text();
            last_icon_ = box->icon();
            last_buttons_.clear();
            for (auto* b : box->buttons()) last_buttons_ += b->text().remove(QLatin1Char('&')) + QLatin1Char(';');
        }
        modal->close();
    }

    std::function<void(QWidget*)> inspect_;
    std::unique_ptr<QTimer> timer_;
    int count_ = 0;
    QString last_text_;
    QString last_title_;
    QString last_buttons_;
    QMessageBox::Icon last_icon_ = QMessageBox::NoIcon;
};

}  // namespace korvex::testing
