/*
 * Keeps the heights of the last four widths worked out, and asks QLabel only about a width not
 * among them.
 */
#include "WrappedLabel.h"

#include <iterator>

WrappedLabel::WrappedLabel(QWidget *parent) : QLabel(parent) {
  setWordWrap(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse);
}

// Word wrap is tested, not compared: while it is off, each call empties the answers.
bool WrappedLabel::answersHold() const {
  return text_ == text() && font_ == font() && margins_ == contentsMargins() &&
         margin_ == margin() && indent_ == indent() &&
         alignment_ == alignment() && wordWrap();
}

int WrappedLabel::heightForWidth(int width) const {
  if (!answersHold()) {
    for (Answer &answer : answers_)
      answer = Answer{};
    text_ = text();
    font_ = font();
    margins_ = contentsMargins();
    margin_ = margin();
    indent_ = indent();
    alignment_ = alignment();
  }
  for (const Answer &answer : answers_)
    if (answer.width == width)
      return answer.height;
  const int height = QLabel::heightForWidth(width);
  answers_[next_] = Answer{width, height};
  // After slot 3 comes 0, so a fifth width replaces the oldest answer, wherever next_ stood at the
  // last emptying.
  next_ = (next_ + 1) % int(std::size(answers_));
  return height;
}
