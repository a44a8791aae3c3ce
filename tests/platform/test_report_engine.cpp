// The report engine: fields, variables, repeats with none and many rows, formats, capitals and
// escaping, read back from the PDF it prints; the designer's field list; bad templates.
#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrintPreviewWidget>
#include <QTextBrowser>

#include <sys/stat.h>
#include <unistd.h>

#include "TestSupport.h"
#include "control/pbCommand.h"
#include "platform/PrintPreview.h"
#include "platform/ReportEngine.h"
#include "platform/SafeFiles.h"

namespace {
// Row i holds the instalment number i, the amount 1000.5 × i and a date text for month i; for i =
// 3 that is 3 and 3001.5, shown under Currency as 3,001.50.
ReportDataset plan(int rows) {
  ReportDataset d;
  d.columns = {QStringLiteral("期次"), QStringLiteral("应还本金"), QStringLiteral("约定归还日期")};
  for (int i = 1; i <= rows; ++i) d.rows.push_back({i, 1000.5 * i, QStringLiteral("2024-0%1-15").arg(i)});
  return d;
}

class ReportEngineTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    // The clock is fixed so that {{today}} renders one known day, and the capitals formatter is
    // replaced so that the capitals format gives a predictable text: a fixed prefix and the value
    // with two decimals.
    setNow(QDateTime(QDate(2024, 3, 5), QTime(9, 0)));
    ReportEngine::setCapitalsFormatter([](double v) { return QStringLiteral("大写%1").arg(v, 0, 'f', 2); });
    e_.MCreate(0);
    ReportDataset loan;
    loan.columns = {QStringLiteral("单号"), QStringLiteral("本金"), QStringLiteral("登记日期"), QStringLiteral("备注")};
    // The amount 1234567.895 tests rounding to two decimals, and the remark holds markup
    // characters and braces that must be escaped but not read as tags.
    loan.rows.push_back({QStringLiteral("D001"), 1234567.895, QStringLiteral("2024-03-01"), QStringLiteral("a<b & {c}")});
    e_.MSetData(1, loan, QStringLiteral("贷款信息"));
    // The variable holds <, & and > so that escaping can be checked for variables as well as for
    // fields.
    e_.MAddV(QStringLiteral("抬头"), QStringLiteral("示范公司<&>"));
  }
  // Every call writes the same file t.FR3, so a later template replaces an earlier one at the same
  // path.
  QString writeTemplate(const QString& text) {
    const QString path = dir_.filePath(QStringLiteral("t.FR3"));
    EXPECT_TRUE(WriteFile(path, text.toUtf8()));
    return path;
  }
  ReportEngine e_;
};
}  // namespace

TEST_F(ReportEngineTest, FieldsFormatsAndVariablesRender) {
  // Spaces around a field and its format are allowed. Values are HTML-escaped, while markup
  // written in the template itself is kept, and count gives the dataset's row count.
  const std::pair<const char*, const char*> cases[] = {
      {"{{贷款信息.单号}}", "D001"}, {"{{ 贷款信息.本金 | 0.00 }}", "1234567.90"}, {"{{贷款信息.本金|Currency}}", "1,234,567.90"},
      {"{{贷款信息.本金|0}}", "1234568"}, {"{{贷款信息.本金|大写}}", "大写1234567.90"}, {"{{贷款信息.登记日期|yyyy年MM月dd日}}", "2024年03月01日"},
      {"{{today|yyyy-MM-dd}}", "2024-03-05"}, {"{{抬头}}", "示范公司&lt;&amp;&gt;"}, {"{{贷款信息.备注}}", "a&lt;b &amp; {c}"},
      {"<b>{{count:贷款信息}}</b>", "<b>1</b>"},
      {"{{贷款信息.登记日期|0.00}}", "2024-03-01"},  // a text that is no number stays as it is
  };
  for (const auto& [templ, expected] : cases) EXPECT_EQ(e_.render(QString::fromUtf8(templ)), QString::fromUtf8(expected)) << templ;
}

TEST_F(ReportEngineTest, RepeatsShowEveryRowOrTheEmptyPart) {
  const QString templ = QStringLiteral("[{{#还贷计划}}{{rownum}}:{{还贷计划.期次}}={{还贷计划.应还本金|0.00}};{{/还贷计划}}"
                                       "{{^还贷计划}}无{{/还贷计划}}|{{sum:还贷计划.应还本金|0.00}}]");
  // For 3 rows the expected text is [1:1=1000.50;2:2=2001.00;3:3=3001.50;|6003.00], the sum being
  // 1000.5 × 3 × 4 / 2. For 0 rows the repeat writes nothing, and the empty part gives [无|0.00].
  for (int rows : {0, 1, 3}) {
    // Binding again under the same number and name replaces the earlier rows, as each round's
    // expectation assumes.
    e_.MSetData(2, plan(rows), QStringLiteral("还贷计划"));
    QString expected = QStringLiteral("[");
    for (int i = 1; i <= rows; ++i) expected += QStringLiteral("%1:%1=%2;").arg(i).arg(1000.5 * i, 0, 'f', 2);
    if (rows == 0) expected += QStringLiteral("无");
    expected += QStringLiteral("|%1]").arg(1000.5 * rows * (rows + 1) / 2, 0, 'f', 2);
    EXPECT_EQ(e_.render(templ), expected) << rows << " rows";
  }
  // Outside a repeat a field reads the first row; a bound dataset is a copy, taken when bound.
  ReportDataset d = plan(2);
  e_.MSetData(2, d, QStringLiteral("还贷计划"));
  // Clearing the local rows after binding must not change what renders.
  d.rows.clear();
  EXPECT_EQ(e_.render(QStringLiteral("{{还贷计划.约定归还日期}}")), QStringLiteral("2024-01-15"));
}

TEST_F(ReportEngineTest, BadTemplatesSayWhatIsWrong) {
  const std::pair<const char*, const char*> cases[] = {  // a template, and what its error says
      {"abc {{贷款信息.单号", "没有对应"}, {"{{#贷款信息}}x", "没有结束标记"}, {"{{#贷款信息}}x{{/还贷计划}}", "不对应"},
      {"{{/贷款信息}}", "多余的结束标记"}, {"{{没有的变量}}", "没有名为 没有的变量 的变量"}, {"{{无此数据集.x}}", "没有名为 无此数据集 的数据集"},
      {"{{贷款信息.无此字段}}", "没有字段 无此字段"}, {"{{贷款信息.本金|###}}", "未知的格式"}, {"{{rownum}}", "重复区"}, {"line1\n{{}}", "第2行"},
  };
  for (const auto& [templ, says] : cases) {
    // render must throw ReportTemplateError; returning normally counts as a failure.
    try {
      e_.render(QString::fromUtf8(templ));
      ADD_FAILURE() << "no error for " << templ;
    } catch (const ReportTemplateError& err) {
      EXPECT_TRUE(err.message.contains(QString::fromUtf8(says))) << templ << " -> " << err.message.toStdString();
    }
  }
  try {
    ReportEngine::readTemplate(dir_.filePath(QStringLiteral("none.FR3")));
    ADD_FAILURE() << "a missing template was read";
  } catch (const ReportTemplateError& err) {
    EXPECT_TRUE(err.message.startsWith(QStringLiteral("找不到报表模板：")));
  }
  // MSetData refuses the number 5 with the same error type.
  EXPECT_THROW(e_.MSetData(5, plan(1), QStringLiteral("x")), ReportTemplateError);
}

TEST_F(ReportEngineTest, PdfHoldsTheFilledDocument) {
  VRN_SKIP_WITHOUT(MissingTool(QStringLiteral("pdftotext")));
  e_.MSetData(2, plan(3), QStringLiteral("还贷计划"));
  const QString path = writeTemplate(QStringLiteral(
      "<html><body><h1>{{抬头}}借据</h1><p>金额：{{贷款信息.本金|Currency}} {{贷款信息.本金|大写}}</p>"
      "<table border=1>{{#还贷计划}}<tr><td>第{{还贷计划.期次}}期</td><td>{{还贷计划.应还本金|Currency}}</td></tr>{{/还贷计划}}</table>"
      "<p>备注：{{贷款信息.备注}}</p></body></html>"));
  // A template with a second hard link (a snapshot of the folder made with cp -al) still prints.
  ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(dir_.filePath(QStringLiteral("快照.FR3"))).constData()), 0);
  const QString pdf = dir_.filePath(QStringLiteral("out.pdf"));
  // pdftotext writes the PDF's text to standard output. The checks expect unescaped characters,
  // since escaping applies to the HTML and not to the printed text, and 3,001.50 is the third
  // row's amount.
  const auto holdsTheDocument = [](const QString& file) {
    const QString text = ToolOutput(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    for (const QString& s : {QStringLiteral("示范公司<&>借据"), QStringLiteral("1,234,567.90"), QStringLiteral("大写1234567.90"),
                             QStringLiteral("第1期"), QStringLiteral("第3期"), QStringLiteral("3,001.50"), QStringLiteral("a<b & {c}")})
      EXPECT_TRUE(text.contains(s)) << s.toStdString() << " not in:\n" << text.toStdString();
  };
  ASSERT_TRUE(e_.printToPdf(path, pdf));
  holdsTheDocument(pdf);
  // Another account that may write the chosen folder planted something at the name: the PDF, written
  // under a name of its own and renamed, is a whole file there, written nowhere else.
  const QString folder = dir_.filePath(QStringLiteral("报表"));
  const auto entries = [&] { return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); };
  // Each planted kind prepares something at the target name first; printing must still give a
  // plain file with the whole document and leave only that name in the folder.
  for (Plant kind : kEveryPlant) {
    SCOPED_TRACE(PlantText(kind));
    const PlantedName planted(kind, folder + QStringLiteral("/借据.pdf"), dir_.path());
    ASSERT_TRUE(e_.printToPdf(path, planted.path));
    EXPECT_TRUE(IsPlainFile(planted.path));
    holdsTheDocument(planted.path);
    EXPECT_TRUE(planted.othersUntouched());
    EXPECT_EQ(entries(), QStringList{QStringLiteral("借据.pdf")});
  }
  const QString faulty = folder + QStringLiteral("/故障.pdf");
  // This save renders the template and paints it through ExportPdf, which is called with the
  // details pointer the fault checks fill in.
  CheckWorkFileFaults(
      faulty,
      [&](QString* details) {
        const QString html = e_.render(ReportEngine::readTemplate(path));
        return ExportPdf(faulty, [&html](QPrinter* p) { return ReportEngine::paintHtml(html, p); }, details);
      },
      [&](const QString& file) { return ToolOutput(QStringLiteral("pdftotext"), {file, QStringLiteral("-")}).contains(QStringLiteral("第3期")); },
      {QStringLiteral("导出文件在写入时被其他程序替换，为安全起见已放弃，请重试："), QStringLiteral("无法写入文件："), WorkFileWriter::Pipe, MaskedMode(0666)});
  // Removing the file left by the fault checks keeps the folder listing below down to the names it
  // expects.
  QFile::remove(faulty);
  // A name that cannot take the file (a folder stands there): a failure, and no file left beside it.
  ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/目录.pdf")));
  // A folder at the name makes printToPdf return false, and the listing shows no work file left
  // beside it.
  EXPECT_FALSE(e_.printToPdf(path, folder + QStringLiteral("/目录.pdf")));
  EXPECT_EQ(entries(), (QStringList{QStringLiteral("借据.pdf"), QStringLiteral("目录.pdf")}));
}

TEST_F(ReportEngineTest, PreviewAndDesignerGetTheBoundData) {
  const QString path = writeTemplate(QStringLiteral("{{贷款信息.单号}}"));
  std::vector<int> modes;
  // The show handler stands in for modes 0 and 2 and receives the engine with its bound data and
  // the template path, so the variable still renders escaped inside it.
  ReportEngine::setShowHandler([&](const ReportEngine& e, int mode, const QString& p) {
    modes.push_back(mode);
    EXPECT_EQ(p, path);
    EXPECT_EQ(e.render(QStringLiteral("{{抬头}}")), QStringLiteral("示范公司&lt;&amp;&gt;"));
    return true;
  });
  for (int mode : {0, 2}) EXPECT_TRUE(e_.MPrintReport(mode, path, QString())) << mode;
  ReportEngine::setShowHandler({});
  EXPECT_EQ(modes, (std::vector<int>{0, 2}));
  // The designer's field list offers the dataset fields and the variables written in template
  // syntax.
  for (const QString& field : {QStringLiteral("{{贷款信息.本金}}"), QStringLiteral("{{抬头}}")}) EXPECT_TRUE(e_.fieldList().contains(field)) << field.toStdString();
  // A printer that does not exist is a failure the caller reports, not a crash.
  EXPECT_FALSE(e_.MPrintReport(1, path, QStringLiteral("没有这台打印机")));
  // A template with an error is refused before anything is shown or printed.
  const QString bad = writeTemplate(QStringLiteral("{{#贷款信息}}"));
  EXPECT_THROW(e_.MPrintReport(1, bad, QString()), ReportTemplateError);
  // After MClose no dataset is left bound.
  e_.MClose();
  EXPECT_TRUE(e_.datasets().empty());
}

TEST_F(ReportEngineTest, DesignerEditsPreviewsAndSavesTheTemplate) {
  const QString path = writeTemplate(QStringLiteral("<p>{{贷款信息.单号}}</p>"));
  // The save replaces the template whole, with its permission bits: a second hard link of it (a
  // snapshot) keeps the old text.
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
  const QString snapshot = dir_.filePath(QStringLiteral("快照.FR3"));
  // With a second link, writing into the file in place would change the text under both names;
  // only a replacement leaves the snapshot with its old text.
  ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(snapshot).constData()), 0);
  // The listing taken now lets the end of the test check that the save left no extra files.
  const QStringList filesBefore = QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  // The handler is given the designer dialog when it is shown modally and drives it through its
  // named child widgets.
  modal_.handlers.push_back([&](QDialog* d) {
    auto* editor = d->findChild<QPlainTextEdit*>(QStringLiteral("txtTemplate"));
    auto* preview = d->findChild<QTextBrowser*>(QStringLiteral("txtPreview"));
    auto* fields = d->findChild<QListWidget*>(QStringLiteral("lstFields"));
    EXPECT_TRUE(editor && preview && fields);
    if (!editor || !preview || !fields) return 0;
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("<p>{{贷款信息.单号}}</p>"));
    // The preview follows the editor: it shows the rendered D001, then the error text for an
    // unclosed repeat, then the unescaped variable.
    EXPECT_TRUE(preview->toPlainText().contains(QStringLiteral("D001")));
    editor->setPlainText(QStringLiteral("{{#贷款信息}}"));
    EXPECT_TRUE(preview->toPlainText().contains(QStringLiteral("没有结束标记")));
    editor->setPlainText(QStringLiteral("<p>{{抬头}}</p>"));
    EXPECT_TRUE(preview->toPlainText().contains(QStringLiteral("示范公司<&>")));
    d->findChild<pbCommand*>(QStringLiteral("cmdSave"))->Click();
    // Unsaved changes are asked about on closing: Cancel stays, No closes without saving them.
    int closed = 0;
    QObject::connect(d, &QDialog::finished, [&closed] { ++closed; });
    editor->setPlainText(QStringLiteral("<p>丢弃</p>"));
    // Cancel leaves the dialog open, so closed stays 0; No closes it without saving, so closed
    // becomes 1 and the discarded text never reaches the file.
    for (const int answer : {Mb::Cancel, Mb::No}) {
      responder_.answer(answer);
      d->findChild<pbCommand*>(QStringLiteral("cmdClose"))->Click();
      EXPECT_EQ(closed, answer == Mb::No ? 1 : 0);
    }
    return 0;
  });
  // Mode 2 opens the designer, which the handler above drives.
  EXPECT_TRUE(e_.MPrintReport(2, path, QString()));
  EXPECT_EQ(ReportEngine::readTemplate(path), QStringLiteral("<p>{{抬头}}</p>"));
  EXPECT_EQ(ReportEngine::readTemplate(snapshot), QStringLiteral("<p>{{贷款信息.单号}}</p>"));
  struct stat st {};
  ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  // After the save the template is still a regular file with mode 0640 and a single link, while
  // the snapshot keeps the old text under its own name.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_nlink, 1u);
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), filesBefore) << "no file left beside it";
  // The save question was asked twice, once for each click on Close.
  EXPECT_EQ(responder_.texts(), (QStringList{QStringLiteral("报表模板已修改，是否保存？"), QStringLiteral("报表模板已修改，是否保存？")}));

  // Saved through a work file as exports are, with its own sentences; a failed save keeps the
  // template and what was typed.
  int saves = 0;
  QString typed;
  CheckWorkFileFaults(
      path,
      [&](QString* details) {
        // Each attempt types a new numbered text, so the content check can tell which attempt's
        // text a written file holds.
        typed = QStringLiteral("<p>第%1次</p>").arg(++saves);
        QString kept;
        modal_.handlers.push_back([&](QDialog* d) {
          auto* editor = d->findChild<QPlainTextEdit*>(QStringLiteral("txtTemplate"));
          if (!editor) return 0;
          editor->setPlainText(typed);
          d->findChild<pbCommand*>(QStringLiteral("cmdSave"))->Click();
          // kept reads the editor after Save, so a failed save must leave the typed text in place.
          kept = editor->toPlainText();
          return 0;
        });
        responder_.clear();
        EXPECT_TRUE(e_.MPrintReport(2, path, QString()));
        EXPECT_EQ(kept, typed);
        // No message means the save succeeded; otherwise the first message's text and details are
        // returned as the save's result.
        if (responder_.messages.empty()) return QString();
        *details = responder_.messages[0].details;
        return responder_.messages[0].text;
      },
      [&](const QString& file) { return ReportEngine::readTemplate(file) == typed; },
      {QStringLiteral("模板文件在写入时被其他程序替换，为安全起见已放弃，请重试："), QStringLiteral("无法保存报表模板："), WorkFileWriter::Descriptor, 0640});
}

TEST_F(ReportEngineTest, PreviewExportsThePdf) {
  VRN_SKIP_WITHOUT(MissingTool(QStringLiteral("pdftotext")));
  // The meta tag asks for landscape, which the PDF's page size must show.
  const QString path = writeTemplate(QStringLiteral("<meta name=\"orientation\" content=\"landscape\"><p>{{抬头}} {{贷款信息.本金|Currency}}</p>"));
  const QString pdf = dir_.filePath(QStringLiteral("preview"));
  // The save chooser answers with a path without a suffix, and the PDF is then read at that path
  // with .pdf added.
  SetChooserHandler([&](ChooserKind kind, const QString&) { return kind == ChooserKind::SaveFile ? pdf : QString(); });
  int pages = -1;
  modal_.handlers.push_back([&](QDialog* d) {
    auto* preview = d->findChild<QPrintPreviewWidget*>();
    if (preview) {
      // updatePreview is called so that pageCount reflects the rendered document, which must fit
      // on one page.
      preview->updatePreview();
      pages = preview->pageCount();
    }
    auto* pdfAction = d->findChild<QAction*>(QStringLiteral("actPdf"));
    EXPECT_NE(pdfAction, nullptr);
    if (pdfAction) pdfAction->trigger();
    return 0;
  });
  EXPECT_TRUE(e_.MPrintReport(0, path, QString()));
  EXPECT_EQ(pages, 1);
  const QString text = ToolOutput(QStringLiteral("pdftotext"), {pdf + QStringLiteral(".pdf"), QStringLiteral("-")});
  EXPECT_TRUE(text.contains(QStringLiteral("示范公司<&> 1,234,567.90"))) << text.toStdString();
  const QString info = ToolOutput(QStringLiteral("pdfinfo"), {pdf + QStringLiteral(".pdf")});
  EXPECT_TRUE(info.contains(QStringLiteral("842 x 595"))) << info.toStdString();  // A4 landscape
}
