/*
 * Runs the domain-lookup window as a chain of steps driven by the event loop. The first show
 * queues Work, which may first reverse-resolve a dotted IPv4 name. LookUpNames then builds the
 * name list from the prefixes, and NextRow takes one name at a time. The resolve callback fills
 * the address and starts an echo, the echo callback fills the time, and RowDone queues the next
 * row, so only one row is under way at a time. cancelRequested_ is checked only between steps.
 * Finish turns Cancel into Close, and LookUpDomain wraps the whole run in a modal exec.
 */
#include "complaints/ui/DlgDNS.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "complaints/Lookups.h"
#include "message/QStrings.h"
#include "message/SvcString.h"
#include "shell/ProgramFolders.h"
#include "shell/ui/DisplayText.h"
#include "shell/ui/WindowPlacement.h"

namespace tarnwell {

namespace {

// Column order of lvDNS_, matching the header labels set in the constructor.
enum TColumn : int { colName, colAddress, colTime };

// The echo waits this long for its reply.
constexpr uint32_t kEchoTimeoutMs = 10000;

}  // namespace

TDNSDlg::TDNSDlg(QWidget* owner, TEchoMethod method)
    : QDialog(owner),
      lvDNS_(new QTreeWidget(this)),
      lblStatus_(new QLabel(QStringLiteral("Checking..."), this)),
      btnClose_(new QPushButton(QStringLiteral("&Cancel"), this)),
      prefixes_(ReadLookupPrefixes(TProgramFolders::ProgramFolder())),
      ping_(std::make_unique<TPing>(method)) {
  setObjectName(QStringLiteral("DNSDlg"));
  setWindowTitle(QStringLiteral("Domain Lookup"));
  ping_->SetTimeout(kEchoTimeoutMs);
  // Both callbacks run on the dialog through `this`; ping_ is a member, so it is destroyed with
  // the dialog.
  ping_->OnResolved = [this](int code) { Resolved(code); };
  ping_->OnEchoReply = [this](int count) { EchoReplied(count); };

  auto* results = new QGroupBox(QStringLiteral("Results"), this);
  results->setObjectName(QStringLiteral("gbResults"));
  lvDNS_->setObjectName(QStringLiteral("lvDNS"));
  lvDNS_->setColumnCount(3);
  lvDNS_->setHeaderLabels(
      {QStringLiteral("Name"), QStringLiteral("Address"), QStringLiteral("Time")});
  lvDNS_->headerItem()->setTextAlignment(colTime, Qt::AlignRight | Qt::AlignVCenter);
  lvDNS_->setRootIsDecorated(false);
  lvDNS_->setUniformRowHeights(true);
  lvDNS_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvDNS_->setSelectionMode(QAbstractItemView::SingleSelection);
  lvDNS_->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvDNS_->setTextElideMode(Qt::ElideRight);
  lvDNS_->installEventFilter(this);
  QHeaderView* header = lvDNS_->header();
  header->setSectionsMovable(false);
  header->setStretchLastSection(false);
  header->setSectionResizeMode(colName, QHeaderView::Stretch);
  const QFontMetrics metrics = lvDNS_->fontMetrics();
  // The two fixed columns get the width of their widest expected text plus two average characters
  // and 8 pixels, so Name alone stretches with the window.
  const int padding = 2 * metrics.averageCharWidth() + 8;
  header->resizeSection(colAddress,
                        metrics.horizontalAdvance(QStringLiteral("255.255.255.255")) + padding);
  header->resizeSection(colTime, metrics.horizontalAdvance(QStringLiteral("No reply")) + padding);
  auto* resultsLayout = new QVBoxLayout(results);
  resultsLayout->addWidget(lvDNS_);

  lblStatus_->setObjectName(QStringLiteral("lblStatus"));
  lblStatus_->setTextFormat(Qt::PlainText);
  btnClose_->setObjectName(QStringLiteral("btnClose"));
  btnClose_->setDefault(true);
  // The minimum width comes from "Cancel", so the button keeps that size when its text becomes
  // "&Close".
  btnClose_->setMinimumWidth(
      std::max(btnClose_->sizeHint().width(),
               btnClose_->fontMetrics().horizontalAdvance(QStringLiteral("Cancel")) + 32));
  connect(btnClose_, &QPushButton::clicked, this, &TDNSDlg::CloseClick);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(lblStatus_, 1);
  bottom->addWidget(btnClose_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 8, 12, 12);
  layout->setSpacing(8);
  layout->addWidget(results, 1);
  layout->addLayout(bottom);
  setMinimumSize(360, 240);
  resize(460, 300);
  CentreOn(*this, owner);
}

TDNSDlg::~TDNSDlg() = default;

void TDNSDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A later show, for example after the window is restored, must not start a second run.
  if (started_) return;
  started_ = true;
  // The window is drawn before the work starts.
  QMetaObject::invokeMethod(this, &TDNSDlg::Work, Qt::QueuedConnection);
}

void TDNSDlg::Work() {
  // If Cancel came before this queued call ran, or the name is not IPv4, the reverse lookup is
  // skipped; with Cancel, NextRow then finishes at once with no rows.
  if (cancelRequested_ || !IsIPv4(name_)) {
    LookUpNames();
    return;
  }
  reverse_.StartReverse(NormalisedIPv4(name_), [this](int code, std::string host) {
    // A failed reverse lookup or an empty host keeps name_ as given, and Name() returns that.
    if (code == 0 && !host.empty()) name_ = std::move(host);
    LookUpNames();
  });
}

void TDNSDlg::LookUpNames() {
  names_ = LookupNames(name_, prefixes_);
  next_ = 0;
  NextRow();
}

void TDNSDlg::NextRow() {
  // Cancel is honoured only here: the row under way completes before the window finishes.
  if (cancelRequested_ || next_ >= names_.size()) {
    Finish();
    return;
  }
  // next_ moves on before the lookup starts, so the callback chain never takes the same name
  // twice.
  const std::string& name = names_[next_++];
  row_ = new QTreeWidgetItem(lvDNS_);
  row_->setText(colName, OneLine(DisplayString(LowerCase(name))));
  row_->setTextAlignment(colTime, Qt::AlignRight | Qt::AlignVCenter);
  lvDNS_->setCurrentItem(row_);
  lvDNS_->scrollToItem(row_);
  ping_->SetAddress(name);
  ping_->StartLookup(name);
}

void TDNSDlg::Resolved(int code) {
  // A nonzero code means the name did not resolve: no echo is sent and the Time cell stays empty.
  if (code != 0) {
    row_->setText(colAddress, QStringLiteral("Unknown"));
    RowDone();
    return;
  }
  row_->setText(colAddress, QString::fromStdString(ping_->AddressText()));
  ping_->Echo();
}

void TDNSDlg::EchoReplied(int count) {
  // A count of zero or a nonzero error code shows "No reply"; otherwise the cell holds the reply's
  // RoundTripTime as a number.
  row_->setText(colTime, count == 0 || ping_->ErrorCode() != 0
                             ? QStringLiteral("No reply")
                             : QString::number(ping_->Reply().RoundTripTime));
  RowDone();
}

void TDNSDlg::RowDone() {
  // The next row starts from the loop, so that this one shows first.
  QMetaObject::invokeMethod(this, &TDNSDlg::NextRow, Qt::QueuedConnection);
}

void TDNSDlg::Finish() {
  finished_ = true;
  // CloseClick disabled the button during a cancel; it is enabled again here so the window can be
  // closed.
  btnClose_->setText(QStringLiteral("&Close"));
  btnClose_->setEnabled(true);
  lblStatus_->setText(cancelRequested_ ? QStringLiteral("Aborted.") : QStringLiteral("Done."));
  // Since finished_ is now true, eventFilter no longer moves this focus to the button.
  lvDNS_->setFocus();
}

void TDNSDlg::CloseClick() {
  if (finished_) {
    accept();
    return;
  }
  // With the button disabled and cancelRequested_ set, another Escape through reject does nothing
  // until Finish.
  cancelRequested_ = true;
  btnClose_->setEnabled(false);
  // A reverse lookup under way is no row: the name stays as it was.
  if (reverse_.Running()) {
    // After the cancel, LookUpNames runs at once; NextRow sees cancelRequested_ and calls Finish,
    // so the window shows "Aborted." with no rows.
    reverse_.Cancel();
    LookUpNames();
  }
}

// While working, the first Escape or close acts as Cancel and later ones are ignored; only a
// finished window really closes.
void TDNSDlg::reject() {
  if (finished_)
    QDialog::reject();
  else if (!cancelRequested_)
    CloseClick();
}

bool TDNSDlg::eventFilter(QObject* watched, QEvent* event) {
  // While working, focus that lands on the list is moved to the enabled Cancel button, so Enter or
  // Space still cancels.
  if (watched == lvDNS_ && event->type() == QEvent::FocusIn && !finished_ && btnClose_->isEnabled())
    btnClose_->setFocus();
  return QDialog::eventFilter(watched, event);
}

std::string LookUpDomain(const std::string& name, QWidget* parent) {
  TDNSDlg dialog(parent);
  dialog.SetName(name);
  // exec returns after accept or reject. Either way, name_ is the reverse-resolved host or the
  // name as passed in.
  dialog.exec();
  return dialog.Name();
}

}  // namespace tarnwell
