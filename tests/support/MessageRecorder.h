// Records the message boxes a test causes instead of showing them.
#pragma once

#include <functional>
#include <vector>

#include "MessageBox.h"

class MessageRecorder : public platform::MessagePresenter {
public:
  MessageRecorder();
  ~MessageRecorder() override;
  MessageRecorder(const MessageRecorder &) = delete;
  MessageRecorder &operator=(const MessageRecorder &) = delete;

  void present(const platform::MessageRequest &request) override;

  const std::vector<platform::MessageRequest> &messages() const {
    return messages_;
  }
  size_t count() const { return messages_.size(); }
  void clear() { messages_.clear(); }

  // Runs while a box is "open", before present() returns: lets a test act
  // as the user would while the box waits.
  void setWhileOpen(std::function<void(const platform::MessageRequest &)> f) {
    whileOpen_ = std::move(f);
  }

private:
  platform::MessagePresenter *previous_;
  std::vector<platform::MessageRequest> messages_;
  std::function<void(const platform::MessageRequest &)> whileOpen_;
};
