#include "MultiRowTabBar.h"

#include <QButtonGroup>
#include <QKeySequence>
#include <QResizeEvent>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

namespace {

// Room beside a caption inside its tab.
constexpr int CaptionPadding = 12;

} // namespace

MultiRowTabBar::MultiRowTabBar(QTabWidget *pages, QWidget *parent)
    : QWidget(parent), Pages(pages), Group(new QButtonGroup(this)) {
  Pages->tabBar()->hide();
  // The hidden bar still sets the page control's smallest size: with
  // scroll buttons and shortened captions it asks for no width.
  Pages->setUsesScrollButtons(true);
  Pages->setElideMode(Qt::ElideRight);
  // Many rows of tabs take their room from the pages, not from the screen.
  Pages->setMinimumSize(1, 1);
  // However long the captions, the bar never widens the window.
  QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  Group->setExclusive(true);
  connect(Group, &QButtonGroup::idClicked, this, &MultiRowTabBar::ShowPage);
  connect(Pages, &QTabWidget::currentChanged, this, [this](int index) {
    if (QAbstractButton *tab = Tab(index))
      tab->setChecked(true);
  });
  // The page control's keys for the next and the previous page.
  auto step = [this](int by) {
    const int count = Pages->count();
    if (count > 0)
      ShowPage((Pages->currentIndex() + by + count) % count);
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

void MultiRowTabBar::Rebuild() {
  qDeleteAll(Tabs);
  Tabs.clear();
  for (int i = 0; i < Pages->count(); ++i) {
    auto *tab = new QToolButton(this);
    tab->setCheckable(true);
    tab->setAutoRaise(false);
    tab->setFocusPolicy(Qt::StrongFocus);
    tab->setText(Pages->tabText(i));
    tab->setToolTip(Pages->tabText(i));
    Group->addButton(tab, i);
    Tabs << tab;
  }
  if (QAbstractButton *tab = Tab(Pages->currentIndex()))
    tab->setChecked(true);
  LayOut(width(), true);
  updateGeometry();
}

int MultiRowTabBar::RowCount() const { return Rows; }

QAbstractButton *MultiRowTabBar::Tab(int index) const {
  return index >= 0 && index < Tabs.size() ? Tabs[index] : nullptr;
}

int MultiRowTabBar::heightForWidth(int width) const {
  return LayOutHeight(width);
}

QSize MultiRowTabBar::sizeHint() const {
  return {width(), LayOutHeight(width())};
}

QSize MultiRowTabBar::minimumSizeHint() const { return {0, 0}; }

void MultiRowTabBar::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // A new width may need another number of rows.
  if (LayOut(event->size().width(), true) != height())
    updateGeometry();
}

int MultiRowTabBar::LayOutHeight(int width) const {
  return const_cast<MultiRowTabBar *>(this)->LayOut(width, false);
}

int MultiRowTabBar::LayOut(int width, bool place) {
  int x = 0;
  int y = 0;
  int rowHeight = 0;
  int rows = Tabs.isEmpty() ? 0 : 1;
  for (int i = 0; i < Tabs.size(); ++i) {
    QToolButton *tab = Tabs[i];
    const QString caption = Pages->tabText(i);
    const QSize hint = tab->sizeHint();
    const int fullWidth =
        tab->fontMetrics().horizontalAdvance(caption) + CaptionPadding;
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
                                                 tabWidth - CaptionPadding));
      tab->setGeometry(x, y, tabWidth, hint.height());
    }
    x += tabWidth;
  }
  if (place)
    Rows = rows;
  return Tabs.isEmpty() ? 0 : y + rowHeight;
}

void MultiRowTabBar::ShowPage(int index) {
  Pages->setCurrentIndex(index);
  if (QAbstractButton *tab = Tab(index))
    tab->setChecked(true);
}
