// A push button with its object name and the name a screen reader says,
// as every button of the try-a-device page has.
#pragma once

#include <QPushButton>

class NamedButton : public QPushButton {
public:
  NamedButton(const QString &text, const QString &name,
              const QString &accessibleName, QWidget *parent)
      : QPushButton(text, parent) {
    setObjectName(name);
    setAccessibleName(accessibleName);
  }
};
