// A label whose text wraps and can be selected with the mouse, such as a
// path or a result the user may want to copy.
#pragma once

#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QString>

class WrappedLabel : public QLabel {
  Q_OBJECT

public:
  explicit WrappedLabel(QWidget *parent = nullptr);

  // A selectable label lays its text out as a whole text document for
  // every width it is asked about, and one pass of the page's layouts asks
  // it dozens of times about the same few widths; the answers are kept
  // until the text or anything else they depend on changes.
  int heightForWidth(int width) const override;

private:
  struct Answer {
    int width = -1;
    int height = 0;
  };
  bool answersHold() const;

  mutable Answer answers_[4];
  mutable int next_ = 0;
  mutable QString text_;
  mutable QFont font_;
  mutable QMargins margins_;
  mutable int margin_ = 0;
  mutable int indent_ = 0;
  mutable Qt::Alignment alignment_;
};
