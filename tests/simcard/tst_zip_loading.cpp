// The zip library is no part of a program's start: it is loaded when the
// card first reads a sigrok session, and then reads it.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <vector>

#include "morvik_vez01.h"
#include "morvik_vez01_sim.h"

namespace {

// Linux lists the files mapped into a process in /proc/self/maps, so a loaded library shows there
// by its path. If the list cannot be opened, the answer is false.
bool zipLoaded() {
  QFile maps("/proc/self/maps");
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libzip");
}

} // namespace

class ZipLoadingTest : public QObject {
  Q_OBJECT

private slots:
  void loadedWhenASessionIsFirstRead() {
    int32_t h = 0;
    QCOMPARE(Mv_Init_Driver(&h, "EXAM_GENERATE"), 0);
    QTemporaryDir dir;
    const QByteArray path = dir.filePath("capture.sr").toLocal8Bit();
    char message[256] = {};
    MvSimRecording *recording =
        mvSimRecordSamples(path.constData(), 1, 1000.0, "AI0", -10.0, 10.0,
                           message, sizeof message);
    QVERIFY2(recording, message);
    // The 500 codes added here and the rate of 1000.0 given above are what the description read
    // back below has to report.
    const std::vector<uint16_t> codes(500, 2048);
    QCOMPARE(mvSimRecordingAddSamples(recording, codes.data(), codes.size()),
             0);
    QCOMPARE(mvSimRecordingClose(recording, 0), 0);
    QCOMPARE(Mv_Close_Driver(h), 0);
    // By now a device has been opened and a whole session written and closed. The check must stand
    // before mvSimDescribeCapture, the first read, after which the library is expected to be
    // mapped.
    QVERIFY(!zipLoaded());

    MvSimCaptureInfo info{};
    char error[256] = {};
    QCOMPARE(mvSimDescribeCapture(path.constData(), MV_SIM_CAPTURE_ANALOG,
                                  &info, error, sizeof error),
             0);
    QCOMPARE(info.samples, uint64_t(500));
    QCOMPARE(info.rate, 1000.0);
    QVERIFY(zipLoaded());
  }
};

QTEST_GUILESS_MAIN(ZipLoadingTest)
#include "tst_zip_loading.moc"
