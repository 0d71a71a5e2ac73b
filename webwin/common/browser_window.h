// BrowserWindow: the window of a companion web window program, an embedded browser that
// fills it. The page is opened when the window is first shown, read afresh and never
// from a cache; a window without an address shows its local page (an HTML text) instead.
#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

class QWebEngineView;

namespace agentdesk {

// The title of the page that NotConfiguredPage() makes.
inline const QString kNotConfiguredTitle = QStringLiteral("주소가 설정되지 않았습니다");

// The local page of a window whose address setting `setting` (under ServerInfo) is
// empty, in the desktop's look, headed by the window's `caption`.
QString NotConfiguredPage(const QString& caption, const QString& setting);

// `base` (scheme and host as the registry holds it, trailing slashes and blanks dropped)
// followed by `rest` as written; an empty address when `base` is empty.
QUrl JoinAddress(const QString& base, const QString& rest);

class BrowserWindow : public QWidget {
  Q_OBJECT

 public:
  explicit BrowserWindow(QWidget* parent = nullptr);

  // What the window opens when it is first shown: the page at `address`, or when that is
  // empty, `localPage`.
  void setPage(const QUrl& address, const QString& localPage = QString());
  const QUrl& address() const { return address_; }

 protected:
  QWebEngineView* browser() const { return browser_; }
  // Moves the window to the middle of the screen's free area.
  void centreOnScreen();
  void showEvent(QShowEvent* event) override;

 private:
  QUrl address_;
  QString localPage_;
  QWebEngineView* browser_ = nullptr;
  bool navigated_ = false;
};

}  // namespace agentdesk
