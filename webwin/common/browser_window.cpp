/*
 * Builds the window shared by the web window programs: a web view filling a margin-free layout,
 * with the HTTP cache switched off on the view's page profile. setPage only stores an address and
 * a local HTML text. The first showEvent then loads the address, or shows the text when the
 * address is empty. Subclasses therefore call setPage and size the window in their constructors,
 * before show(). JoinAddress builds the address from a registry base, and NotConfiguredPage builds
 * the text used when that base is empty.
 */
#include "browser_window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace agentdesk {

QString NotConfiguredPage(const QString& caption, const QString& setting) {
  return QStringLiteral(
             "<!DOCTYPE html><html lang=\"ko\"><head><meta charset=\"utf-8\"><title>%1</title>"
             "<style>"
             "body{margin:0;font-family:'Noto Sans CJK KR',sans-serif;font-size:12px;"
             "background:#f3f5f7;color:#2b3745}"
             "header{background:#2b3745;color:#fff;padding:10px 16px;font-size:14px;"
             "font-weight:bold}"
             "main{padding:16px}"
             "code{background:#e3e8ed;padding:1px 4px}"
             "</style></head><body><header>%2</header><main>"
             "<p>이 창이 열 페이지의 주소가 설정되지 않았습니다.</p>"
             "<p>관리자에게 레지스트리 값 <code>ServerInfo\\%3</code>의 설정을 요청하십시오.</p>"
             "</main></body></html>")
      .arg(kNotConfiguredTitle, caption.toHtmlEscaped(), setting.toHtmlEscaped());
}

QUrl JoinAddress(const QString& base, const QString& rest) {
  QString head = base.trimmed();
  while (head.endsWith(QLatin1Char('/'))) head.chop(1);
  // A base that is only blanks and slashes also ends here, and the empty QUrl makes showEvent show
  // the local page.
  if (head.isEmpty()) return {};
  return QUrl(head + rest);
}

BrowserWindow::BrowserWindow(QWidget* parent) : QWidget(parent) {
  browser_ = new QWebEngineView(this);
  // Every page is read afresh, never from a cache.
  browser_->page()->profile()->setHttpCacheType(QWebEngineProfile::NoCache);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(browser_);
}

void BrowserWindow::setPage(const QUrl& address, const QString& localPage) {
  address_ = address;
  localPage_ = localPage;
}

// Uses the current size, so the window must be resized first. For example, an 850 by 700 window on
// a free area of 0,0 1280x800 lands at 215,50. With no screen the window stays where it is.
void BrowserWindow::centreOnScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

void BrowserWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only the first show loads, so hiding and showing again keeps the current page.
  if (navigated_) return;
  navigated_ = true;
  if (address_.isEmpty()) {
    browser_->setHtml(localPage_);
  } else {
    browser_->load(address_);
  }
}

}  // namespace agentdesk
