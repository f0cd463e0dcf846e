// A line under a file field of the settings page that says what the chosen
// capture file holds, as the card would play it: its channels, sample rate
// and length, or the card's own reason to refuse it. The file is read by
// the card's readers (mvSimDescribeCapture), a moment after the name
// stopped changing, so that typing a name reads no half-typed file.
#pragma once

#include <QLabel>
#include <QTimer>

class CapturePreview : public QLabel {
  Q_OBJECT

public:
  enum class Use { Analog, Logic };
  CapturePreview(Use use, const QString &name, QWidget *parent = nullptr);

  // Describes `path` soon (relative names from `folder`); an empty path
  // hides the line. The same file is read again only when `again` (the
  // page was read again: the file may have changed).
  void preview(const QString &path, const QString &folder, bool again = false);
  // Reads the file now; what preview() does when its moment comes.
  void readNow();

private:
  Use use_;
  QString path_;
  QTimer delay_;
};
