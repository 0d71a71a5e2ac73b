/*
 * Shows a frameless, always-on-top popup for a ringing call. It holds the call's numbers, a
 * customer-class badge, guidance text, a memo, and the customer's calls of the business day, with
 * a location panel below that appears when the window grows. The constructor fills the fields from
 * the CurrentCall at once. The call history and location arrive later through the desk's
 * ringLookedUp signal and are applied once, for the matching call ID. Saving the memo closes the
 * popup only when the database reports it saved. Closing writes the window position, and for
 * map-linked calls the map settings, to stored settings.
 */
#include "agentdesk/gui/dialogs/ring_popup.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QTableWidget>

#include "agentdesk/core/agent_desk.h"
#include "agentdesk/core/desk_log.h"
#include "agentdesk/core/ring_popup_rules.h"
#include "agentdesk/crm/crm_frame.h"
#include "agentdesk/data/dm_mysql.h"
#include "agentdesk/gui/dialogs/dialog_widgets.h"
#include "agentdesk/gui/memo_edit.h"
#include "common/clock.h"
#include "common/config_keys.h"
#include "common/text_helpers.h"
#include "common/widgets/hot_spot_bar.h"
#include "common/widgets/look.h"

namespace agentdesk {
namespace {

// Height of the title strip; every y position below is offset by it.
constexpr int kStrip = 30;
const QColor kYellow{0xff, 0xf4, 0xb8};
const QColor kRed{0xc0, 0x39, 0x2b};

// Each colour case sets the badge background. Only Yellow keeps the default dark text; the others
// switch to white.
QString classStyle(const CustomerClassLook& look) {
  using C = CustomerClassLook::Colours;
  QString background;
  QString text = QStringLiteral("#27303b");
  switch (look.colours) {
    case C::Red:
      background = kRed.name();
      text = QStringLiteral("white");
      break;
    case C::Grey:
      background = QStringLiteral("#8a949e");
      text = QStringLiteral("white");
      break;
    case C::RedToYellow:
      background =
          QStringLiteral("qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #c0392b, stop:1 #f1c40f)");
      text = QStringLiteral("white");
      break;
    case C::Yellow:
      background = kYellow.name();
      break;
  }
  return QStringLiteral("background: %1; color: %2; border-radius: 4px; padding: 2px 6px;")
      .arg(background, text);
}

// Read-only display field of fixed height.
QLineEdit* shownField(QWidget* parent) {
  auto* field = new QLineEdit(parent);
  field->setReadOnly(true);
  field->setFixedHeight(24);
  return field;
}

}  // namespace

TfrmRingPopup_PM62::TfrmRingPopup_PM62(Services services, const CurrentCall& call,
                                       QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      s_(std::move(services)),
      db_(DialogDbSettings(*s_.session)) {
  // Qt deletes the popup once it is closed, so nothing may keep a pointer to it past close.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("콜팝업정보"));
  setFixedSize(kSize);
  setFont(look::UiFont(12));
  setStyleSheet(look::FieldStyleSheet(12));
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, look::kWork);
  setPalette(palette);
  buildControls();
  // Connected here so results emitted after construction reach lookedUp, which ignores results for
  // other calls.
  connect(s_.desk, &AgentDesk::ringLookedUp, this, &TfrmRingPopup_PM62::lookedUp);
  // Centred, unless the agent left the popup somewhere (applied once shown below).
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // Subtracting half the fixed size puts the popup's centre on the screen's centre; e.g. a
    // 700x500 popup on a 1920x1040 area goes to about (610, 270).
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  }
  // Runs last, because it fills widgets that buildControls created.
  FormShow(call);
}

TfrmRingPopup_PM62::~TfrmRingPopup_PM62() = default;

void TfrmRingPopup_PM62::buildControls() {
  // Returns the strip and hands back its title label through title_, which FormShow fills.
  strip_ = AddTitleStrip(this, kSize.width(), kStrip, QString(), &title_);

  // The call: five fields on the left.
  auto* callBox = new QWidget(this);
  callBox->setGeometry(10, kStrip + 8, 330, 150);
  auto* fields = new QGridLayout(callBox);
  fields->setContentsMargins(0, 0, 0, 0);
  fields->setVerticalSpacing(4);
  eCallID_ = shownField(callBox);
  eANI_ = shownField(callBox);
  eANI_->setFont(look::UiFont(14, true));
  eDNIS_ = shownField(callBox);
  eServiceNo_ = shownField(callBox);
  eServiceName_ = shownField(callBox);
  dnisLabel_ = MutedLabel(QStringLiteral("착신번호"), callBox);
  dnisLabel_->setToolTip(QStringLiteral("두 번 누르면 서비스 정보를 다시 읽습니다."));
  // Watched for double clicks, which reload the service by the DNIS.
  dnisLabel_->installEventFilter(this);
  const struct {
    QLabel* label;
    QLineEdit* field;
  } rows[] = {{MutedLabel(QStringLiteral("현재 접수번호"), callBox), eCallID_},
              {MutedLabel(QStringLiteral("발신자번호"), callBox), eANI_},
              {dnisLabel_, eDNIS_},
              {MutedLabel(QStringLiteral("서비스번호"), callBox), eServiceNo_},
              {MutedLabel(QStringLiteral("서비스명 / 지사명"), callBox), eServiceName_}};
  int r = 0;
  for (const auto& row : rows) {
    fields->addWidget(row.label, r, 0);
    fields->addWidget(row.field, r++, 1);
  }
  // Watched so Escape in this field closes the popup.
  eCallID_->installEventFilter(this);

  glInfo_ = new QLabel(this);
  glInfo_->setGeometry(350, kStrip + 8, 120, 26);
  glInfo_->setAlignment(Qt::AlignCenter);
  blGuidance_ = new QLabel(this);
  blGuidance_->setGeometry(350, kStrip + 38, 120, 120);
  blGuidance_->setWordWrap(true);
  blGuidance_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  blGuidance_->setStyleSheet(
      QStringLiteral("background: %1; border-radius: 4px; padding: 4px;").arg(kYellow.name()));

  // The memo and the buttons on the right.
  auto* memoLabel = MutedLabel(QStringLiteral("메모"), this);
  memoLabel->setGeometry(480, kStrip + 6, 60, 18);
  Memo1_ = new MemoEdit(this);  // the apostrophe never enters the memo
  Memo1_->setGeometry(480, kStrip + 26, 200, 92);
  bOK_ = ActionButton(QStringLiteral("저 장"), this, true);
  bOK_->setGeometry(480, kStrip + 124, 62, 34);
  bClose_ = ActionButton(QStringLiteral("닫 기"), this);
  bClose_->setGeometry(549, kStrip + 124, 62, 34);
  bCallData_Send_ = ActionButton(QStringLiteral("팝업\n전송"), this);
  bCallData_Send_->setGeometry(618, kStrip + 124, 62, 34);
  connect(bOK_, &QPushButton::clicked, this, &TfrmRingPopup_PM62::bOKClick);
  // Closing goes through closeEvent, which stores the position and map settings and drops the
  // connection.
  connect(bClose_, &QPushButton::clicked, this, &QWidget::close);
  connect(bCallData_Send_, &QPushButton::clicked, this, &TfrmRingPopup_PM62::bCallData_SendClick);

  // The customer's calls of the business day.
  auto* logTitle = new QLabel(QStringLiteral("통화 내역"), this);
  logTitle->setFont(look::UiFont(12, true));
  logTitle->setGeometry(10, kStrip + 166, 200, 20);
  lookupNote_ = MutedLabel(QStringLiteral("통화 내역을 읽는 중..."), this);
  lookupNote_->setGeometry(120, kStrip + 166, 430, 20);
  Label1_ = MutedLabel(QString(), this);
  Label1_->setGeometry(560, kStrip + 166, 120, 20);
  Label1_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  adsg_CallLog_ =
      MakeGrid(this, {QStringLiteral("접수번호"), QStringLiteral("호인입시간(전화건시간)"),
                      QStringLiteral("상담원"), QStringLiteral("I/O"), QStringLiteral("발신번호"),
                      QStringLiteral("수신번호"), QStringLiteral("상담내역")});
  // The grid runs from its top down to 8 pixels above the bottom of the fixed window.
  adsg_CallLog_->setGeometry(10, kStrip + 188, 670, kSize.height() - kStrip - 196);
  const int widths[] = {70, 140, 70, 36, 100, 100};
  // The memo column keeps the default width.
  for (int c = 0; c < 6; ++c) adsg_CallLog_->setColumnWidth(c, widths[c]);

  // The location panel, shown when the window grows.
  Panel1_ = new QWidget(this);
  // Starts right at the bottom edge of kSize, so it is hidden until showLocation grows the window
  // to kLocationSize.
  Panel1_->setGeometry(0, kSize.height(), kLocationSize.width(),
                       kLocationSize.height() - kSize.height());
  Panel1_->setAutoFillBackground(true);
  QPalette panel = Panel1_->palette();
  panel.setColor(QPalette::Window, look::kPanel);
  Panel1_->setPalette(panel);
  auto* location = new QGridLayout(Panel1_);
  location->setContentsMargins(10, 6, 10, 6);
  location->setVerticalSpacing(4);
  glLocation_info_ = new QLabel(Panel1_);
  glLocation_info_->setFont(look::UiFont(12, true));
  glLocation_info_->setToolTip(QStringLiteral("두 번 누르면 지도 창이 기본 위치에 열립니다."));
  glLocation_info_->installEventFilter(this);
  eDream_Addr_ = shownField(Panel1_);
  eDream_Bal_ = shownField(Panel1_);
  eMap_Level_ = new QLineEdit(Panel1_);
  eMap_Level_->setMaxLength(2);
  // Admits at most two digits. closeQuery stores toInt of the text, which is 0 for empty text.
  eMap_Level_->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("[0-9]{0,2}")), eMap_Level_));
  eMap_Level_->setToolTip(QStringLiteral("1부터 14까지 입력해주세요.."));
  eMap_Level_->setFixedWidth(40);
  cbMapAutoClose_ = new QCheckBox(QStringLiteral("지도 자동 닫기"), Panel1_);
  cbMapAutoClose_->setToolTip(QStringLiteral("체크시 전화가 끊어지면 자동으로 지도를 닫습니다."));
  cbMapSize_ = new QCheckBox(QStringLiteral("지도 기본크기"), Panel1_);
  cbMapSize_->setToolTip(QStringLiteral(
      "지도 팝업시 기본 크기로 팝업, 체크 해지시 사용자가 만든 창크기로 팝업됩니다."));
  location->addWidget(glLocation_info_, 0, 0);
  location->addWidget(MutedLabel(QStringLiteral("주소"), Panel1_), 0, 1);
  location->addWidget(eDream_Addr_, 0, 2, 1, 3);
  location->addWidget(MutedLabel(QStringLiteral("마일리지"), Panel1_), 1, 1);
  location->addWidget(eDream_Bal_, 1, 2);
  location->addWidget(MutedLabel(QStringLiteral("지도(확대/축소) "), Panel1_), 1, 3);
  location->addWidget(eMap_Level_, 1, 4);
  location->addWidget(cbMapAutoClose_, 0, 5);
  location->addWidget(cbMapSize_, 1, 5);
  // Also fires when showMapSettings changes the check state, so the desk learns the stored setting
  // too.
  connect(cbMapAutoClose_, &QCheckBox::toggled, this,
          [this](bool on) { s_.desk->setMapAutoClose(on); });
}

void TfrmRingPopup_PM62::FormShow(const CurrentCall& call) {
  // Kept to match lookup results and to save the memo against.
  callId_ = call.CallID;
  // Digits only; used for the forwarded record and to tell whether there is a history at all.
  aniDigits_ = OnlyNumber(call.ANI);
  popupLinkPos_ = call.PopupLinkPos;
  const QString formattedAni = PhoneFormat(call.ANI);
  eCallID_->setText(call.CallID);
  eANI_->setText(formattedAni);
  eDNIS_->setText(call.DNIS);
  eServiceNo_->setText(call.ServiceNo);
  const QString serviceName = call.ServiceName;
  eServiceName_->setText(serviceName);
  blGuidance_->setText(call.Guidance);

  const CustomerClassLook look = LookOfCustomerClass(call.CustomerClassCode, s_.session->UseVMS);
  glInfo_->setText(look.label);
  QFont font = look::UiFont(look.pointSize + 4, look.bold);
  glInfo_->setFont(font);
  glInfo_->setStyleSheet(classStyle(look));
  const QString caption = RingPopupCaption(formattedAni, look);
  setWindowTitle(caption);
  title_->setText(caption);

  // An empty or withheld number has no history to read.
  if (aniDigits_.isEmpty()) {
    // Clears the pending note so it does not keep saying the history is being read.
    lookupNote_->clear();
    Label1_->setText(QStringLiteral("0 건"));
  }
  // Map settings are loaded only for calls with a map link.
  if (popupLinkPos_ > 0) showMapSettings();
  // Option "2" is what closeQuery writes with the last position, and it overrides the centring
  // from the constructor.
  if (ReadText(reg::ScreenOption) == QLatin1String("2"))
    move(ReadInt(reg::ScreenX), ReadInt(reg::ScreenY));

  const AgentSession& session = *s_.session;
  s_.log->AddLog(
      QStringLiteral(">>>>RingPopup Infor::") +
      QStringLiteral("접수번호: %1, 서비스명/지사명: %2, 서비스 번호: %3, 발신자번호: "
                     "%4, 착신번호: %5 >> 콜서버 사용: %6, 자동전송: %7 [%8]초")
          .arg(call.CallID, serviceName, call.ServiceNo, formattedAni, call.DNIS,
               session.PersonCallServer ? QStringLiteral("True") : QStringLiteral("False"),
               QStringLiteral("False"), QString::number(session.AutoCallServerTimer, 'f', 6)));
  // The send button exists only for sessions using the call server.
  bCallData_Send_->setVisible(session.PersonCallServer);
  s_.log->AddLog(QStringLiteral(">>>>RingPopup End"));
  // Baseline for memoUnsaved, taken after everything above has run.
  savedMemo_ = Memo1_->toPlainText();
}

void TfrmRingPopup_PM62::lookedUp(const RingData& result) {
  // Only the first popup result for this call ID is applied; later or foreign results are ignored.
  if (lookedUp_ || !result.forPopup || result.callId != callId_) return;
  lookedUp_ = true;
  // If the calls were not read, the grid and count stay as they were.
  if (result.callsRead) showTodaysCalls(result.calls);
  if (popupLinkPos_ > 0 && result.locationRead) showLocation(result.location, result.locationFound);
  if (!result.failures.isEmpty()) {
    // Failures are shown in red, joined by two spaces; with none, the note is cleared.
    lookupNote_->setStyleSheet(QStringLiteral("color: %1;").arg(kRed.name()));
    lookupNote_->setText(result.failures.join(QStringLiteral("  ")));
  } else {
    lookupNote_->clear();
  }
}

void TfrmRingPopup_PM62::showTodaysCalls(const QVector<TodaysCall>& calls) {
  adsg_CallLog_->setRowCount(static_cast<int>(calls.size()));
  for (int i = 0; i < calls.size(); ++i) {
    const TodaysCall& c = calls[i];
    const QString cells[] = {c.callNo, c.inTime,        c.agentName, c.direction,
                             c.caller, c.serviceOrDnis, c.memo};
    for (int col = 0; col < 7; ++col) SetCell(adsg_CallLog_, i, col, cells[col]);
    QTableWidgetItem* io = adsg_CallLog_->item(i, 3);
    io->setTextAlignment(Qt::AlignCenter);
    // Incoming calls, direction "I", get a yellow I/O cell.
    if (c.direction == QLatin1String("I")) io->setBackground(kYellow);
  }
  Label1_->setText(QStringLiteral("%1 건").arg(calls.size()));
}

void TfrmRingPopup_PM62::showMapSettings() {
  const MapSettings settings = LoadMapSettings();
  eMap_Level_->setText(QString::number(settings.level));
  cbMapSize_->setChecked(settings.fixedSize);
  cbMapAutoClose_->setChecked(settings.autoClose);
}

void TfrmRingPopup_PM62::showLocation(const LocationRow& row, bool found) {
  if (found) {
    // Growing to kLocationSize brings Panel1_ into view.
    setFixedSize(kLocationSize);
    // The address joins the memo; it is not the agent's unsaved text.
    const bool untouched = !memoUnsaved();
    Memo1_->appendPlainText(row.address);
    // If the memo matched the saved text, the baseline moves with the appended address so the
    // address alone does not count as unsaved; typed text stays unsaved.
    if (untouched) savedMemo_ = Memo1_->toPlainText();
    eDream_Addr_->setText(row.address);
    eDream_Bal_->setText(row.mileage);
  }
  // The provider name is shown even when no location was found.
  glLocation_info_->setText(LocationProviderName(row.company));
}

bool TfrmRingPopup_PM62::memoUnsaved() const { return Memo1_->toPlainText() != savedMemo_; }

void TfrmRingPopup_PM62::bOKClick() {
  const QString memo = Memo1_->toPlainText();
  // The popup closes only when the call's record holds the memo as typed; otherwise the
  // agent is told why and keeps the text.
  const MemoSave save = s_.dataModule->SaveCallMemo(callId_, memo);
  if (save.outcome != MemoSaved::Saved) {
    s_.prompts->warning(QStringLiteral("메모 저장"), MemoSaveMessage(save, callId_));
    return;
  }
  // The saved text becomes the new baseline before closing.
  savedMemo_ = memo;
  close();
}

void TfrmRingPopup_PM62::bCallData_SendClick() {
  // Built from the digits-only ANI and the current DNIS and service number fields. A missing
  // forwardRecord callback counts as not sent.
  const QByteArray record =
      crm::CallRecord(crm::kPopupRecordCode, aniDigits_, eDNIS_->text(), eServiceNo_->text());
  // Logged as sent only when it was.
  if (!s_.forwardRecord || !s_.forwardRecord(record)) return;
  s_.log->AddLog(QStringLiteral(">>>>[콜마너]콜서버 전송") + QString::fromLatin1(record));
}

void TfrmRingPopup_PM62::reloadService() {
  ServiceLookup service;
  bool found = false;
  // Looked up by the DNIS field and company. If not found, every field stays as it was.
  LookUpService(db_, *s_.prompts, eDNIS_->text(), s_.session->CompanyID, &service, &found);
  if (!found) return;
  eServiceName_->setText(service.name);
  eServiceNo_->setText(service.serviceNo);
  // The desk is told of the new service before the guidance text changes.
  s_.desk->serviceReloaded(service);
  blGuidance_->setText(service.guidance);
}

void TfrmRingPopup_PM62::resetMapPosition() {
  // Stores map option "1" with position 0,0, which the label's tooltip describes as opening the
  // map at its default position.
  WriteText(reg::MapScreenOption, QStringLiteral("1"));
  WriteInt(reg::MapX, 0);
  WriteInt(reg::MapY, 0);
}

void TfrmRingPopup_PM62::closeQuery() {
  WriteInt(reg::ScreenX, x());
  WriteInt(reg::ScreenY, y());
  // Option "2" tells the next popup's FormShow to use the saved position.
  WriteText(reg::ScreenOption, QStringLiteral("2"));
  if (popupLinkPos_ > 0) {
    // Only map-linked calls store map settings; an empty level is saved as 0.
    SaveMapSettings(
        {eMap_Level_->text().toInt(), cbMapSize_->isChecked(), cbMapAutoClose_->isChecked()});
  }
}

void TfrmRingPopup_PM62::closeEvent(QCloseEvent* event) {
  closeQuery();
  // The connection is dropped before Qt deletes the popup.
  db_.disconnect();
  event->accept();
}

bool TfrmRingPopup_PM62::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Escape closes only from the call-ID field; other keys pass on.
    if (watched == eCallID_ && key->key() == Qt::Key_Escape) {
      close();
      return true;
    }
  }
  if (event->type() == QEvent::MouseButtonDblClick) {
    if (watched == dnisLabel_) reloadService();
    if (watched == glLocation_info_) resetMapPosition();
  }
  // Every event, handled or not, still goes on to the base filter.
  return QWidget::eventFilter(watched, event);
}

}  // namespace agentdesk
