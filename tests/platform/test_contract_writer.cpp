// The contract writer: placeholders split across runs, repeated, with or without "$", escaped
// values and line breaks; missing and damaged templates; every written part is well-formed XML. What
// a contract and the other saves into a shared folder touch there by name.
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <cstdio>
#include <map>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TestSupport.h"
#include "control/pbCommand.h"
#include "platform/ContractWriter.h"
#include "platform/ExcelExport.h"
#include "platform/Grid.h"
#include "platform/PrintPreview.h"
#include "platform/ReportEngine.h"
#include "platform/SafeFiles.h"

namespace {
const char* kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
const char* kTail = "</w:body></w:document>";

// doc() only concatenates the declaration and body start, the UTF-8 paragraphs, then the closing
// tags, so doc("<w:p/>") is a whole document holding one empty paragraph and each case below
// supplies only its <w:p> elements.
QByteArray doc(const QString& paragraphs) { return QByteArray(kHead) + paragraphs.toUtf8() + kTail; }

// The text of a part, paragraph by paragraph ("|" between paragraphs, "/" for a line break).
QString plainText(const QByteArray& xml) {
  // Tokens are read in document order, so text split over runs comes out joined:
  // <w:t>a</w:t><w:br/><w:t>b</w:t> in one paragraph gives "a/b|".
  QXmlStreamReader r(xml);
  QString out;
  while (!r.atEnd()) {
    r.readNext();
    // readElementText consumes up to the matching end tag and returns entities decoded, which is
    // why the escaped-value case expects the raw "A&B<公司>" rather than its escaped form.
    if (r.isStartElement() && r.name() == QLatin1String("t")) out += r.readElementText();
    else if (r.isStartElement() && r.name() == QLatin1String("br")) out += QLatin1Char('/');
    else if (r.isEndElement() && r.name() == QLatin1String("p")) out += QLatin1Char('|');
  }
  // A parse error fails the calling test here, but the text read so far is still returned so the
  // caller's comparison shows what was reached.
  EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
  return out;
}

// Unlike plainText it records no failure itself; callers wrap it in EXPECT_TRUE so the message can
// name the case or the part.
bool wellFormed(const QByteArray& xml) {
  QXmlStreamReader r(xml);
  while (!r.atEnd()) r.readNext();
  return !r.hasError();
}

// Three parts in this order: content types, the body, and a header that holds {公司}, so tests can
// see replacement reach a part other than word/document.xml and can index the parts read back as
// 0, 1 and 2.
std::vector<std::pair<QString, QByteArray>> minimalDocx(const QByteArray& document) {
  return {{QStringLiteral("[Content_Types].xml"),
           "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
          {QStringLiteral("word/document.xml"), document},
          {QStringLiteral("word/header1.xml"),
           "<?xml version=\"1.0\"?><w:hdr xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
           "<w:p><w:r><w:t>合同 {公司}</w:t></w:r></w:p></w:hdr>"}};
}
}  // namespace

// Each case fills one body and checks three things: the output still parses, its text per
// paragraph, and the count of replacements reported through the out-parameter.
TEST(ContractXml, PlaceholdersAreFoundAcrossRunsAndReplacedEverywhere) {
  // Keys carry their braces; the values cover a plain name, a value ending lines with CR LF, one
  // with XML-special characters, and an empty value.
  const ContractValues values = {{QStringLiteral("{甲方}"), QStringLiteral("张三")},
                                 {QStringLiteral("{大写}"), QStringLiteral("壹万圆整")},
                                 {QStringLiteral("{丙方}"), QStringLiteral("李四\r\n王五\r\n")},
                                 {QStringLiteral("{公司}"), QStringLiteral("A&B<公司>")},
                                 {QStringLiteral("{空}"), QString()}};
  struct Case {
    const char* name;
    const char* paragraphs;
    const char* text;
    int replaced;
  } cases[] = {
      {"one run", "<w:p><w:r><w:t>甲方：{甲方}。</w:t></w:r></w:p>", "甲方：张三。|", 1},
      {"trailing $", "<w:p><w:r><w:t>{甲方}$，</w:t></w:r></w:p>", "张三，|", 1},
      {"split over three runs with formatting",
       "<w:p><w:r><w:t>金额{</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>大</w:t></w:r><w:r><w:t xml:space=\"preserve\">写}$ 元</w:t></w:r></w:p>",
       "金额壹万圆整 元|", 1},
      {"repeated in one paragraph and in the next", "<w:p><w:r><w:t>{甲方}与{甲方}</w:t></w:r></w:p><w:p><w:r><w:t>{甲方}</w:t></w:r></w:p>",
       "张三与张三|张三|", 3},
      {"escaped value", "<w:p><w:r><w:t>{公司}</w:t></w:r></w:p>", "A&B<公司>|", 1},
      {"line breaks", "<w:p><w:r><w:t>{丙方}</w:t></w:r></w:p>", "李四/王五/|", 1},
      {"empty value removes it", "<w:p><w:r><w:t>[{空}]</w:t></w:r></w:p>", "[]|", 1},
      {"unknown and broken braces stay", "<w:p><w:r><w:t>{未知} {甲 方} {</w:t></w:r></w:p>", "{未知} {甲 方} {|", 0},
      {"entities in the template", "<w:p><w:r><w:t>&lt;{甲方}&amp;</w:t></w:r></w:p>", "<张三&|", 1},
      {"empty text element", "<w:p><w:r><w:t/></w:r><w:r><w:t>{甲方}</w:t></w:r></w:p>", "张三|", 1},
  };
  for (const Case& c : cases) {
    // Starting at -1 shows whether the count was written at all; the unknown-braces case expecting
    // 0 would fail if it stayed -1.
    int replaced = -1;
    // Worked example: {丙方} holds two CR LF line ends and the expected text is "李四/王五/|", so each
    // line end, the trailing one included, must become a w:br inside the same paragraph.
    const QByteArray out = FillContractXml(doc(QString::fromUtf8(c.paragraphs)), values, &replaced);
    EXPECT_TRUE(wellFormed(out)) << c.name << "\n" << out.toStdString();
    EXPECT_EQ(plainText(out), QString::fromUtf8(c.text)) << c.name;
    EXPECT_EQ(replaced, c.replaced) << c.name;
  }
  // A value holding a placeholder is not filled again.
  const QByteArray out = FillContractXml(doc(QStringLiteral("<w:p><w:r><w:t>{甲方}{大写}</w:t></w:r></w:p>")),
                                         {{QStringLiteral("{甲方}"), QStringLiteral("{大写}")}, {QStringLiteral("{大写}"), QStringLiteral("X")}});
  // {甲方} is replaced by the literal text "{大写}", which stays as written while the template's own
  // {大写} becomes X, giving "{大写}X|".
  EXPECT_EQ(plainText(out), QStringLiteral("{大写}X|"));
  // An unterminated start tag cannot be parsed, so FillContractXml is expected to throw
  // ContractError instead of returning output.
  EXPECT_THROW(FillContractXml("<w:document", values), ContractError);
}

// The fixture's dir_ is the folder every file of this test is written into.
class ContractFileTest : public ProgramTest {};

TEST_F(ContractFileTest, WritesAWellFormedDocxAndNothingOnFailure) {
  // The body splits {甲方} over two runs, and the header from minimalDocx holds {公司}.
  const QString templ = dir_.filePath(QStringLiteral("gr.docx"));
  ASSERT_TRUE(WriteDocxParts(templ, minimalDocx(doc(QStringLiteral("<w:p><w:r><w:t>{甲</w:t></w:r><w:r><w:t>方}</w:t></w:r></w:p>")))));
  // A template with a second hard link (a snapshot of the folder made with cp -al) is used.
  ASSERT_EQ(::link(QFile::encodeName(templ).constData(), QFile::encodeName(dir_.filePath(QStringLiteral("快照.docx"))).constData()), 0);
  const QString result = dir_.filePath(QStringLiteral("合同/D001.docx"));
  const ContractValues values = {{QStringLiteral("{甲方}"), QStringLiteral("张三")}, {QStringLiteral("{公司}"), QStringLiteral("某公司")}};
  // An empty string from WriteContract means success; on failure it is the message for the user,
  // as the cases further down compare.
  EXPECT_EQ(WriteContract(templ, result, values), QString());
  auto parts = ReadDocxParts(result);
  // Three parts, with content types first, so indices 1 and 2 below are the body and the header in
  // the template's order.
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].first, QStringLiteral("[Content_Types].xml"));
  for (const auto& [name, data] : parts) EXPECT_TRUE(wellFormed(data)) << name.toStdString();
  EXPECT_EQ(plainText(parts[1].second), QStringLiteral("张三|"));
  // The header's {公司} is filled although the body never names it.
  EXPECT_EQ(plainText(parts[2].second), QStringLiteral("合同 某公司|"));
  // Generated again, the contract is replaced.
  EXPECT_EQ(WriteContract(templ, result, {{QStringLiteral("{甲方}"), QStringLiteral("李四")}}), QString());
  EXPECT_EQ(plainText(ReadDocxParts(result)[1].second), QStringLiteral("李四|"));
  // Another account that may write 合同/ planted something at the name: the contract is a file of
  // its own there, written nowhere else.
  for (Plant kind : kEveryPlant) {
    // For each plant kind, PlantedName sets something up at the result path; afterwards the path
    // must be a regular file with the new text, and othersUntouched must report that what the
    // plant involves elsewhere was left alone.
    SCOPED_TRACE(PlantText(kind));
    const PlantedName atName(kind, result, dir_.path());
    EXPECT_EQ(WriteContract(templ, result, {{QStringLiteral("{甲方}"), QStringLiteral("王五")}}), QString());
    EXPECT_TRUE(IsPlainFile(result));
    EXPECT_EQ(plainText(ReadDocxParts(result)[1].second), QStringLiteral("王五|"));
    EXPECT_TRUE(atName.othersUntouched());
  }
  const QString third = dir_.filePath(QStringLiteral("合同/D003.docx"));
  // CheckWorkFileFaults gets the target, a write that passes its details pointer on, a check of a
  // finished file, and, last, two message prefixes, the Descriptor writer kind and the mode 0666
  // under the umask.
  CheckWorkFileFaults(
      third, [&](QString* details) { return WriteContract(templ, third, {{QStringLiteral("{甲方}"), QStringLiteral("赵六")}}, details); },
      [](const QString& file) {
        // The file counts as right only with all three parts and a body reading 赵六.
        const auto parts = ReadDocxParts(file);
        return parts.size() == 3 && plainText(parts[1].second) == QStringLiteral("赵六|");
      },
      {QStringLiteral("导出文件在写入时被其他程序替换，为安全起见已放弃，请重试："), QStringLiteral("无法写入文件："), WorkFileWriter::Descriptor,
       MaskedMode(0666)});

  // A missing template, a file that is not a docx, a damaged document: named, and no file left.
  const QString other = dir_.filePath(QStringLiteral("合同/D002.docx"));
  // A missing template gives a message ending in the full path that was asked for.
  EXPECT_EQ(WriteContract(dir_.filePath(QStringLiteral("none.docx")), other, values),
            QStringLiteral("找不到合同模板：") + dir_.filePath(QStringLiteral("none.docx")));
  const QString notZip = dir_.filePath(QStringLiteral("bad.docx"));
  ASSERT_TRUE(WriteFile(notZip, "not a zip"));
  // Only the prefix is compared; whatever follows it is left unchecked.
  EXPECT_TRUE(WriteContract(notZip, other, values).startsWith(QStringLiteral("合同模板不是有效的 Word 文档")));
  const QString damaged = dir_.filePath(QStringLiteral("damaged.docx"));
  ASSERT_TRUE(WriteDocxParts(damaged, minimalDocx("<w:document><w:body>")));
  EXPECT_TRUE(WriteContract(damaged, other, values).startsWith(QStringLiteral("合同模板已损坏")));
  // After three refused writes the folder holds only the two good contracts; Hidden is listed so a
  // leftover dot-named work file would show up.
  EXPECT_EQ(QDir(dir_.filePath(QStringLiteral("合同"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            (QStringList{QStringLiteral("D001.docx"), QStringLiteral("D003.docx")}))
      << "no file of the refused contract, no work file";
}

// The four saves into a folder another account may share (a workbook, a PDF, a contract, the report
// designer's save) open, re-mode, rename or remove nothing there by name but the O_EXCL create of
// their work file and its rename to the final name: the libraries get /proc/self/fd/N. Each runs in
// a child of this binary under the stand-in of the C library that records such calls, once as this
// account and once as an account that is not root under umask 0222 (the work file must be 0600
// while the library reopens it through /proc/self/fd/N).
namespace {
// The parent sets these three variables for the child; without the folder variable the child test
// skips itself.
const char* const kRecordFolder = "VRN_RECORD_FOLDER";
const char* const kRecordLog = "VRN_RECORD_LOG";
const char* const kRecordUmask = "VRN_RECORD_UMASK";
// The parent writes the template into the parent directory of the recorded folder, and the child
// finds it there through absolutePath of that folder.
const QString kContractTemplate = QStringLiteral("合同模板.docx");  // beside the folder: read, not saved
// The child saves these in this order (workbook, PDF, contract, designer), and the parent reads
// each name's section of the log.
const char* const kSaved[] = {"表.xlsx", "借据.pdf", "D001.docx", "借据.FR3"};
}  // namespace

// Run only as a child: it applies an umask from its environment, then marks each save's final name
// in the log before making that save, so the parent can attribute the recorded calls.
TEST(ExportCallsChild, WritesTheFourSaves) {
  const QString folder = qEnvironmentVariable(kRecordFolder);
  if (folder.isEmpty()) GTEST_SKIP() << "run by ExportCalls.TheFourSavesTouchTheFolderOnlyThroughTheirWorkFile as a child";
  bool given = false;
  // Parsed in base 8, so "222" becomes 0222; when the variable is absent, given stays false and
  // the inherited umask is kept.
  const uint mask = qEnvironmentVariable(kRecordUmask).toUInt(&given, 8);
  if (given) ::umask(mask);
  ScriptedResponder responder;
  // Message boxes are caught by the responder and dialogs by the modal script instead of waiting
  // for a user; both are checked at the end.
  responder.install();
  ModalScript modal;
  modal.install();
  QFile log(qEnvironmentVariable(kRecordLog));
  ASSERT_TRUE(log.open(QIODevice::WriteOnly | QIODevice::Append));
  // Each save's calls follow its final name in the log.
  const auto saving = [&](const char* name) {
    log.write(QByteArray("== ") + name + "\n");
    // Flushing before the save puts the marker in the file ahead of the lines recorded for that
    // save.
    log.flush();
    return folder + QLatin1Char('/') + QString::fromUtf8(name);
  };
  Grid grid;
  grid.loadData({QStringLiteral("客户名称"), QStringLiteral("本金")}, {{QStringLiteral("客户0"), 100.5}});
  EXPECT_EQ(SaveGridAsWorkbook(grid, saving(kSaved[0])).toStdString(), "");
  EXPECT_EQ(ExportPdf(saving(kSaved[1]), [](QPrinter* p) { return ReportEngine::paintHtml(QStringLiteral("<p>借据第3期</p>"), p); }).toStdString(), "");
  const QString templ = QFileInfo(folder).absolutePath() + QLatin1Char('/') + kContractTemplate;
  EXPECT_EQ(WriteContract(templ, saving(kSaved[2]), {{QStringLiteral("{甲方}"), QStringLiteral("张三")}}).toStdString(), "");
  // When the designer's dialog appears, the handler puts a template into its editor and presses
  // save; a dialog without that editor is left as it is.
  modal.handlers.push_back([](QDialog* d) {
    auto* editor = d->findChild<QPlainTextEdit*>(QStringLiteral("txtTemplate"));
    if (!editor) return 0;
    editor->setPlainText(QStringLiteral("<p>{{抬头}}</p>"));
    d->findChild<pbCommand*>(QStringLiteral("cmdSave"))->Click();
    return 0;
  });
  ReportEngine designer;
  designer.MCreate(0);
  // The value registered under 抬头 is for the {{抬头}} the handler types; the saved file keeps the
  // template text itself, as the parent checks.
  designer.MAddV(QStringLiteral("抬头"), QStringLiteral("示范公司"));
  EXPECT_TRUE(designer.MPrintReport(2, saving(kSaved[3]), QString()));
  // Exactly one dialog means the designer was opened once and nothing else was shown modally.
  EXPECT_EQ(modal.shown.size(), 1u) << "the designer shown";
  // Any message caught means one of the saves reported a problem; the texts are printed joined by
  // "|".
  EXPECT_TRUE(responder.messages.empty()) << responder.texts().join(QLatin1Char('|')).toStdString();
}

TEST(ExportCalls, TheFourSavesTouchTheFolderOnlyThroughTheirWorkFile) {
  // Both tools are used at the end to read the workbook and the PDF back.
  VRN_SKIP_WITHOUT(MissingTool(QStringLiteral("unzip")));
  VRN_SKIP_WITHOUT(MissingTool(QStringLiteral("pdftotext")));
  struct Run {
    const char* name;
    bool notRoot;  // as uid 65534 when the tests run as root
    int umask;     // -1: this process's
  };
  const Run runs[] = {{"this account", false, -1}, {"an account that is not root, under umask 0222", true, 0222}};
  for (const Run& run : runs) {
    SCOPED_TRACE(run.name);
    // The account is switched only when the tests run as root; run without root, the second run
    // differs from the first only by its umask.
    const bool switching = run.notRoot && ::geteuid() == 0;
    const uid_t account = switching ? 65534 : ::geteuid();
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    // canonicalFilePath resolves symbolic links, so the folder handed to the child has none on its
    // path.
    const QString folder = QFileInfo(base.path()).canonicalFilePath() + QStringLiteral("/导出");
    const QString log = base.filePath(QStringLiteral("calls.log")), tmp = base.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(folder) && QDir().mkpath(tmp));
    ASSERT_TRUE(QFile(log).open(QIODevice::WriteOnly));
    const QString templ = base.filePath(kContractTemplate);
    ASSERT_TRUE(WriteDocxParts(templ, minimalDocx(doc(QStringLiteral("<w:p><w:r><w:t>{甲方}</w:t></w:r></w:p>")))));
    // 0644 lets a switched account read the template.
    ASSERT_EQ(::chmod(QFile::encodeName(templ).constData(), 0644), 0);
    LetOtherAccountsThrough(base.path());
    // A switched child must be able to write the folder, the log and its temporary folder, hence
    // the change of owner.
    for (const QString& own : {folder, log, tmp})
      if (switching) ASSERT_EQ(::chown(QFile::encodeName(own).constData(), account, account), 0) << own.toStdString();

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The preloaded library is the one built under VRN_RECORD_FOLDER_CALLS; TMPDIR below points
    // the child at tmp, outside the recorded folder.
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VRN_RECORD_FOLDER_CALLS));
    env.insert(QString::fromLatin1(kRecordFolder), folder);
    env.insert(QString::fromLatin1(kRecordLog), log);
    env.insert(QStringLiteral("TMPDIR"), tmp);
    // The umask goes over in octal: 0222 is written "222", which the child reads back with base 8.
    if (run.umask >= 0) env.insert(QString::fromLatin1(kRecordUmask), QString::number(run.umask, 8));
    child.setProcessEnvironment(env);
    // Merged channels put the test summary and any failure text into the one read below.
    child.setProcessChannelMode(QProcess::MergedChannels);
    const QByteArray self = QFile::encodeName(QCoreApplication::applicationFilePath());
    if (switching)
      child.setChildProcessModifier([&self] {
        // This runs in the child before the program starts; supplementary groups and the gid are
        // dropped while still root, since after setuid they could no longer be changed. Exit codes
        // 90 and 91 tell the parent which step failed.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(90);
        // A checkout in a folder only its owner may enter (root's home): that account cannot start this binary.
        if (::access(self.constData(), X_OK) != 0 || ::access(VRN_RECORD_FOLDER_CALLS, R_OK) != 0) ::_exit(91);
      });
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ExportCallsChild.WritesTheFourSaves")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    // A machine that cannot switch accounts gets a printed note and the next run, not a failure.
    if (switching && child.exitCode() == 90) {
      std::printf("skipped \"%s\": this machine cannot run a process as uid 65534\n", run.name);
      continue;
    }
    if (switching && child.exitCode() == 91) {
      std::printf("skipped \"%s\": uid 65534 cannot reach this test's binary %s or its library (a folder on the way only its owner may enter)\n",
                  run.name, self.constData());
      continue;
    }
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    // Exit code 0 alone would also follow a child that ran no test, such as one that skipped
    // itself, so the summary line is checked too.
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();

    // The log: per save, the create of `.<name>.vrn-XXXXXX` and its rename to the name; nothing else.
    QFile calls(log);
    ASSERT_TRUE(calls.open(QIODevice::ReadOnly));
    // Lines are grouped under the latest "== name" marker; lines before any marker land under the
    // empty key and must not exist.
    std::map<QString, QStringList> bySave;
    QString save;
    for (const QString& line : QString::fromUtf8(calls.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
      if (line.startsWith(QStringLiteral("== "))) save = line.mid(3);
      else bySave[save] << line;
    }
    EXPECT_TRUE(bySave[QString()].isEmpty()) << "before the saves: " << bySave[QString()].join(QLatin1Char('\n')).toStdString();
    // Under umask 0222 the expected mode is 0666 & ~0222 = 0444; otherwise MaskedMode applies this
    // process's umask.
    const mode_t mode = run.umask >= 0 ? 0666 & ~mode_t(run.umask) : MaskedMode(0666);
    for (const char* name : kSaved) {
      const QString file = QString::fromUtf8(name);
      SCOPED_TRACE(name);
      const QStringList got = bySave[file];
      ASSERT_EQ(got.size(), 2) << got.join(QLatin1Char('\n')).toStdString();
      // Fields are tab-separated: the create has the call, its flags and the name; the rename has
      // four fields, the last two its source and target names.
      const QStringList create = got[0].split(QLatin1Char('\t')), move = got[1].split(QLatin1Char('\t'));
      ASSERT_EQ(create.size(), 3) << got[0].toStdString();
      ASSERT_EQ(move.size(), 4) << got[1].toStdString();
      // open, openat, open64 and openat64 are all accepted.
      EXPECT_TRUE(QRegularExpression(QStringLiteral("^open(at)?(64)?$")).match(create[0]).hasMatch()) << got[0].toStdString();
      const QStringList flags = create[1].split(QLatin1Char('|'));
      for (const QString& flag : {QStringLiteral("O_CREAT"), QStringLiteral("O_EXCL"), QStringLiteral("O_NOFOLLOW")})
        EXPECT_TRUE(flags.contains(flag)) << got[0].toStdString();
      // For 表.xlsx the work name must look like .表.xlsx.vrn- followed by six letters or digits;
      // escaping keeps the dot before xlsx literal.
      EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\.%1\\.vrn-[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(file))).match(create[2]).hasMatch())
          << got[0].toStdString();
      // rename, renameat and renameat2 are accepted.
      EXPECT_TRUE(QRegularExpression(QStringLiteral("^rename(at2?)?$")).match(move[0]).hasMatch()) << got[1].toStdString();
      EXPECT_EQ(move[2], create[2]) << "the work file moves";
      EXPECT_EQ(move[3], file);
      struct stat st {};
      ASSERT_EQ(::lstat(QFile::encodeName(folder + QLatin1Char('/') + file).constData(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(st.st_mode & 0777, mode);
      // The saved file belongs to the account the child ran as.
      EXPECT_EQ(st.st_uid, account);
    }
    // System is listed as well, so a leftover socket, pipe or dangling link would also be seen.
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    names.sort();
    QStringList saved;
    for (const char* name : kSaved) saved << QString::fromUtf8(name);
    saved.sort();
    EXPECT_EQ(names, saved) << "no work file left";
    // Whole, with what was written.
    const QString at = folder + QLatin1Char('/');
    // The workbook's shared strings must contain the customer's name.
    EXPECT_TRUE(ToolOutput(QStringLiteral("unzip"), {QStringLiteral("-p"), at + QString::fromUtf8(kSaved[0]), QStringLiteral("xl/sharedStrings.xml")})
                    .contains(QStringLiteral("客户0")));
    EXPECT_TRUE(ToolOutput(QStringLiteral("pdftotext"), {at + QString::fromUtf8(kSaved[1]), QStringLiteral("-")}).contains(QStringLiteral("借据第3期")));
    const auto parts = ReadDocxParts(at + QString::fromUtf8(kSaved[2]));
    EXPECT_TRUE(parts.size() == 3 && plainText(parts[1].second) == QStringLiteral("张三|"));
    // The designer's save holds exactly the template typed in its dialog.
    EXPECT_EQ(ReportEngine::readTemplate(at + QString::fromUtf8(kSaved[3])), QStringLiteral("<p>{{抬头}}</p>"));
  }
}
