/*
 * Dialog that imports one Excel sheet into database fields. On first show, Form_Load puts the
 * target's fields into Combo1. Opening a workbook reads its sheet into sheet_ and previews it in
 * Fg. The user binds each field to a 1-based column number; these are kept in bindings_ and listed
 * in Fg2 by 刷新. Import reads the workbook again and passes sheet_, target_ and bindings_ to
 * ImportSheet. Most handlers run through RunImportHandler, so an ImportRefused shows only its
 * message.
 */
#include "parties/admin/frmDrExcel.h"

#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "app/services/ErrorReport.h"
#include "app/services/GridHelpers.h"
#include "app/services/Installation.h"
#include "app/services/Pinyin.h"
#include "control/pbCommand.h"
#include "platform/Buttons.h"
#include "platform/Dialogs.h"
#include "platform/Grid.h"

namespace {

// Enough rows to recognise the sheet; the import itself reads them all.
constexpr int kPreviewRows = 1000;

// Runs a handler: a refusal is shown as it stands, anything else goes to the error report.
template <class F>
void RunImportHandler(QWidget* form, F&& handler) {
  Guarded(QString(), form, [&] {
    try {
      handler();
    } catch (const ImportRefused& r) {
      // The handler stops at the throw, and whatever it changed before that stays changed.
      MsgBox(r.message, Mb::Critical);
    }
  });
}

}  // namespace

// Only widgets and connections are set up here; fields are loaded on the first show.
frmDrExcel::frmDrExcel(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("frmDrExcel"));
  setWindowTitle(QStringLiteral("数据导入"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);

  auto* warning = new QLabel(QStringLiteral("注意：导入前请做好数据备份，以免发生错误。"), this);
  warning->setStyleSheet(QStringLiteral("color: #C00000; font-weight: bold;"));

  // Step 1: the workbook and its sheet.
  auto* step1 = new QGroupBox(QStringLiteral("第一步 打开文件"), this);
  eButton1 = MakeButton(QStringLiteral("打开Excel文件"), step1);
  eButton1->setObjectName(QStringLiteral("eButton1"));
  lblFile = new QLabel(QStringLiteral("请打开要导入的Excel文件（*.xls 或 *.xlsx），数据取自工作表“Sheet1”（没有时取第一个未隐藏的工作表），第一行为标题。"), step1);
  lblFile->setObjectName(QStringLiteral("lblFile"));
  lblFile->setWordWrap(true);
  Fg = new Grid(step1);
  Fg->setObjectName(QStringLiteral("Fg"));
  ApplyGridLook(Fg);
  Fg->setMinimumSize(520, 300);
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(eButton1);
  fileRow->addWidget(lblFile, 1);
  auto* step1Layout = new QVBoxLayout(step1);
  step1Layout->addLayout(fileRow);
  step1Layout->addWidget(Fg, 1);

  // Step 2: database fields to column numbers.
  auto* step2 = new QGroupBox(QStringLiteral("第二步 绑定字段"), this);
  auto* lblField = new QLabel(QStringLiteral("数据库表格字段"), step2);
  Combo1 = new QComboBox(step2);
  Combo1->setObjectName(QStringLiteral("Combo1"));
  Combo1->setEditable(false);
  auto* lblColumn = new QLabel(QStringLiteral("对应的Excel列"), step2);
  Text1 = new QLineEdit(step2);
  Text1->setObjectName(QStringLiteral("Text1"));
  Text1->setPlaceholderText(QStringLiteral("列号，1 为第一列"));
  eButton2 = MakeButton(QStringLiteral("绑定"), step2);
  eButton2->setObjectName(QStringLiteral("eButton2"));
  Fg2 = new Grid(step2);
  Fg2->setObjectName(QStringLiteral("Fg2"));
  ApplyGridLook(Fg2);
  Fg2->setMinimumWidth(250);
  auto* hint = new QLabel(QStringLiteral("双击列表中信息可以删除"), step2);
  hint->setStyleSheet(QStringLiteral("color: #606060;"));
  auto* form = new QGridLayout;
  form->addWidget(lblField, 0, 0);
  form->addWidget(Combo1, 0, 1);
  form->addWidget(lblColumn, 1, 0);
  form->addWidget(Text1, 1, 1);
  form->setColumnStretch(1, 1);
  auto* bindRow = new QHBoxLayout;
  bindRow->addStretch(1);
  bindRow->addWidget(eButton2);
  auto* step2Layout = new QVBoxLayout(step2);
  step2Layout->addLayout(form);
  step2Layout->addLayout(bindRow);
  step2Layout->addWidget(Fg2, 1);
  step2Layout->addWidget(hint);

  auto* middle = new QHBoxLayout;
  middle->addWidget(step1, 3);
  middle->addWidget(step2, 1);

  Prg = new QProgressBar(this);
  Prg->setObjectName(QStringLiteral("Prg"));
  Prg->setVisible(false);
  Prg->setMinimumWidth(300);
  Label4 = new QLabel(QStringLiteral("下载视频教程"), this);
  Label4->setObjectName(QStringLiteral("Label4"));
  Label4->setStyleSheet(QStringLiteral("color: #0000C0; text-decoration: underline;"));
  Label4->setCursor(Qt::PointingHandCursor);
  // QLabel has no click signal, so eventFilter turns a mouse release on it into Label4_Click.
  Label4->installEventFilter(this);
  eButton3 = MakeButton(QStringLiteral("导入"), this);
  eButton3->setObjectName(QStringLiteral("eButton3"));
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(Label4);
  bottom->addSpacing(16);
  bottom->addWidget(Prg, 1);
  bottom->addStretch(0);
  bottom->addWidget(eButton3);

  auto* root = new QVBoxLayout(this);
  root->addWidget(warning);
  root->addLayout(middle, 1);
  root->addLayout(bottom);
  root->setContentsMargins(12, 10, 12, 10);
  resize(900, 560);

  connect(eButton1, &pbCommand::Click, this, [this] { eButton1_Click(); });
  connect(eButton2, &pbCommand::Click, this, [this] { eButton2_Click(); });
  connect(eButton3, &pbCommand::Click, this, [this] { eButton3_Click(); });
  connect(Fg2, &Grid::cellDoubleClicked, this, [this] { Fg2_DblClick(); });
  // Clicking a column of the sheet, or choosing a field whose title the sheet has, fills in the number.
  connect(Fg, &Grid::cellClicked, this, [this](int, int col) {
    // Grid column i shows sheet column shownColumns_[i], so the number is that sheet column plus
    // one. For example, grid column 0 showing sheet column 3 fills in 4.
    if (!sheet_.isEmpty() && col >= 0 && col < static_cast<int>(shownColumns_.size()))
      Text1->setText(QString::number(shownColumns_[static_cast<size_t>(col)] + 1));
  });
  connect(Combo1, &QComboBox::currentIndexChanged, this, [this] { suggestColumn(); });
}

frmDrExcel::~frmDrExcel() = default;

void frmDrExcel::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // loaded_ makes Form_Load run on the first show only, so showing the dialog again keeps its
  // bindings.
  if (!loaded_) Form_Load();
}

bool frmDrExcel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Label4 && event->type() == QEvent::MouseButtonRelease) {
    Label4_Click();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void frmDrExcel::Form_Load() {
  loaded_ = true;
  RunImportHandler(this, [this] {
    InitPinyinTables();
    载入项(TargetKind);
  });
  // Outside the handler, so Fg2 gets its headers even when loading the fields failed.
  刷新();
}

void frmDrExcel::载入项(qint16 kind) {
  // target_ is reset before TargetForKind, so a throw leaves an empty target rather than the old
  // one next to cleared bindings.
  target_ = ImportTarget();
  bindings_.clear();
  Combo1->clear();
  target_ = TargetForKind(kind, ParamNumber);
  绑定();
}

void frmDrExcel::绑定() {
  Combo1->clear();
  Combo1->addItems(target_.fields);
  // Selecting the first field lets suggestColumn fill in its column when the open sheet has a
  // matching title.
  if (Combo1->count() > 0) Combo1->setCurrentIndex(0);
}

void frmDrExcel::刷新() {
  Fg2->setFixedRows(1);
  std::vector<QVariantList> rows;
  for (const FieldBinding& b : bindings_)
    rows.push_back({b.field, b.column, sheet_.isEmpty() ? QString() : sheet_.title(b.column - 1)});
  Fg2->loadData({QStringLiteral("数据库字段"), QStringLiteral("对应的Excel列"), QStringLiteral("Excel列标题")}, rows);
  Fg2->autoSizeColumns();
}

bool frmDrExcel::OpenWorkbook(const QString& path) {
  bool ok = false;
  RunImportHandler(this, [&] {
    // Read into a local first: if ReadExcelSheet throws, workbookPath_ and sheet_ keep the
    // previous workbook and ok stays false.
    ExcelSheet sheet = ReadExcelSheet(path);
    workbookPath_ = path;
    sheet_ = std::move(sheet);
    showSheet();
    刷新();
    suggestColumn();
    ok = true;
  });
  return ok;
}

void frmDrExcel::showSheet() {
  // Only the columns that hold something near the top: a sheet may keep its data far to the right.
  shownColumns_ = sheet_.usedColumns(kPreviewRows + 1);
  QStringList titles;
  for (int c : shownColumns_) titles << sheet_.title(c);
  std::vector<QVariantList> rows;
  // Row 0 holds the titles, so data rows 1 to kPreviewRows are shown. A sheet of 5000 rows gives
  // last = 1001 and previews rows 1..1000.
  const int last = std::min(static_cast<int>(sheet_.rows.size()), kPreviewRows + 1);
  for (int r = 1; r < last; ++r) {
    QVariantList values;
    for (int c : shownColumns_) values << ExcelCellText(sheet_.cell(r, c));
    rows.push_back(values);
  }
  // Two header rows: the column's letters and the number to bind, over the column's title.
  Fg->setFixedRows(2);
  Fg->loadData(titles, rows);
  // Each label names the sheet column the grid column shows, not the grid position.
  for (size_t i = 0; i < shownColumns_.size(); ++i) Fg->setTextMatrix(0, static_cast<int>(i), ExcelColumnName(shownColumns_[i]));
  Fg->autoSizeColumns();
  // The title row is not counted; max keeps an empty sheet at 0 instead of -1.
  const int dataRows = std::max(0, static_cast<int>(sheet_.rows.size()) - 1);
  // The column count is of the previewed columns, which can be fewer than sheet_.columns.
  QString text = QStringLiteral("%1    工作表“%2”：%3列，%4行数据").arg(QFileInfo(workbookPath_).fileName(), sheet_.name).arg(shownColumns_.size()).arg(dataRows);
  if (dataRows > kPreviewRows) text += QStringLiteral("（预览前%1行）").arg(kPreviewRows);
  lblFile->setText(text);
  lblFile->setToolTip(workbookPath_);
}

void frmDrExcel::suggestColumn() {
  if (sheet_.isEmpty()) return;
  const QString field = Combo1->currentText();
  for (int c : shownColumns_) {
    // The first shown column whose title equals the field exactly wins. With no match, Text1 keeps
    // what it held.
    if (!field.isEmpty() && sheet_.title(c) == field) {
      Text1->setText(QString::number(c + 1));
      return;
    }
  }
}

void frmDrExcel::eButton1_Click() {
  // Cancelling the file dialog gives an empty path. OpenWorkbook reports its own read errors.
  Guarded(QStringLiteral("连接Excel"), nullptr, [this] {
    const QString path = ChooseOpenFile(this, QStringLiteral("打开Excel文件"), QStringLiteral("Excel 工作簿 (*.xls *.xlsx)"));
    if (path.isEmpty()) return;
    OpenWorkbook(path);
  });
}

void frmDrExcel::eButton2_Click() {
  RunImportHandler(this, [this] {
    const QString field = Combo1->currentText();
    if (field.isEmpty()) return;
    // A field can be bound only once, but two fields may share a column.
    for (const FieldBinding& b : bindings_) {
      if (b.field == field) {
        MsgBox(QStringLiteral("不能重复！"), Mb::Critical);
        return;
      }
    }
    // Before a workbook is open, as many columns as an .xlsx sheet may have.
    const int maxColumn = sheet_.isEmpty() ? 16384 : sheet_.columns;
    bool ok = false;
    const int column = Text1->text().trimmed().toInt(&ok);
    // With a sheet of 12 columns, only 1 to 12 is accepted.
    if (!ok || column < 1 || column > maxColumn) {
      MsgBox(QStringLiteral("对应的Excel列必须是1到%1之间的整数（1为第一列）。").arg(maxColumn), Mb::Critical);
      MarkInputInvalid(Text1);
      return;
    }
    ClearInputMark(Text1);
    bindings_.push_back({field, column});
    刷新();
    // On to the next field that is not bound yet.
    for (int i = Combo1->currentIndex() + 1; i < Combo1->count(); ++i) {
      const QString next = Combo1->itemText(i);
      if (std::none_of(bindings_.begin(), bindings_.end(), [&](const FieldBinding& b) { return b.field == next; })) {
        // Cleared before the selection changes, so suggestColumn can fill in the next field's
        // column. Otherwise no stale number is left. When no later field is free, the selection
        // and Text1 stay as they are.
        Text1->clear();
        Combo1->setCurrentIndex(i);
        break;
      }
    }
  });
}

void frmDrExcel::Fg2_DblClick() {
  Guarded(QString(), this, [this] {
    // Double-clicks off a data row do nothing.
    if (!IsGridDataRow(Fg2)) return;
    const QString field = Fg2->textMatrix(Fg2->row(), 0);
    // The binding is found by the field name in column 0 of the clicked row.
    std::erase_if(bindings_, [&](const FieldBinding& b) { return b.field == field; });
    刷新();
  });
}

void frmDrExcel::eButton3_Click() {
  RunImportHandler(this, [this] {
    // Nothing is imported until a workbook has been opened.
    if (workbookPath_.isEmpty()) {
      MsgBox(QStringLiteral("请先打开要导入的Excel文件。"), Mb::Information);
      return;
    }
    // The workbook is read again, so that changes saved since it was opened are imported.
    sheet_ = ReadExcelSheet(workbookPath_);
    // The preview shows what is about to be imported.
    showSheet();
    ImportRequest request;
    request.target = target_;
    request.category = Category;
    request.bindings = bindings_;
    {
      // Its destructor resets and hides the bar whether ImportSheet returns or throws. The block
      // ends before the final message box, so the bar is already gone when it appears.
      struct HideProgress {
        QProgressBar* bar;
        ~HideProgress() {
          bar->setValue(0);
          bar->setVisible(false);
        }
      } hide{Prg};
      Prg->setValue(0);
      Prg->setVisible(true);
      ImportSheet(sheet_, request, [this](int done, int total) {
        // A maximum of 0 would turn the bar into a busy indicator, so at least 1 is kept.
        Prg->setMaximum(std::max(total, 1));
        Prg->setValue(done);
        // The import runs on this thread without returning to the event loop, so the bar is
        // painted at once.
        Prg->repaint();
      });
    }
    MsgBox(QStringLiteral("导入完成！"), Mb::Information);
    // The dialog closes only after a complete import.
    accept();
  });
}

void frmDrExcel::Label4_Click() {
  // Opens the demo video address with the desktop's handler for it.
  Guarded(QString(), this, [] { OpenWithDesktop(Installation::kDemoVideoAddress); });
}
