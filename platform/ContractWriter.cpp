/*
 * Replaces placeholders in the XML parts of a .docx, and reads and writes such archives with
 * libzip. FillContractXml streams a part with QXmlStreamReader, recording each w:t element's span
 * in the source text and its text, grouped by the innermost open w:p. When a paragraph closes,
 * fillParagraph finds placeholders in the joined text of its runs and turns them into edits
 * replacing whole w:t elements, applied from the end backwards. WriteContract opens the template
 * by descriptor, reads every entry, fills the main text, headers and footers, and writes an
 * archive built in memory.
 */
#include "platform/ContractWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <zip.h>

#include "platform/SafeFiles.h"

#include <algorithm>

#include <unistd.h>

namespace {
// Elements count only in this namespace and are matched by local name, so any prefix the document
// binds to it works.
const QString kWordNs = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");

// One text element of a paragraph: where it stands in the XML and the text it holds.
struct TextNode {
  qsizetype begin = 0;  // the "<" of its start tag
  qsizetype end = 0;    // just after its end tag
  QString tag;          // its qualified name ("w:t")
  QString text;
};

// A half-open span [begin, end) of the source text and the text put in its place; spans never
// overlap, as each covers one whole w:t element.
struct Edit {
  qsizetype begin, end;
  QString replacement;
};

// Only &, < and > are escaped: the result is element content, never an attribute value.
QString escapeText(const QString& s) {
  QString out;
  out.reserve(s.size());
  for (QChar c : s) {
    if (c == QLatin1Char('&'))
      out += QLatin1String("&amp;");
    else if (c == QLatin1Char('<'))
      out += QLatin1String("&lt;");
    else if (c == QLatin1Char('>'))
      out += QLatin1String("&gt;");
    else
      out += c;
  }
  return out;
}

// The XML of a text element holding `text`; line breaks become breaks of the run.
QString textElement(const QString& tag, const QString& text) {
  // Example: tag "w:t" and text "a\r\nb" give <w:t xml:space="preserve">a</w:t><w:br/><w:t
  // xml:space="preserve">b</w:t>. xml:space keeps a value's leading and trailing blanks; an
  // unprefixed tag gives a plain <br/>.
  QString t = text;
  t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  const QString prefix = tag.contains(QLatin1Char(':')) ? tag.section(QLatin1Char(':'), 0, 0) + QLatin1Char(':') : QString();
  const QString open = QStringLiteral("<%1 xml:space=\"preserve\">").arg(tag);
  const QString close = QStringLiteral("</%1>").arg(tag);
  QString out = open;
  const QStringList lines = t.split(QLatin1Char('\n'));
  for (int i = 0; i < lines.size(); ++i) {
    if (i > 0) out += close + QStringLiteral("<%1br/>").arg(prefix) + open;
    out += escapeText(lines[i]);
  }
  return out + close;
}

// The replacements of one paragraph, found in the text of all its runs together.
void fillParagraph(const std::vector<TextNode>& nodes, const ContractValues& values, std::vector<Edit>& edits, int& replaced) {
  // owner maps each character of the joined text to the node it came from; keep marks surviving
  // characters, and insert holds a value to put before a character.
  QString all;
  std::vector<int> owner;
  for (int n = 0; n < int(nodes.size()); ++n) {
    all += nodes[size_t(n)].text;
    owner.insert(owner.end(), size_t(nodes[size_t(n)].text.size()), n);
  }
  if (!all.contains(QLatin1Char('{'))) return;
  std::vector<bool> keep(size_t(all.size()), true);
  std::vector<QString> insert(size_t(all.size()));
  std::vector<bool> inserted(size_t(all.size()), false);
  bool changed = false;
  for (qsizetype i = 0; i < all.size();) {
    if (all[i] != QLatin1Char('{')) {
      ++i;
      continue;
    }
    qsizetype length = 0;
    const QString* value = nullptr;
    // Keys are compared with their braces; the first key in values that matches at this "{" wins,
    // so a key that begins a later one hides it.
    for (const auto& [key, v] : values)
      if (!key.isEmpty() && all.mid(i, key.size()) == key) {
        length = key.size();
        value = &v;
        break;
      }
    if (!value) {
      ++i;
      continue;
    }
    // A "$" right after the key goes with it: for "{甲方}$" and key "{甲方}", length becomes 5.
    if (i + length < all.size() && all[i + length] == QLatin1Char('$')) ++length;
    for (qsizetype k = i; k < i + length; ++k) keep[size_t(k)] = false;
    insert[size_t(i)] += *value;
    inserted[size_t(i)] = true;
    changed = true;
    ++replaced;
    i += length;
  }
  if (!changed) return;
  // Example: runs "{甲" and "方}$ 签字" join to "{甲方}$ 签字", with owner 0,0,1,1,1,... The match drops
  // characters 0 to 4 and puts the value before character 0. Node 0 becomes the value and node 1 "
  // 签字": the value lands in the node holding the placeholder's first character.
  std::vector<QString> texts(nodes.size());
  std::vector<bool> touched(nodes.size(), false);
  for (qsizetype i = 0; i < all.size(); ++i) {
    const size_t n = size_t(owner[size_t(i)]);
    if (inserted[size_t(i)] || !keep[size_t(i)]) touched[n] = true;
    texts[n] += insert[size_t(i)];
    if (keep[size_t(i)]) texts[n] += all[i];
  }
  // Only nodes that lost or gained text are rewritten; every other w:t keeps its original XML.
  for (size_t n = 0; n < nodes.size(); ++n)
    if (touched[n]) edits.push_back({nodes[n].begin, nodes[n].end, textElement(nodes[n].tag, texts[n])});
}

// The main text plus parts such as word/header1.xml or word/footer2.xml;
// word/_rels/header1.xml.rels does not match.
bool isFilledPart(const QString& name) {
  return name == QLatin1String("word/document.xml") ||
         ((name.startsWith(QLatin1String("word/header")) || name.startsWith(QLatin1String("word/footer"))) &&
          name.endsWith(QLatin1String(".xml")));
}
}  // namespace

QByteArray FillContractXml(const QByteArray& xml, const ContractValues& values, int* replaced) {
  const QString doc = QString::fromUtf8(xml);
  QXmlStreamReader r(doc);
  // A w:p inside another gathers its own runs; each text element goes to the innermost one.
  std::vector<std::vector<TextNode>> paragraphs;  // open paragraphs, innermost last
  std::vector<Edit> edits;
  int count = 0;
  // characterOffset is the offset just past the token read, so the previous value marks where the
  // current token began: for a w:t start tag, its "<".
  qsizetype tokenStart = 0;
  TextNode* current = nullptr;
  qsizetype currentContent = -1;
  while (!r.atEnd()) {
    r.readNext();
    const qsizetype after = qsizetype(r.characterOffset());
    if (r.isStartElement() && r.namespaceUri() == kWordNs) {
      if (r.name() == QLatin1String("p")) {
        paragraphs.emplace_back();
      } else if (r.name() == QLatin1String("t") && !paragraphs.empty()) {
        paragraphs.back().push_back({tokenStart, 0, r.qualifiedName().toString(), QString()});
        current = &paragraphs.back().back();
        // Just after the start tag: an end tag at this same offset has no length, which is how a
        // self-closed <w:t/> shows.
        currentContent = after;
      }
    } else if (r.isCharacters() && current) {
      // Entities arrive decoded and text may come in pieces, so pieces are appended; textElement
      // escapes them again.
      current->text += r.text();
    } else if (r.isEndElement() && r.namespaceUri() == kWordNs) {
      if (r.name() == QLatin1String("t") && current) {
        current->end = after;
        // An empty element "<w:t/>" holds nothing to replace.
        if (after == currentContent) paragraphs.back().pop_back();
        current = nullptr;
      } else if (r.name() == QLatin1String("p") && !paragraphs.empty()) {
        fillParagraph(paragraphs.back(), values, edits, count);
        paragraphs.pop_back();
      }
    }
    tokenStart = after;
  }
  if (r.hasError()) throw ContractError{QStringLiteral("合同模板已损坏（%1，第%2行）").arg(r.errorString()).arg(r.lineNumber())};
  // Descending by begin: replacing the last span first keeps every earlier span's offsets valid in
  // out.
  std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.begin > b.begin; });
  QString out = doc;
  for (const Edit& e : edits) out.replace(e.begin, e.end - e.begin, e.replacement);
  if (replaced) *replaced = count;
  return out.toUtf8();
}

namespace {
// The XML parts of an opened archive, which is closed here.
std::vector<std::pair<QString, QByteArray>> readParts(zip_t* z) {
  // Every entry is read, not only XML parts. An entry that cannot be stat'd is skipped, but one
  // that cannot be opened or fully read empties the list, which callers take as an unreadable
  // file.
  std::vector<std::pair<QString, QByteArray>> parts;
  const zip_int64_t n = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z, zip_uint64_t(i), 0, &st) != 0) continue;
    zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
    if (!f) {
      parts.clear();
      break;
    }
    QByteArray data(qsizetype(st.size), Qt::Uninitialized);
    const zip_int64_t got = zip_fread(f, data.data(), st.size);
    zip_fclose(f);
    if (got != zip_int64_t(st.size)) {
      parts.clear();
      break;
    }
    parts.push_back({QString::fromUtf8(st.name), data});
  }
  zip_discard(z);
  return parts;
}
}  // namespace

std::vector<std::pair<QString, QByteArray>> ReadDocxParts(const QString& path) {
  int error = 0;
  zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
  if (!z) return {};
  return readParts(z);
}

namespace {
// The .docx assembled in memory: libzip never opens a file by name. Empty when it cannot be built,
// with the library's text in `*why`.
QByteArray docxBytes(const std::vector<std::pair<QString, QByteArray>>& parts, QString* why) {
  zip_error_t error;
  zip_error_init(&error);
  // An empty in-memory source opened with ZIP_TRUNCATE, so the archive is written to memory.
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* z = buffer ? zip_open_from_source(buffer, ZIP_TRUNCATE, &error) : nullptr;
  const auto failed = [&](zip_error_t* e) {
    *why = QString::fromUtf8(zip_error_strerror(e));
    return QByteArray();
  };
  if (!z) {
    if (buffer) zip_source_free(buffer);
    const QByteArray none = failed(&error);
    zip_error_fini(&error);
    return none;
  }
  zip_source_keep(buffer);  // read back after the archive is closed
  for (const auto& [name, data] : parts) {
    // The buffers live in `parts` until zip_close has written them.
    zip_source_t* s = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
    // ZIP_FL_OVERWRITE lets a repeated name replace the earlier entry; a source zip_file_add
    // refused is still ours to free.
    if (!s || zip_file_add(z, name.toUtf8().constData(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
      if (s) zip_source_free(s);
      const QByteArray none = failed(zip_get_error(z));
      zip_discard(z);
      zip_source_free(buffer);
      return none;
    }
  }
  if (zip_close(z) != 0) {
    const QByteArray none = failed(zip_get_error(z));
    zip_discard(z);
    zip_source_free(buffer);
    return none;
  }
  QByteArray bytes;
  zip_stat_t st;
  // The finished archive is read back whole; an unknown size or a short read leaves bytes empty.
  if (zip_source_stat(buffer, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && zip_source_open(buffer) == 0) {
    bytes.resize(qsizetype(st.size));
    if (zip_source_read(buffer, bytes.data(), st.size) != zip_int64_t(st.size)) bytes.clear();
    zip_source_close(buffer);
  }
  if (bytes.isEmpty()) failed(zip_source_error(buffer));
  zip_source_free(buffer);
  return bytes;
}

WorkFileOutcome writeDocx(const QString& path, const std::vector<std::pair<QString, QByteArray>>& parts) {
  QString why;
  const QByteArray bytes = docxBytes(parts, &why);
  if (bytes.isEmpty()) {
    WorkFileOutcome none;
    none.details = why;
    return none;
  }
  // Written by the program through its own descriptor: no /proc needed.
  return WriteBytesThroughWorkFile(path, MaskedMode(0666), FileEnd::Zip, bytes);
}
}  // namespace

bool WriteDocxParts(const QString& path, const std::vector<std::pair<QString, QByteArray>>& parts) {
  // Any outcome other than Saved is false, including the empty outcome of an archive that could
  // not be built.
  return writeDocx(path, parts).kind == WorkFileOutcome::Saved;
}

QString WriteContract(const QString& templatePath, const QString& resultPath, const ContractValues& values, QString* details) {
  // Read through a descriptor of a plain file only: another account that may write template/
  // could plant a link or a FIFO at the name.
  KeptFileState state;
  const int fd = OpenTemplateFile(templatePath, &state);
  // Other open failures fall through: with no descriptor there is no archive, parts stay empty,
  // and the template is reported as no valid Word document.
  if (fd < 0 && state == KeptFileState::NotRegular) return NotRegularTemplateMessage(templatePath);
  if (fd < 0 && state == KeptFileState::Missing) return QStringLiteral("找不到合同模板：") + templatePath;
  int error = 0;
  zip_t* z = fd < 0 ? nullptr : zip_fdopen(fd, ZIP_RDONLY, &error);  // takes the descriptor over when it opens
  if (!z && fd >= 0) ::close(fd);
  std::vector<std::pair<QString, QByteArray>> parts;
  if (z) parts = readParts(z);
  // An archive without word/document.xml is refused, which also covers an empty list from a failed
  // read.
  const bool hasDocument = std::any_of(parts.begin(), parts.end(), [](const auto& p) { return p.first == QLatin1String("word/document.xml"); });
  if (!hasDocument) return QStringLiteral("合同模板不是有效的 Word 文档：") + templatePath;
  try {
    // Only main text, headers and footers are filled; every other entry is written back as read.
    for (auto& [name, data] : parts)
      if (isFilledPart(name)) data = FillContractXml(data, values);
  } catch (const ContractError& e) {
    return e.message + QStringLiteral("：") + templatePath;
  }
  return ExportFailure(writeDocx(resultPath, parts), resultPath, details);
}
