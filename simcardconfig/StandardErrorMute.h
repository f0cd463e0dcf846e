// Silences the process's standard error while it lives. The card's library
// prints configuration errors there; the command reports them itself, in
// its own words, so the library's lines would only repeat them.
#pragma once

class StandardErrorMute {
public:
  StandardErrorMute();
  ~StandardErrorMute();
  StandardErrorMute(const StandardErrorMute &) = delete;
  StandardErrorMute &operator=(const StandardErrorMute &) = delete;

private:
  int saved_ = -1; // the original standard error, -1 when nothing was muted
};
