// Runs the loan and financing calculations without windows or database: one JSON object on standard
// input, one on standard output. Invalid input: the window's message on standard error, exit status 2.
//   echo '{"计算":"贷款计划", ...}' | vrnjd_calc
#include <QCoreApplication>
#include <QFile>

#include <clocale>
#include <cstdio>

#include "tools/CalcTool.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  QCoreApplication app(argc, argv);
  // It takes no arguments: any, --help among them, gets the usage instead of a wait on standard input.
  if (app.arguments().size() > 1) {
    const bool asked = app.arguments().size() == 2 && app.arguments()[1] == QLatin1String("--help");
    const QByteArray names = CalculationNames().join(QStringLiteral(", ")).toUtf8();
    std::fprintf(asked ? stdout : stderr,
                 "usage: echo '{\"计算\":\"贷款计划\", ...}' | vrnjd_calc\n"
                 "reads one JSON object on standard input and writes the result as one on standard output;\n"
                 "invalid input: the window's message on standard error, exit status 2\n"
                 "calculations (\"计算\"): %s\n",
                 names.constData());
    return asked ? 0 : 2;
  }
  QFile in;
  if (!in.open(stdin, QIODevice::ReadOnly)) return 2;
  QByteArray out;
  QString err;
  const int status = RunCalculation(in.readAll(), &out, &err);
  if (status == 0) {
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
  } else {
    const QByteArray e = err.toUtf8() + '\n';
    std::fwrite(e.constData(), 1, static_cast<size_t>(e.size()), stderr);
  }
  return status;
}
