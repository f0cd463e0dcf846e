// The tabs of a page control on as many rows as they need: every tab stays
// reachable by mouse and keyboard however many types there are and however
// long their names, and the window keeps its size.
#pragma once

#include <QList>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QTabWidget;
class QToolButton;

class MultiRowTabBar : public QWidget {
  Q_OBJECT

public:
  // Shows the tabs of `pages`, whose own one-row tab bar it hides.
  explicit MultiRowTabBar(QTabWidget *pages, QWidget *parent = nullptr);

  // Makes one tab for every page; call after the pages were added.
  void rebuild();
  int rowCount() const;
  QAbstractButton *tab(int index) const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  // Places the tabs for a width (when `place`), returns the rows' height.
  int layOut(int width, bool place);
  int layOutHeight(int width) const;
  void showPage(int index);

  QTabWidget *pages_;
  QButtonGroup *group_;
  QList<QToolButton *> tabs_;
  int rows_ = 0;
};
