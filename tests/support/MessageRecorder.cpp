/*
 * Acts as the message presenter while it lives, so nested recorders must be destroyed in reverse
 * order.
 */
#include "MessageRecorder.h"

MessageRecorder::MessageRecorder()
    : previous_(platform::setMessagePresenter(this)) {}

MessageRecorder::~MessageRecorder() { platform::setMessagePresenter(previous_); }

void MessageRecorder::present(const platform::MessageRequest &request) {
  messages_.push_back(request);
  if (whileOpen_)
    whileOpen_(request);
}
