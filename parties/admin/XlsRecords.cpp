#include "parties/admin/XlsRecords.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace xls {
namespace {

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint16_t kBof = 0x0809;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kFilePass = 0x002F;
constexpr std::uint16_t kDateMode = 0x0022;
constexpr std::uint16_t kCodePage = 0x0042;
constexpr std::uint16_t kFormat = 0x041E;
constexpr std::uint16_t kXf = 0x00E0;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::uint16_t kSst = 0x00FC;
constexpr std::uint16_t kContinue = 0x003C;
// Cell records.
constexpr std::uint16_t kFormula = 0x0006;
constexpr std::uint16_t kString = 0x0207;
constexpr std::uint16_t kNumber = 0x0203;
constexpr std::uint16_t kRk = 0x027E;
constexpr std::uint16_t kMulRk = 0x00BD;
constexpr std::uint16_t kLabelSst = 0x00FD;
constexpr std::uint16_t kLabel = 0x0204;
constexpr std::uint16_t kRString = 0x00D6;
constexpr std::uint16_t kBoolErr = 0x0205;
// Records that may stand between a formula and the STRING record of its result.
constexpr std::uint16_t kSharedFormula = 0x04BC;
constexpr std::uint16_t kArray = 0x0221;
constexpr std::uint16_t kTable = 0x0236;

std::uint16_t u16(std::string_view b, size_t at) {
  return std::uint16_t(std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8);
}
std::uint32_t u32(std::string_view b, size_t at) { return std::uint32_t(u16(b, at)) | std::uint32_t(u16(b, at + 2)) << 16; }
double f64(std::string_view b, size_t at) {
  std::uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = bits << 8 | std::uint8_t(b[at + size_t(i)]);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | c >> 6);
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | c >> 12);
    out += char(0x80 | (c >> 6 & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | c >> 18);
    out += char(0x80 | (c >> 12 & 0x3F));
    out += char(0x80 | (c >> 6 & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// UTF-16 code units as UTF-8; a lone surrogate becomes U+FFFD.
std::string utf8(const std::u16string& units) {
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    appendUtf8(out, c);
  }
  return out;
}

// The system's name of a workbook's code page. 936 is read as GB18030, as the program reads GBK
// everywhere; 32769 is Excel's own number for Windows 1252.
std::string codePageName(std::uint16_t codePage) {
  switch (codePage) {
    case 367:
      return "ASCII";
    case 936:
      return "GB18030";
    case 32768:
      return "MACINTOSH";
    case 1252:
    case 32769:
      return "CP1252";
    default:
      return "CP" + std::to_string(codePage);
  }
}

// Bytes in the code page of an Excel 5.0/95 workbook, as UTF-8; a byte the code page does not
// hold becomes U+FFFD. The converter is opened once for all the texts of a workbook.
class Decoder {
 public:
  explicit Decoder(std::uint16_t codePage) : cd_(iconv_open("UTF-8", codePageName(codePage).c_str())) {}
  ~Decoder() {
    if (readable()) iconv_close(cd_);
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
  bool readable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  std::string operator()(std::string_view bytes) {
    if (!readable() || std::all_of(bytes.begin(), bytes.end(), [](char c) { return std::uint8_t(c) < 0x80; })) return std::string(bytes);
    std::string out;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(bytes.data());
    size_t left = bytes.size();
    char buffer[256];
    while (left > 0) {
      char* dst = buffer;
      size_t room = sizeof buffer;
      const size_t done = iconv(cd_, &src, &left, &dst, &room);
      out.append(buffer, sizeof buffer - room);
      if (done == size_t(-1) && errno != E2BIG) {
        appendUtf8(out, 0xFFFD);
        ++src;
        --left;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      }
    }
    return out;
  }

 private:
  iconv_t cd_;
};

// A byte string of an Excel 5.0/95 workbook: its length in `lengthBytes` (1 or 2) at `at`, then its
// bytes; nothing when they run out.
std::optional<std::string_view> byteString(std::string_view b, size_t at, size_t lengthBytes) {
  if (at > b.size() || b.size() - at < lengthBytes) return std::nullopt;
  const size_t count = lengthBytes == 1 ? std::uint8_t(b[at]) : u16(b, at);
  at += lengthBytes;
  if (b.size() - at < count) return std::nullopt;
  return b.substr(at, count);
}

// `count` characters from `at`, one byte each (the low half of UTF-16) or two; nothing when the
// bytes run out.
std::optional<std::u16string> characters(std::string_view b, size_t at, size_t count, bool wide) {
  const size_t bytes = count * (wide ? 2 : 1);
  if (at > b.size() || b.size() - at < bytes) return std::nullopt;
  std::u16string out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) out += wide ? char16_t(u16(b, at + 2 * i)) : char16_t(std::uint8_t(b[at + i]));
  return out;
}

// One record of a BIFF stream.
struct Record {
  std::uint16_t type = 0;
  std::string_view data;
};

// Walks the records of a stream from an offset; stops at the stream's end or at a record that
// would run past it.
class Records {
 public:
  Records(std::string_view stream, size_t at) : stream_(stream), at_(at) {}
  bool next(Record* r) {
    if (at_ > stream_.size() || stream_.size() - at_ < 4) return false;
    const std::uint16_t type = u16(stream_, at_);
    const size_t length = u16(stream_, at_ + 2);
    if (stream_.size() - at_ - 4 < length) return false;
    r->type = type;
    r->data = stream_.substr(at_ + 4, length);
    at_ += 4 + length;
    return true;
  }
  // The next record when it is a CONTINUE, stepping past it.
  std::optional<std::string_view> nextContinue() {
    Records after = *this;
    Record r;
    if (!after.next(&r) || r.type != kContinue) return std::nullopt;
    *this = after;
    return r.data;
  }

 private:
  std::string_view stream_;
  size_t at_;
};

// The characters of a BIFF8 string whose first ones start at `at` of `part`, one byte or two
// (`wide`) each; a long string goes on in the CONTINUE records after, each starting with the width
// of its characters. `records` steps past the CONTINUE records used. Nothing when they run out.
std::optional<std::u16string> continuedCharacters(Records& records, std::string_view part, size_t at, size_t count, bool wide) {
  std::u16string text;
  part = at <= part.size() ? part.substr(at) : std::string_view();
  while (true) {
    const size_t take = std::min(count - text.size(), part.size() / (wide ? 2 : 1));
    text += *characters(part, 0, take, wide);
    if (text.size() == count) return text;
    const auto more = records.nextContinue();
    if (!more || more->empty()) return std::nullopt;
    wide = (std::uint8_t((*more)[0]) & 1) != 0;
    part = more->substr(1);
  }
}

// A BIFF8 string of a cell (LABEL, RSTRING, STRING): its count at `at`, its flags, its characters.
// Formatting runs after the characters are left to the caller.
std::optional<std::string> cellString(Records& records, std::string_view d, size_t at) {
  if (d.size() < at + 3) return std::nullopt;
  const auto text = continuedCharacters(records, d, at + 3, u16(d, at), (std::uint8_t(d[at + 2]) & 1) != 0);
  if (!text) return std::nullopt;
  return utf8(*text);
}

// The shared-string table: the SST record and the CONTINUE records after it, read as one run of
// bytes except that a string's characters start again with their width in each CONTINUE record.
class SharedStrings {
 public:
  explicit SharedStrings(std::vector<std::string_view> parts) : parts_(std::move(parts)) {}

  std::optional<std::vector<std::string>> read() {
    std::uint32_t unique = 0;
    if (!skip(4) || !number(4, &unique)) return std::nullopt;
    std::vector<std::string> out;
    // Each string takes 3 bytes at least, so the count the table claims bounds nothing by itself.
    for (std::uint32_t i = 0; i < unique; ++i) {
      std::uint32_t count = 0, flags = 0, runs = 0, extended = 0;
      if (!number(2, &count) || !number(1, &flags)) return std::nullopt;
      if ((flags & 0x08) && !number(2, &runs)) return std::nullopt;
      if ((flags & 0x04) && !number(4, &extended)) return std::nullopt;
      std::u16string text;
      bool wide = (flags & 0x01) != 0;
      while (text.size() < count) {
        if (at_ == current().size()) {
          // The characters go on in the next record, which starts with their width again.
          if (!nextPart() || current().empty()) return std::nullopt;
          wide = (std::uint8_t(current()[0]) & 1) != 0;
          at_ = 1;
          continue;
        }
        const size_t take = std::min(count - text.size(), (current().size() - at_) / (wide ? 2 : 1));
        if (take == 0) return std::nullopt;  // half a character at the end of a record
        text += *characters(current(), at_, take, wide);
        at_ += take * (wide ? 2 : 1);
      }
      // Formatting runs (4 bytes each) and phonetic data: not the text.
      if (!skip(size_t(runs) * 4) || !skip(extended)) return std::nullopt;
      out.push_back(utf8(text));
    }
    return out;
  }

 private:
  std::string_view current() const { return part_ < parts_.size() ? parts_[part_] : std::string_view(); }
  bool nextPart() {
    if (part_ + 1 >= parts_.size()) return false;
    ++part_;
    at_ = 0;
    return true;
  }
  // Raw bytes, which may run on into the next record.
  bool skip(size_t n) {
    while (n > 0) {
      if (at_ == current().size() && !nextPart()) return false;
      const size_t step = std::min(n, current().size() - at_);
      at_ += step;
      n -= step;
    }
    return true;
  }
  bool number(size_t bytes, std::uint32_t* value) {
    *value = 0;
    for (size_t i = 0; i < bytes; ++i) {
      if (at_ == current().size() && !nextPart()) return false;
      *value |= std::uint32_t(std::uint8_t(current()[at_++])) << (8 * i);
    }
    return true;
  }

  std::vector<std::string_view> parts_;
  size_t part_ = 0;
  size_t at_ = 0;
};

// The sectors of a chain in `table`, each read by `read`, until `size` bytes are gathered. At
// most `limit` steps: a chain longer than the units it can address loops.
template <class Read>
std::optional<std::string> chain(std::uint32_t start, const std::vector<std::uint32_t>& table, size_t limit, size_t size, Read&& read) {
  std::string out;
  size_t steps = 0;
  for (std::uint32_t s = start; out.size() < size; s = table[s]) {
    if (s == kEndOfChain || s >= table.size() || ++steps > limit) return std::nullopt;
    if (!read(s, &out)) return std::nullopt;
  }
  out.resize(size);
  return out;
}

}  // namespace

std::optional<std::string> CompoundStream(std::string_view file, std::initializer_list<std::u16string_view> names) {
  static constexpr std::string_view kMagic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  if (file.size() < 512 || file.substr(0, 8) != kMagic) return std::nullopt;
  const int shift = u16(file, 0x1E);
  if (shift != 9 && shift != 12) return std::nullopt;
  const size_t sector = size_t(1) << shift;
  if (file.size() < sector) return std::nullopt;
  const size_t sectors = (file.size() - sector) / sector;  // whole sectors after the header
  const auto sectorAt = [&](std::uint32_t s) -> std::optional<std::string_view> {
    if (s >= sectors) return std::nullopt;
    return file.substr((size_t(s) + 1) * sector, sector);
  };
  // The allocation table: its sectors listed in the header, then in the chained list sectors. A
  // file has no more table sectors than sectors.
  const std::uint32_t fatCount = u32(file, 0x2C);
  if (fatCount > sectors) return std::nullopt;
  std::vector<std::uint32_t> fatSectors;
  for (int i = 0; i < 109 && fatSectors.size() < fatCount; ++i) fatSectors.push_back(u32(file, 0x4C + 4 * size_t(i)));
  std::uint32_t difat = u32(file, 0x44);
  for (size_t guard = 0; fatSectors.size() < fatCount && guard < sectors; ++guard) {
    const auto s = sectorAt(difat);
    if (!s) return std::nullopt;
    for (size_t i = 0; i + 4 < sector && fatSectors.size() < fatCount; i += 4) fatSectors.push_back(u32(*s, i));
    difat = u32(*s, sector - 4);
  }
  if (fatSectors.size() != fatCount) return std::nullopt;
  std::vector<std::uint32_t> fat;
  fat.reserve(size_t(fatCount) * (sector / 4));
  for (std::uint32_t f : fatSectors) {
    const auto s = sectorAt(f);
    if (!s) return std::nullopt;
    for (size_t i = 0; i < sector; i += 4) fat.push_back(u32(*s, i));
  }
  const auto readSector = [&](std::uint32_t s, std::string* out) {
    const auto part = sectorAt(s);
    if (!part) return false;
    out->append(*part);
    return true;
  };
  // A chain of ordinary sectors, read to its end.
  const auto wholeChain = [&](std::uint32_t start) -> std::optional<std::string> {
    std::string out;
    size_t steps = 0;
    for (std::uint32_t s = start; s != kEndOfChain; s = fat[s])
      if (s >= fat.size() || ++steps > sectors || !readSector(s, &out)) return std::nullopt;
    return out;
  };
  const auto directory = wholeChain(u32(file, 0x30));
  if (!directory) return std::nullopt;
  const std::string& dir = *directory;
  if (dir.size() < 128) return std::nullopt;
  const std::string_view root(dir.data(), 128);
  for (size_t at = 0; at + 128 <= dir.size(); at += 128) {
    const std::string_view e(dir.data() + at, 128);
    const size_t nameBytes = u16(e, 64);
    if (nameBytes < 2 || nameBytes > 64 || nameBytes % 2 != 0 || e[66] != 2) continue;
    std::u16string name;
    for (size_t i = 0; i + 2 < nameBytes; i += 2) name += char16_t(u16(e, i));
    if (std::none_of(names.begin(), names.end(), [&](std::u16string_view n) { return n == name; })) continue;
    const std::uint32_t start = u32(e, 116);
    const std::uint32_t size = u32(e, 120);
    if (size < u32(file, 0x38)) {
      // A small stream lives in the mini stream, in 64-byte pieces with a table of their own.
      const auto mini = wholeChain(u32(root, 116));
      const auto miniFatBytes = wholeChain(u32(file, 0x3C));
      if (!mini || !miniFatBytes) return std::nullopt;
      std::vector<std::uint32_t> miniFat;
      for (size_t i = 0; i + 4 <= miniFatBytes->size(); i += 4) miniFat.push_back(u32(*miniFatBytes, i));
      return chain(start, miniFat, mini->size() / 64, size, [&](std::uint32_t s, std::string* out) {
        if ((size_t(s) + 1) * 64 > mini->size()) return false;
        out->append(*mini, size_t(s) * 64, 64);
        return true;
      });
    }
    if (size > file.size()) return std::nullopt;
    return chain(start, fat, sectors, size, readSector);
  }
  return std::nullopt;
}

std::optional<std::string> WorkbookStream(std::string_view file) { return CompoundStream(file, {u"Workbook", u"Book"}); }

std::optional<Globals> ReadGlobals(std::string_view stream) {
  Records records(stream, 0);
  Record r;
  // A BOF for the workbook globals (type 5): BIFF8 (version 0x0600), or BIFF5 (0x0500) of Excel
  // 5.0/95, whose texts are byte strings in the workbook's code page.
  if (!records.next(&r) || r.type != kBof || r.data.size() < 4 || (u16(r.data, 0) != 0x0600 && u16(r.data, 0) != 0x0500) ||
      u16(r.data, 2) != 0x0005)
    return std::nullopt;
  Globals g;
  g.biff5 = u16(r.data, 0) == 0x0500;
  // BIFF5 sheet names and format codes, as bytes until the code page is known: the CODEPAGE
  // record may come after them.
  std::vector<std::string_view> sheetNames;
  std::map<std::uint16_t, std::string_view> formatBytes;
  while (!g.encrypted && records.next(&r) && r.type != kEof) {
    const std::string_view d = r.data;
    if (g.biff5) {
      // Its FORMAT and BOUNDSHEET hold byte strings; the rest reads as in BIFF8.
      if (r.type == kFormat && d.size() >= 3) {
        if (const auto code = byteString(d, 2, 1)) formatBytes[u16(d, 0)] = *code;
        continue;
      }
      if (r.type == kBoundSheet && d.size() >= 7) {
        const auto name = byteString(d, 6, 1);
        if (!name) return std::nullopt;
        sheetNames.push_back(*name);
        g.sheets.push_back({{}, (std::uint8_t(d[4]) & 0x03) != 0, u32(d, 0)});
        continue;
      }
    }
    switch (r.type) {
      case kCodePage:
        if (d.size() >= 2) g.codePage = u16(d, 0);
        break;
      case kFilePass:
        // Everything after it is enciphered.
        g.encrypted = true;
        break;
      case kDateMode:
        if (d.size() >= 2) g.date1904 = u16(d, 0) != 0;
        break;
      case kFormat:
        if (d.size() >= 5) {
          const auto code = characters(d, 5, u16(d, 2), (std::uint8_t(d[4]) & 1) != 0);
          if (code) g.formatCodes[u16(d, 0)] = utf8(*code);
        }
        break;
      case kXf:
        if (d.size() >= 4) g.cellFormats.push_back(u16(d, 2));
        break;
      case kBoundSheet:
        if (d.size() >= 8) {
          Sheet s;
          s.offset = u32(d, 0);
          s.hidden = (std::uint8_t(d[4]) & 0x03) != 0;
          const auto name = characters(d, 8, std::uint8_t(d[6]), (std::uint8_t(d[7]) & 1) != 0);
          if (!name) return std::nullopt;
          s.name = utf8(*name);
          g.sheets.push_back(std::move(s));
        }
        break;
      case kSst: {
        if (g.biff5) break;
        std::vector<std::string_view> parts{d};
        while (const auto more = records.nextContinue()) parts.push_back(*more);
        auto strings = SharedStrings(std::move(parts)).read();
        if (!strings) return std::nullopt;
        g.sharedStrings = std::move(*strings);
        break;
      }
      default:
        break;
    }
  }
  if (g.biff5) {
    Decoder decode(g.codePage);
    g.codePageReadable = decode.readable();
    for (size_t i = 0; i < g.sheets.size(); ++i) g.sheets[i].name = decode(sheetNames[i]);
    for (const auto& [id, bytes] : formatBytes) g.formatCodes[id] = decode(bytes);
  }
  return g;
}

std::optional<std::vector<Cell>> ReadSheetCells(std::string_view stream, const Globals& globals, std::uint32_t offset) {
  std::vector<Cell> cells;
  if (globals.encrypted) return cells;
  if (globals.biff5 && !globals.codePageReadable) return std::nullopt;
  std::optional<Decoder> decode;
  if (globals.biff5) decode.emplace(globals.codePage);
  const auto formatOf = [&](std::uint16_t xf) -> std::uint16_t { return xf < globals.cellFormats.size() ? globals.cellFormats[xf] : 0; };
  const auto cell = [&](std::string_view d, Cell::Kind kind) -> Cell& {
    Cell& c = cells.emplace_back();
    c.row = u16(d, 0);
    c.column = u16(d, 2);
    c.kind = kind;
    return c;
  };
  const auto number = [&](std::uint16_t row, std::uint16_t column, std::uint16_t xf, double value) {
    Cell& c = cells.emplace_back();
    c.row = row;
    c.column = column;
    c.kind = Cell::Number;
    c.number = value;
    c.format = formatOf(xf);
  };
  const auto rk = [](std::uint32_t v) {
    double d;
    if (v & 0x02) {
      d = double(std::int32_t(v) >> 2);
    } else {
      const std::uint64_t bits = std::uint64_t(v & 0xFFFFFFFC) << 32;
      std::memcpy(&d, &bits, sizeof d);
    }
    return (v & 0x01) ? d / 100 : d;
  };
  // The text of a LABEL or RSTRING record (after its row, column and XF); its formatting runs,
  // after the text, are not read.
  const auto labelText = [&](Records& records, std::string_view d) -> std::optional<std::string> {
    if (globals.biff5) {
      const auto bytes = byteString(d, 6, 2);
      if (!bytes) return std::nullopt;
      return (*decode)(*bytes);
    }
    return cellString(records, d, 6);
  };

  Records records(stream, offset);
  Record r;
  if (!records.next(&r) || r.type != kBof) return std::nullopt;
  int depth = 1;
  // A formula whose string result comes in the STRING record after it.
  std::optional<size_t> awaiting;
  while (depth > 0 && records.next(&r)) {
    const std::string_view d = r.data;
    if (awaiting && r.type != kString && r.type != kSharedFormula && r.type != kArray && r.type != kTable) awaiting.reset();
    if (r.type == kBof) {
      ++depth;  // a chart inside the sheet, until its own EOF
      continue;
    }
    if (r.type == kEof) {
      --depth;
      continue;
    }
    if (depth != 1) continue;
    switch (r.type) {
      case kFormula: {
        if (d.size() < 20) return std::nullopt;
        Cell& c = cell(d, Cell::Number);
        c.format = formatOf(u16(d, 4));
        if (u16(d, 12) != 0xFFFF) {
          c.number = f64(d, 6);
        } else {
          switch (std::uint8_t(d[6])) {
            case 0:
              c.kind = Cell::Unreadable;  // until its STRING record is read
              awaiting = cells.size() - 1;
              break;
            case 1:
              c.kind = Cell::Boolean;
              c.number = d[8] != 0 ? 1 : 0;
              break;
            case 2:
              c.kind = Cell::Error;
              break;
            case 3:
              c.kind = Cell::Text;  // an empty string
              break;
            default:
              c.kind = Cell::Unreadable;
              break;
          }
        }
        break;
      }
      case kString: {
        if (!awaiting) break;
        Cell& c = cells[*awaiting];
        awaiting.reset();
        if (globals.biff5) {
          // A 2-byte length and the bytes, going on in CONTINUE records without a flag byte.
          if (d.size() < 2) break;
          const size_t count = u16(d, 0);
          std::string bytes(d.substr(2, count));
          while (bytes.size() < count) {
            const auto more = records.nextContinue();
            if (!more) break;
            bytes.append(more->substr(0, count - bytes.size()));
          }
          if (bytes.size() == count) {
            c.kind = Cell::Text;
            c.text = (*decode)(bytes);
          }
          break;
        }
        // A result cut short stays unreadable: the formula is refused, never stored empty.
        if (auto text = cellString(records, d, 0)) {
          c.kind = Cell::Text;
          c.text = std::move(*text);
        }
        break;
      }
      case kNumber:
        if (d.size() < 14) return std::nullopt;
        number(u16(d, 0), u16(d, 2), u16(d, 4), f64(d, 6));
        break;
      case kRk:
        if (d.size() < 10) return std::nullopt;
        number(u16(d, 0), u16(d, 2), u16(d, 4), rk(u32(d, 6)));
        break;
      case kMulRk: {
        // The row, the first column, an XF and a value for each column, the last column.
        if (d.size() < 12 || (d.size() - 6) % 6 != 0) return std::nullopt;
        const std::uint16_t row = u16(d, 0);
        const std::uint16_t first = u16(d, 2);
        for (size_t i = 0; 4 + 6 * i + 6 <= d.size() - 2; ++i)
          number(row, std::uint16_t(first + i), u16(d, 4 + 6 * i), rk(u32(d, 4 + 6 * i + 2)));
        break;
      }
      case kLabelSst: {
        if (d.size() < 10 || u32(d, 6) >= globals.sharedStrings.size()) return std::nullopt;
        cell(d, Cell::SharedText).index = u32(d, 6);
        break;
      }
      case kLabel:
      case kRString: {
        if (d.size() < 6) return std::nullopt;
        auto text = labelText(records, d);
        if (!text) return std::nullopt;
        cell(d, Cell::Text).text = std::move(*text);
        break;
      }
      case kBoolErr: {
        if (d.size() < 8) return std::nullopt;
        // A boolean as 1 or 0; an error (#N/A, #DIV/0!) as an error.
        Cell& c = cell(d, d[7] != 0 ? Cell::Error : Cell::Boolean);
        c.number = d[6] != 0 ? 1 : 0;
        break;
      }
      default:
        break;
    }
  }
  return cells;
}

}  // namespace xls
