/*
 * Describes a chosen capture file in a label, or says why the card cannot play it. preview()
 * resolves the path and starts a short delay; when it runs out, readNow() asks the card's library
 * about the file and shows the answer. path_ carries the choice between the two, and an empty one
 * hides the label.
 */
#include "CapturePreview.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include "morvik_vez01_sim.h"

namespace {

constexpr int kDelayMs = 300;

QString number(double value, int decimals) {
  return QLocale(QLocale::Czech).toString(value, 'f', decimals);
}

// "2 kanály" / "5 kanálů": Czech counts take their word's form by number.
QString counted(quint64 n, const char *one, const char *few, const char *many) {
  // 1 takes the first form, 2 to 4 the second, 0 and everything from 5 up the third.
  const char *word = n == 1 ? one : (n >= 2 && n <= 4) ? few : many;
  return QLocale(QLocale::Czech).toString(n) + " " + QString::fromUtf8(word);
}

QString described(const MvSimCaptureInfo &info) {
  const QString names = QString::fromUtf8(info.names);
  QString channels =
      info.use == MV_SIM_CAPTURE_LOGIC
          ? counted(quint64(info.channels), "úroveň", "úrovně", "úrovní")
          : counted(quint64(info.channels), "kanál", "kanály", "kanálů");
  if (!names.isEmpty())
    channels += " (" + names + ")";
  if (info.use == MV_SIM_CAPTURE_LOGIC)
    return "Soubor: " + channels + ", " +
           counted(info.samples, "změna", "změny", "změn") + ", délka " +
           number(info.seconds, 3) + " s.";
  const QString samples =
      counted(info.samples, "vzorek", "vzorky", "vzorků") + " na kanál";
  // Without a rate of its own the file has no fixed length in seconds, so none is given.
  if (info.rate <= 0)
    return "Soubor: " + channels + ", " + samples +
           "; vzorkovací kmitočet neuvádí (hraje se kmitočtem měření).";
  return "Soubor: " + channels + ", " + number(info.rate, 0) + " vzorků/s, " +
         samples + ", délka " + number(info.seconds, 3) + " s.";
}

} // namespace

CapturePreview::CapturePreview(Use use, const QString &name, QWidget *parent)
    : QLabel(parent), use_(use) {
  setWordWrap(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse);
  setAccessibleName(name);
  hide();
  delay_.setSingleShot(true);
  delay_.setInterval(kDelayMs);
  connect(&delay_, &QTimer::timeout, this, &CapturePreview::readNow);
}

void CapturePreview::preview(const QString &path, const QString &folder,
                             bool again) {
  // An empty path is kept empty, as resolving it would give the folder itself. An absolute path
  // ignores the folder.
  const QString chosen =
      path.isEmpty() ? QString() : QDir(folder).absoluteFilePath(path);
  // The same file is read again only on request, for instance when its content may have changed.
  if (chosen == path_ && !again)
    return;
  path_ = chosen;
  if (path_.isEmpty()) {
    delay_.stop();
    clear();
    hide();
    return;
  }
  // Starting a running timer begins the delay anew, so a path being typed is read once, after 300
  // ms without a change.
  delay_.start();
}

void CapturePreview::readNow() {
  // Drops a delay still running, so that a direct call is not followed by a second read.
  delay_.stop();
  if (path_.isEmpty())
    return;
  MvSimCaptureInfo info{};
  char error[1024] = "";
  const int32_t use =
      use_ == Use::Logic ? MV_SIM_CAPTURE_LOGIC : MV_SIM_CAPTURE_ANALOG;
  // Kept in a variable because the library gets a pointer into it.
  const QByteArray file = QFile::encodeName(path_);
  if (mvSimDescribeCapture(file.constData(), use, &info, error, sizeof error) ==
      MV_OK) {
    setText(described(info));
    // Removes the red that an earlier failure may have left.
    setStyleSheet({});
  } else {
    setText("Karta tento soubor nepřehraje: " + QString::fromUtf8(error));
    setStyleSheet("color: #b00020;");
  }
  setAccessibleDescription(text());
  show();
}
