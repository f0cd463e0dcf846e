// Helpers shared by the tests of gendemo's window.
#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <initializer_list>
#include <memory>

#include "Controls.h"
#include "DriverBinding.h"
#include "ScriptedCard.h"
#include "example_dll.h"

// The five operation buttons, in the order in which SetControlState
// disables them.
inline const char *const kOperationButtons[] = {
    "ConfigureCircleGenerate", "StartCircleGenerate", "StopCircleGenerate",
    "StopContinual", "GenerateMeasureContinual"};

// The names of the enabled operation buttons, in the order above.
inline QStringList enabledButtons(QWidget *window) {
  QStringList names;
  for (const char *name : kOperationButtons) {
    if (control<QPushButton>(window, name)->isEnabled())
      names << QString::fromLatin1(name);
  }
  return names;
}

inline QString fieldText(QWidget *window, const char *name) {
  return control<QLineEdit>(window, name)->text();
}

inline QTimer *timer(QWidget *window, const char *name) {
  return control<QTimer>(window, name);
}

// Opens the window as the program does and waits until it is active, so
// that its activation handler has run.
inline std::unique_ptr<TExample>
openWindow(TExample::BindFunction bind = BindDriverLibrary) {
  auto window = std::make_unique<TExample>(bind);
  window->show();
  if (!QTest::qWaitForWindowActive(window.get()))
    QTest::qFail("the window never became active", __FILE__, __LINE__);
  return window;
}

// Makes every call of these operations succeed without the card doing
// anything; overrides then supply the out-values. A fault rule added earlier
// for a particular call still wins.
inline void succeedAlways(ScriptedCard &card,
                          std::initializer_list<const char *> operations) {
  for (const char *operation : operations)
    card.skip(operation, 0);
}

// The journal's operation names, without the error-text queries that
// follow failures.
inline QStringList operationsOf(const ScriptedCard &card) {
  QStringList names = card.operations();
  names.removeAll(QStringLiteral("Mv_Get_ErrorMessage"));
  return names;
}

// ---- Spying on the entry table ------------------------------------------
// A spied slot records each call with the window's ControlState at that
// moment and then calls the operation it replaced. Binding again (a new
// window) removes every spy.

struct SpiedCall {
  QString operation;
  int32_t state;
};

inline std::vector<SpiedCall> &spiedCalls() {
  static std::vector<SpiedCall> calls;
  return calls;
}

// "operation@state" for each spied call, in order.
inline QStringList spiedCallTexts() {
  QStringList texts;
  for (const SpiedCall &call : spiedCalls())
    texts << QStringLiteral("%1@%2").arg(call.operation).arg(call.state);
  return texts;
}

template <auto Member>
using SlotFunction = decltype((DriverEntryTable.*Member).address);

template <auto Member> inline SlotFunction<Member> spiedOriginal = nullptr;

template <auto Member, class Fn = SlotFunction<Member>> struct SlotSpy;
template <auto Member, class R, class... A>
struct SlotSpy<Member, R (*)(A...)> {
  static R call(A... args) {
    spiedCalls().push_back(
        {QString::fromLatin1((DriverEntryTable.*Member).name),
         Example ? Example->controlState() : -1});
    return spiedOriginal<Member>(args...);
  }
};

template <auto... Members> void spyOn() {
  spiedCalls().clear();
  auto install = [](auto &entry, auto &original, auto spy) {
    original = entry.address;
    entry.address = spy;
  };
  (install(DriverEntryTable.*Members, spiedOriginal<Members>,
           &SlotSpy<Members>::call),
   ...);
}
