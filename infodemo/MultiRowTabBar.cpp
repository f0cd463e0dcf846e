#include "MultiRowTabBar.h"

#include <QButtonGroup>
#include <QKeySequence>
#include <QResizeEvent>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include "MultiRowTabAccessible.h"

namespace {

// Room beside a caption inside its tab.
constexpr int kCaptionPadding = 12;

} // namespace

MultiRowTabBar::MultiRowTabBar(QTabWidget *pages, QWidget *parent)
    : QWidget(parent), pages_(pages), group_(new QButtonGroup(this)) {
  MultiRowTabAccessible::install();
  pages_->tabBar()->hide();
  // The hidden bar still sets the page control's smallest size: with
  // scroll buttons and shortened captions it asks for no width.
  pages_->setUsesScrollButtons(true);
  pages_->setElideMode(Qt::ElideRight);
  // Many rows of tabs take their room from the pages, not from the screen.
  pages_->setMinimumSize(1, 1);
  // However long the captions, the bar never widens the window.
  QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  group_->setExclusive(true);
  connect(group_, &QButtonGroup::idClicked, this, &MultiRowTabBar::showPage);
  connect(pages_, &QTabWidget::currentChanged, this, [this](int index) {
    if (QAbstractButton *button = tab(index))
      button->setChecked(true);
  });
  // The page control's keys for the next and the previous page.
  auto step = [this](int by) {
    const int count = pages_->count();
    if (count > 0)
      showPage((pages_->currentIndex() + by + count) % count);
  };
  for (const QKeySequence &keys : {QKeySequence(Qt::CTRL | Qt::Key_Tab),
                                   QKeySequence(Qt::CTRL | Qt::Key_PageDown)})
    connect(new QShortcut(keys, parent ? parent : this), &QShortcut::activated,
            this, [step] { step(1); });
  for (const QKeySequence &keys :
       {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
        QKeySequence(Qt::CTRL | Qt::Key_PageUp)})
    connect(new QShortcut(keys, parent ? parent : this), &QShortcut::activated,
            this, [step] { step(-1); });
}

void MultiRowTabBar::rebuild() {
  qDeleteAll(tabs_);
  tabs_.clear();
  for (int i = 0; i < pages_->count(); ++i) {
    auto *tab = new QToolButton(this);
    tab->setCheckable(true);
    tab->setAutoRaise(false);
    tab->setFocusPolicy(Qt::StrongFocus);
    tab->setText(pages_->tabText(i));
    tab->setToolTip(pages_->tabText(i));
    group_->addButton(tab, i);
    tabs_ << tab;
  }
  if (QAbstractButton *button = tab(pages_->currentIndex()))
    button->setChecked(true);
  layOut(width(), true);
  updateGeometry();
}

int MultiRowTabBar::rowCount() const { return rows_; }

QAbstractButton *MultiRowTabBar::tab(int index) const {
  return index >= 0 && index < tabs_.size() ? tabs_[index] : nullptr;
}

int MultiRowTabBar::heightForWidth(int width) const {
  return layOutHeight(width);
}

QSize MultiRowTabBar::sizeHint() const {
  return {width(), layOutHeight(width())};
}

QSize MultiRowTabBar::minimumSizeHint() const { return {0, 0}; }

void MultiRowTabBar::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // A new width may need another number of rows.
  if (layOut(event->size().width(), true) != height())
    updateGeometry();
}

int MultiRowTabBar::layOutHeight(int width) const {
  return const_cast<MultiRowTabBar *>(this)->layOut(width, false);
}

int MultiRowTabBar::layOut(int width, bool place) {
  int x = 0;
  int y = 0;
  int rowHeight = 0;
  int rows = tabs_.isEmpty() ? 0 : 1;
  for (int i = 0; i < tabs_.size(); ++i) {
    QToolButton *tab = tabs_[i];
    const QString caption = pages_->tabText(i);
    const QSize hint = tab->sizeHint();
    const int fullWidth =
        tab->fontMetrics().horizontalAdvance(caption) + kCaptionPadding;
    const int tabWidth = qMax(1, qMin(qMax(hint.width(), fullWidth), width));
    if (x > 0 && x + tabWidth > width) {
      x = 0;
      y += rowHeight;
      ++rows;
    }
    rowHeight = qMax(rowHeight, hint.height());
    if (place) {
      // A caption wider than the window is shortened; its tool tip is whole.
      tab->setText(tab->fontMetrics().elidedText(caption, Qt::ElideRight,
                                                 tabWidth - kCaptionPadding));
      tab->setGeometry(x, y, tabWidth, hint.height());
    }
    x += tabWidth;
  }
  if (place)
    rows_ = rows;
  return tabs_.isEmpty() ? 0 : y + rowHeight;
}

void MultiRowTabBar::showPage(int index) {
  pages_->setCurrentIndex(index);
  if (QAbstractButton *button = tab(index))
    button->setChecked(true);
}
