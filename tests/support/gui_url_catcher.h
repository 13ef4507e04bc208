// Records the addresses the program asks the desktop to open, instead of
// starting a browser.
#pragma once

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

namespace korvex::testing {

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

// Catches every http address while alive.
class CatchHttp {
public:
    CatchHttp() { QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open"); }
    ~CatchHttp() { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); }
    CatchHttp(const CatchHttp&) = delete;
    CatchHttp& operator=(const CatchHttp&) = delete;
    UrlCatcher catcher;
};

}  // namespace korvex::testing
