// The dynamic symbol table of libmorvik_vez01.so, read with the system's
// nm: the library exports every driver operation and every function of the
// scripting interface, and nothing else: no C++ symbol, no template
// instantiation of the C++ library (simcard/morvik_vez01.map).
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include "morvik_vez01.h"

namespace {

// The defined dynamic symbols, as the linker sees them (not demangled).
QStringList exportedSymbols() {
  QProcess nm;
  nm.start("nm", {"--dynamic", "--defined-only", "--format=posix",
                  MORVIK_VEZ01_LIBRARY});
  if (!nm.waitForFinished(60000) || nm.exitCode() != 0)
    return {};
  QStringList names;
  for (const QString &line :
       QString::fromUtf8(nm.readAllStandardOutput()).split('\n')) {
    // "NAME TYPE VALUE SIZE"; a mangled name holds no blank.
    const QStringList fields = line.split(' ');
    if (fields.size() >= 3)
      names << fields.first();
  }
  return names;
}

// The functions a header declares as MV_API.
QSet<QString> declaredIn(const char *header) {
  QFile file(header);
  if (!file.open(QIODevice::ReadOnly))
    return {};
  const QString text = QString::fromUtf8(file.readAll());
  QSet<QString> names;
  static const QRegularExpression declaration(
      R"(MV_API\s+[\w\s\*]+?\b((?:Mv|mvSim)_?\w+)\s*\()");
  for (auto match = declaration.globalMatch(text); match.hasNext();)
    names << match.next().captured(1);
  return names;
}

} // namespace

class ExportedSymbolsTest : public QObject {
  Q_OBJECT

private slots:
  void onlyTheInterfaceIsExported() {
    const QStringList symbols = exportedSymbols();
    QVERIFY(!symbols.isEmpty());
    QStringList strays;
    for (const QString &name : symbols) {
      // A mangled name begins with _Z; a C name of the interface with its
      // prefix.
      if (name.startsWith("_Z") ||
          !(name.startsWith("Mv_") || name.startsWith("mvSim")))
        strays << name;
    }
    QVERIFY2(strays.isEmpty(), qPrintable(strays.join('\n')));
  }

  void everyDeclaredFunctionIsExported() {
    const QStringList list = exportedSymbols();
    const QSet<QString> symbols(list.begin(), list.end());
    QSet<QString> operations;
#define MV_OPERATION_NAME(op) operations << #op;
    MV_FOR_EACH_OPERATION(MV_OPERATION_NAME)
#undef MV_OPERATION_NAME
    const QSet<QString> driver = declaredIn(DRIVER_HEADER);
    QCOMPARE(driver, operations);
    const QSet<QString> scripting = declaredIn(SIM_HEADER);
    QVERIFY(scripting.size() > 40);
    for (const QSet<QString> &wanted : {driver, scripting}) {
      for (const QString &name : wanted)
        QVERIFY2(symbols.contains(name), qPrintable(name));
    }
    // And no C function the headers do not declare.
    for (const QString &name : symbols) {
      if (name.startsWith("Mv_") || name.startsWith("mvSim"))
        QVERIFY2(driver.contains(name) || scripting.contains(name),
                 qPrintable(name));
    }
  }
};

QTEST_GUILESS_MAIN(ExportedSymbolsTest)
#include "tst_exported_symbols.moc"
