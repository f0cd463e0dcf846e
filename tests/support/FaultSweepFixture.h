// The skeleton of a fault sweep over one program's window: a fresh scripted
// card and message recorder for each run, the window the run opens, the
// baseline run that learns a handler's calls, the faulty run in which one
// of them fails, and closing everything so that no window is left.
//
// A sweep derives from it beside QObject, says how a scenario is prepared
// and acted out, and calls checkNoWindowLeft() from its cleanup().
#pragma once

#include <QString>
#include <QStringList>
#include <QTest>
#include <memory>
#include <vector>

#include "Application.h"
#include "Controls.h"
#include "FaultSweep.h"
#include "MessageRecorder.h"
#include "ScriptedCard.h"

template <class Window> class FaultSweepFixture {
public:
  virtual ~FaultSweepFixture() = default;

protected:
  // Everything before the handler under test, on the fresh card.
  virtual void prepare(const QString &scenario) = 0;
  // Runs the handler under test.
  virtual void act(const QString &scenario) = 0;
  // Closes the open window.
  virtual void closeWindow() { window->close(); }
  // What a sweep needs beside the card and the recorder for each run: made
  // after them and released before them.
  virtual void makeExtras() {}
  virtual void releaseExtras() {}

  void fresh() {
    closeAll();
    card = std::make_unique<ScriptedCard>();
    boxes = std::make_unique<MessageRecorder>();
    makeExtras();
  }

  void closeAll() {
    if (window)
      closeWindow();
    window.reset();
    releaseExtras();
    boxes.reset();
    card.reset();
    platform::clearTerminateRequest();
  }

  // The calls of the scenario's handler when nothing fails, leaving out
  // the operations in `skip`.
  std::vector<SweptCall>
  baseline(const QString &scenario,
           const QStringList &skip = faultsweep::kNotSwept) {
    fresh();
    prepare(scenario);
    act(scenario);
    const std::vector<SweptCall> calls =
        faultsweep::callsOf(card->journal(), skip);
    closeAll();
    return calls;
  }

  // A fresh card and recorder, and the scenario prepared on them.
  void prepareFresh(const QString &scenario) {
    fresh();
    prepare(scenario);
  }

  // Makes call k of the baseline fail and runs the handler; returns the
  // failing call.
  SweptCall failAndAct(const QString &scenario, const QStringList &baseline,
                       int k) {
    const SweptCall failing = SweptCall::fromText(baseline[k - 1]);
    faultsweep::fail(*card, failing);
    act(scenario);
    return failing;
  }

  // Closes everything; no window of the run may stay on screen.
  void checkNoWindowLeft() {
    closeAll();
    QVERIFY(visibleTopLevels().isEmpty());
  }

  std::unique_ptr<ScriptedCard> card;
  std::unique_ptr<MessageRecorder> boxes;
  std::unique_ptr<Window> window;
};
