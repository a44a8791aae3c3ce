#!/usr/bin/env python3
"""Writes the Excel 97-2003 (BIFF8) and Excel 5.0/95 (BIFF5) workbooks of the import tests that need
records written exactly: the records and the compound file are made here byte by byte (Python 3, no
packages). The output is the same on every run.

  - empty-text.xls: a shared-string table holding an empty string, as an office suite saves a
    sheet where formula results "" were pasted as values;
  - account-as-number.xls: a 19-digit bank account typed as a number (the spreadsheet kept 15 of
    its digits);
  - encrypted.xlsx: a compound file holding the encrypted package of a workbook with a password
    (random bytes: only its streams' names tell what it is);
  - formulas.xls: FORMULA records with their cached results (a name from a STRING record, a yearly
    income computed as a number, a boolean, an error); formula-no-result.xls: a string formula
    whose STRING record is missing;
  - password.xls: a workbook with a FILEPASS record (a password to open);
  - hidden-first-sheet.xls, hidden-sheet1.xls, upper-sheet1.xls, all-hidden.xls: sheets hidden
    and visible, and which of them the import takes;
  - elapsed-time.xls: cells of the elapsed-time formats [h]:mm:ss (built-in 46) and [h]:mm;
  - formulas-excel95.xls: the sheet of formulas.xls as Excel 5.0/95 saves it (BIFF5 in a stream
    "Book", its texts GBK bytes of code page 936);
  - cell-kinds.xls, cell-kinds-excel95.xls: one row for each kind of cell record (LABELSST through
    a shared-string table with rich text, phonetic data and a string going on in CONTINUE records;
    LABEL, RSTRING, NUMBER, RK in its three encodings, MULRK, BOOLERR true, false and errors,
    BLANK, MULBLANK, FORMULA); the Excel 5.0/95 one has no shared strings (its long text is a
    formula's result in a STRING record going on in CONTINUE records);
  - number-formats.xls, number-formats-excel95.xls: a number in each format whose reading once
    differed between the formats (0%, @, hh:mm, AM/PM h时mm分, YYYY, MM, DD, "Day "D, the weekday
    codes NNN, AAA, DDD), each beside its format's code; Excel 5.0/95 writes its built-in formats
    (0%, @, the date format 14) out as FORMAT records too;
  - rich-text-3000.xls: 3,000 investors whose names, addresses and remarks mix Chinese with Latin
    letters and digits, kept as rich text: RSTRING records (as Gnumeric writes them) in even rows,
    rich shared strings (as LibreOffice writes them) in odd rows; rich-text-excel95.xls: such
    investors as Gnumeric writes Excel 5.0/95 (RSTRING, code page 936), small enough to be kept in
    the compound file's mini stream, as a small file of another program is;
  - codepage-936.xls, codepage-950.xls, codepage-932.xls, codepage-1252.xls: Excel 5.0/95 texts in
    GBK, Big5, Shift-JIS and Windows 1252;
  - excel95-codepage-last.xls: the sheet of codepage-936.xls, its CODEPAGE record after the
    BOUNDSHEET record. FreeXL 1.0.6, which the import used before, lists no sheet of it, nor of
    number-formats-excel95.xls (FORMAT records of "0%" or "YYYY"), nor of an Excel 5.0/95 workbook
    without a CODEPAGE record or in the Mac code page 32768; this reader reads them all.

Run from the project folder; it writes into tests/fixtures/import/ (or the folder given):

    python3 scripts/make_xls_fixtures.py

Most workbook streams are padded beyond 4096 bytes so that they live in ordinary sectors, as
Excel's own files do.
"""
import os
import struct
import sys

SECTOR = 512
ENDOFCHAIN = 0xFFFFFFFE
FREESECT = 0xFFFFFFFF
FATSECT = 0xFFFFFFFD
NOSTREAM = 0xFFFFFFFF
CELL_XF = 15  # the first cell format after the 15 style formats
FIRST_CUSTOM_FORMAT = 164
MAX_RECORD = 8224  # the most data a BIFF8 record holds
MAX_RECORD_BIFF5 = 2080
# Excel 5.0/95 writes its built-in formats out; these are the ones the workbooks here use.
BUILT_IN_CODES = {9: "0%", 14: "m/d/yy", 46: "[h]:mm:ss", 49: "@"}


class Formula:
    """A formula cell with its cached result: a number, a str (from a STRING record), a bool, or
    the error code given as ("error", code). string_record=False leaves the STRING record out."""

    def __init__(self, result, string_record=True):
        self.result, self.string_record = result, string_record


class Styled:
    """A number in a cell format of its own: a built-in format by its id, or a format code the
    workbook writes out."""

    def __init__(self, value, fmt):
        self.value, self.fmt = value, fmt


class Label:
    """A text in a LABEL record (a str cell is a LABELSST in BIFF8 and a LABEL in BIFF5)."""

    def __init__(self, text):
        self.text = text


class Rich:
    """Rich text in an RSTRING record: (text, font index) runs."""

    def __init__(self, runs):
        self.runs = runs

    @property
    def text(self):
        return "".join(t for t, _ in self.runs)


class SharedRich(Rich):
    """Rich text as a shared string with its formatting runs (and, with phonetic=True, phonetic data
    after them) in BIFF8; an RSTRING in BIFF5, which has no shared strings."""

    def __init__(self, runs, phonetic=False):
        super().__init__(runs)
        self.phonetic = phonetic


class Rk:
    """A number in an RK record, encoded as "int", "int/100" (hundredths), "double" or "double/100"
    (the high 30 bits of a double, of the number or of a hundred times it); by default the first
    that holds it exactly. Adjacent ones in a row make one MULRK record."""

    def __init__(self, value, encoding=None):
        self.value, self.encoding = value, encoding


class Bool:
    def __init__(self, value):
        self.value = value


class Error:
    """An error value (#N/A 0x2A, #DIV/0! 0x07) in a BOOLERR record."""

    def __init__(self, code):
        self.code = code


class Blank:
    """A cell with a format and no value: BLANK; adjacent ones in a row make one MULBLANK."""


class Long:
    """A text too long for one record: a shared string going on in CONTINUE records in BIFF8; in
    BIFF5, a formula's result in a STRING record going on in CONTINUE records."""

    def __init__(self, text):
        self.text = text


def record(rtype, data=b""):
    return struct.pack("<HH", rtype, len(data)) + data


def continued(rtype, data, limit):
    """A record whose data goes on in CONTINUE records after `limit` bytes (bytes without a flag)."""
    out = record(rtype, data[:limit])
    for at in range(limit, len(data), limit):
        out += record(0x003C, data[at:at + limit])
    return out


def compressible(text):
    return all(ord(c) < 256 for c in text)


def characters(text):
    """The characters of a BIFF8 string and their width flag: one byte each where they allow it."""
    return (text.encode("latin-1"), 0) if compressible(text) else (text.encode("utf-16-le"), 1)


def xl_unicode(text):
    """XLUnicodeString: count, flags, characters."""
    chars, flag = characters(text)
    return struct.pack("<HB", len(text), flag) + chars


def short_unicode(text):
    """ShortXLUnicodeString of a sheet name: a one-byte count, flags, characters."""
    chars, flag = characters(text)
    return struct.pack("<BB", len(text), flag) + chars


def byte_string(text, length_format="<B", encoding="gbk"):
    """A BIFF5 text: its length, then its bytes in the workbook's code page."""
    data = text.encode(encoding)
    return struct.pack(length_format, len(data)) + data


def rk_value(rk):
    """The RK record's 32 bits of a number."""
    v = rk.value
    for encoding in ([rk.encoding] if rk.encoding else ["int", "int/100", "double", "double/100"]):
        scale = 100 if encoding.endswith("/100") else 1
        if encoding.startswith("int"):
            n = round(v * scale)
            if -(1 << 29) <= n < (1 << 29) and n / scale == v:
                return ((n << 2) | 0x02 | (scale == 100)) & 0xFFFFFFFF
        else:
            bits = struct.unpack("<Q", struct.pack("<d", float(v * scale)))[0]
            if bits & 0x3FFFFFFFF == 0 and struct.unpack("<d", struct.pack("<Q", bits))[0] / scale == v:
                return (bits >> 32) | (scale == 100)
    raise ValueError("no RK encoding holds %r as %s" % (v, rk.encoding))


def formula_records(r, c, f, biff5=False, encoding="gbk", xf=CELL_XF):
    """A FORMULA record (its parsed expression a constant of the result's kind) and, for a string
    result, the STRING record after it; in BIFF5 their strings are bytes of the code page."""
    v = f.result
    after = b""
    if isinstance(v, bool):
        value = struct.pack("<BBBBHH", 1, 0, int(v), 0, 0, 0xFFFF)
        rgce = struct.pack("<BB", 0x1D, int(v))
    elif isinstance(v, tuple):
        value = struct.pack("<BBBBHH", 2, 0, v[1], 0, 0, 0xFFFF)
        rgce = struct.pack("<BB", 0x1C, v[1])
    elif isinstance(v, str):
        value = struct.pack("<BBBBHH", 0, 0, 0, 0, 0, 0xFFFF)
        if biff5:
            text = byte_string(v, "<H", encoding)
            # A string too long for the expression's constant: the formula is only an argument left out.
            rgce = struct.pack("<B", 0x17) + byte_string(v, encoding=encoding) if len(text) < 258 else b"\x16"
        else:
            rgce = struct.pack("<BBB", 0x17, len(v), 1) + v.encode("utf-16-le")
        if f.string_record:
            after = continued(0x0207, text, MAX_RECORD_BIFF5) if biff5 else record(0x0207, xl_unicode(v))
    else:
        value = struct.pack("<d", float(v))
        rgce = struct.pack("<Bd", 0x1F, float(v))
    data = struct.pack("<HHH", r, c, xf) + value + struct.pack("<HIH", 0, 0, len(rgce)) + rgce
    return record(0x0006, data) + after


def rich_runs(v, biff5):
    """The formatting runs after an RSTRING's text: from each run's first character, its font."""
    runs, at = [], 0
    for text, font in v.runs:
        runs.append((at, font))
        at += len(text)
    if biff5:
        return struct.pack("<B", len(runs)) + b"".join(struct.pack("<BB", a, f) for a, f in runs)
    return struct.pack("<H", len(runs)) + b"".join(struct.pack("<HH", a, f) for a, f in runs)


def shared_strings(sheets):
    """The shared strings of BIFF8 sheets in the order of first use, and how often cells use them."""
    strings, uses = [], 0
    for _, rows, _ in sheets:
        for row in rows:
            for v in row:
                key = shared_key(v)
                if key is not None:
                    uses += 1
                    if key not in strings:
                        strings.append(key)
    return strings, uses


def shared_key(v):
    if isinstance(v, str):
        return v
    if isinstance(v, Long):
        return v.text
    if isinstance(v, SharedRich):
        return (tuple(v.runs), v.phonetic)
    return None


def sst_records(strings, uses):
    """The SST record and the CONTINUE records it needs, split as Excel splits them: a string's
    header never, its characters anywhere (each CONTINUE then starting with the width of the
    characters it holds), its formatting runs and phonetic data as raw bytes."""
    records = [bytearray(struct.pack("<II", uses, len(strings)))]

    def room():
        return MAX_RECORD - len(records[-1])

    def raw(data):
        while data:
            if room() == 0:
                records.append(bytearray())
            take = min(room(), len(data))
            records[-1] += data[:take]
            data = data[take:]

    for s in strings:
        if isinstance(s, str):
            text, runs, phonetic = s, b"", b""
        else:
            rich = SharedRich(list(s[0]), s[1])
            text, runs = rich.text, rich_runs(rich, False)[2:]
            # Phonetic data: its header and one run, as the office programs write it.
            phonetic = struct.pack("<HHHHH", 1, 8, 0, 0, 0) + struct.pack("<HHH", 0, 0, 0) if rich.phonetic else b""
        flags = (0x08 if runs else 0) | (0x04 if phonetic else 0)
        header_extra = (struct.pack("<H", len(runs) // 4) if runs else b"") + (struct.pack("<I", len(phonetic)) if phonetic else b"")
        _, wide = characters(text)
        header = struct.pack("<HB", len(text), flags | wide) + header_extra
        if room() < len(header) + 2:
            records.append(bytearray())
        records[-1] += header
        rest = text
        first = True
        while rest:
            if first:
                piece_wide = wide
            else:
                # Each piece in a CONTINUE record has a width of its own.
                records.append(bytearray())
                piece_wide = 0 if compressible(rest[:MAX_RECORD - 1]) else 1
                records[-1] += struct.pack("<B", piece_wide)
            take = min(len(rest), room() // (2 if piece_wide else 1))
            records[-1] += rest[:take].encode("utf-16-le" if piece_wide else "latin-1")
            rest = rest[take:]
            first = False
        raw(runs)
        raw(phonetic)
    return record(0x00FC, bytes(records[0])) + b"".join(record(0x003C, bytes(r)) for r in records[1:])


class Formats:
    """The number formats of the styled cells: the XF of each, and the FORMAT records to write."""

    def __init__(self, sheets, biff5):
        self.fmts = []
        for _, rows, _ in sheets:
            for row in rows:
                for v in row:
                    if isinstance(v, Styled) and v.fmt not in self.fmts:
                        self.fmts.append(v.fmt)
        customs = [f for f in self.fmts if isinstance(f, str)]
        self.ids = {f: (f if isinstance(f, int) else FIRST_CUSTOM_FORMAT + customs.index(f)) for f in self.fmts}
        self.biff5 = biff5

    def xf(self, v):
        # After the style formats and the cell format: 16 XF records in BIFF5, 17 in BIFF8.
        first = CELL_XF + (1 if self.biff5 else 2)
        return first + self.fmts.index(v.fmt) if isinstance(v, Styled) else CELL_XF

    def records(self, encoding):
        out = b""
        written = [(f, BUILT_IN_CODES[f]) for f in self.fmts if isinstance(f, int)] if self.biff5 else []
        written += [(self.ids[f], f) for f in self.fmts if isinstance(f, str)]
        for fid, code in written:
            out += record(0x041E, struct.pack("<H", fid) + (byte_string(code, encoding=encoding) if self.biff5 else xl_unicode(code)))
        return out


def cell_records(rows, formats, biff5, strings=None, encoding="gbk"):
    """The cell records of a sheet's rows: each a list of cells (None: no cell)."""
    out = b""
    for r, row in enumerate(rows):
        c = 0
        while c < len(row):
            v = row[c]
            xf = formats.xf(v)
            # Runs of RK numbers and of blanks share one record.
            if isinstance(v, (Rk, Blank)):
                kind = type(v)
                end = c
                while end < len(row) and isinstance(row[end], kind):
                    end += 1
                if end - c > 1:
                    if kind is Rk:
                        body = b"".join(struct.pack("<HI", CELL_XF, rk_value(x)) for x in row[c:end])
                        out += record(0x00BD, struct.pack("<HH", r, c) + body + struct.pack("<H", end - 1))
                    else:
                        out += record(0x00BE, struct.pack("<HH", r, c) + struct.pack("<H", CELL_XF) * (end - c) + struct.pack("<H", end - 1))
                    c = end
                    continue
                if kind is Rk:
                    out += record(0x027E, struct.pack("<HHHI", r, c, xf, rk_value(v)))
                else:
                    out += record(0x0201, struct.pack("<HHH", r, c, xf))
            elif shared_key(v) is not None and not biff5:
                out += record(0x00FD, struct.pack("<HHHI", r, c, xf, strings.index(shared_key(v))))
            elif isinstance(v, (str, Label)):
                text = v if isinstance(v, str) else v.text
                body = byte_string(text, "<H", encoding) if biff5 else xl_unicode(text)
                out += record(0x0204, struct.pack("<HHH", r, c, xf) + body)
            elif isinstance(v, Rich):
                body = byte_string(v.text, "<H", encoding) if biff5 else xl_unicode(v.text)
                if biff5:
                    # Runs count bytes of the code page, as Excel 5.0/95 counts them.
                    runs, at = [], 0
                    for text, font in v.runs:
                        runs.append((at, font))
                        at += len(text.encode(encoding))
                    tail = struct.pack("<B", len(runs)) + b"".join(struct.pack("<BB", a, f) for a, f in runs)
                else:
                    tail = rich_runs(v, False)
                out += record(0x00D6, struct.pack("<HHH", r, c, xf) + body + tail)
            elif isinstance(v, Long):
                out += formula_records(r, c, Formula(v.text), biff5=True, encoding=encoding)
            elif isinstance(v, Bool):
                out += record(0x0205, struct.pack("<HHHBB", r, c, xf, int(v.value), 0))
            elif isinstance(v, Error):
                out += record(0x0205, struct.pack("<HHHBB", r, c, xf, v.code, 1))
            elif isinstance(v, Formula):
                out += formula_records(r, c, v, biff5, encoding)
            elif isinstance(v, Styled):
                out += record(0x0203, struct.pack("<HHHd", r, c, xf, float(v.value)))
            elif v is not None:
                out += record(0x0203, struct.pack("<HHHd", r, c, xf, float(v)))
            c += 1
    return out


def workbook(sheets, filepass=False):
    """sheets: (name, rows, state: 0 or False visible, 1 or True hidden, 2 very hidden) in the
    workbook's order; rows: lists of cells, each a str (shared string), a number, a Formula, a
    Styled number, a Label, Rich or SharedRich text, an Rk number, a Bool, an Error, a Blank, a Long
    text or None (no cell)."""
    strings, uses = shared_strings(sheets)
    formats = Formats(sheets, biff5=False)

    bof_globals = record(0x0809, struct.pack("<HHHHII", 0x0600, 0x0005, 0x0DBB, 0x07CC, 0, 0x06))
    # RC4 encryption with its salt and verifier: everything after it would be enciphered.
    password = record(0x002F, struct.pack("<HHH", 1, 1, 1) + bytes(range(48))) if filepass else b""
    codepage = record(0x0042, struct.pack("<H", 1200))
    font = record(0x0031, struct.pack("<HHHHHBBBB", 200, 0, 0x7FFF, 400, 0, 0, 0, 0, 0) + struct.pack("<BB", 5, 1) + "Arial".encode("latin-1"))
    fonts = font * 5  # font 4 does not exist in BIFF; five records give indexes 0-3 and 5
    xfs = b""
    for i in range(16):  # the style formats, then a cell format
        xfs += record(0x00E0, struct.pack("<HHHBBBBIIH", 0, 0, 0xFFF5, 0x20, 0, 0, 0xF4 if i else 0, 0, 0, 0x20C0))
    xfs += record(0x00E0, struct.pack("<HHHBBBBIIH", 0, 0, 0x0001, 0x20, 0, 0, 0, 0, 0, 0x20C0))
    for fmt in formats.fmts:  # then one cell format for each number format the cells use
        xfs += record(0x00E0, struct.pack("<HHHBBBBIIH", 0, formats.ids[fmt], 0x0001, 0x20, 0, 0, 0x04, 0, 0, 0x20C0))
    sst = sst_records(strings, uses)
    eof = record(0x000A)

    bodies = []
    for name, rows, _ in sheets:
        ncols = max(len(r) for r in rows)
        sheet = record(0x0809, struct.pack("<HHHHII", 0x0600, 0x0010, 0x0DBB, 0x07CC, 0, 0x06))
        sheet += record(0x0200, struct.pack("<IIHHH", 0, len(rows), 0, ncols, 0))
        sheet += cell_records(rows, formats, False, strings)
        bodies.append(sheet + eof)

    head = bof_globals + password + codepage + fonts + formats.records(None) + xfs
    boundsheets_len = sum(4 + 6 + len(short_unicode(n)) for n, _, _ in sheets)
    offset = len(head) + boundsheets_len + len(sst) + len(eof)
    boundsheets = b""
    for (name, _, state), body in zip(sheets, bodies):
        boundsheets += record(0x0085, struct.pack("<IBB", offset, int(state), 0) + short_unicode(name))
        offset += len(body)
    stream = head + boundsheets + sst + eof + b"".join(bodies)
    return stream + b"\0" * max(0, 5120 - len(stream))


def biff5_workbook(name, rows, codepage=936, encoding="gbk", codepage_last=False, pad=True):
    """One visible sheet as Excel 5.0/95 writes it: texts as LABEL (and RSTRING) records in the
    code page's bytes, formulas with their cached results (a string result in a STRING record after
    its formula). codepage=None writes no CODEPAGE record; codepage_last writes it after the
    BOUNDSHEET record."""
    sheets = [(name, rows, 0)]
    formats = Formats(sheets, biff5=True)
    bof = lambda kind: record(0x0809, struct.pack("<HHHH", 0x0500, kind, 0x0DBB, 0x07CC))
    font = record(0x0031, struct.pack("<HHHHHBBBB", 200, 0, 0x7FFF, 400, 0, 0, 0, 0x86, 0) + byte_string("Arial"))
    xfs = b"".join(record(0x00E0, struct.pack("<HHHBBII", 0, 0, 0xFFF5 if i < 15 else 0x0001, 0x20, 0, 0, 0)) for i in range(16))
    xfs += b"".join(record(0x00E0, struct.pack("<HHHBBII", 0, formats.ids[f], 0x0001, 0x20, 0x04, 0, 0)) for f in formats.fmts)
    eof = record(0x000A)
    sheet = bof(0x0010) + record(0x0200, struct.pack("<HHHHH", 0, len(rows), 0, max(len(r) for r in rows), 0))
    sheet += cell_records(rows, formats, True, encoding=encoding) + eof
    cp = record(0x0042, struct.pack("<H", codepage)) if codepage is not None else b""
    head = bof(0x0005) + (b"" if codepage_last else cp) + font * 5 + formats.records(encoding) + xfs
    tail = cp if codepage_last else b""
    sheet_name = byte_string(name, encoding=encoding)
    globals_len = len(head) + 4 + 6 + len(sheet_name) + len(tail) + len(eof)
    stream = head + record(0x0085, struct.pack("<IBB", globals_len, 0, 0) + sheet_name) + tail + eof + sheet
    return stream + b"\0" * max(0, 5120 - len(stream)) if pad else stream


def directory_entry(name, kind, child, start, size):
    n = name.encode("utf-16-le") + b"\0\0" if name else b""
    return (n + b"\0" * (64 - len(n)) + struct.pack("<HBB", len(n), kind, 1) +
            struct.pack("<III", NOSTREAM, NOSTREAM, child) + b"\0" * 16 + struct.pack("<IQQII", 0, 0, 0, start, size) + b"\0" * 4)


def compound_header(fat_sectors, dir_sector, mini_fat_start=ENDOFCHAIN, mini_fat_sectors=0):
    header = b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\0" * 16
    header += struct.pack("<HHHHH", 0x003E, 0x0003, 0xFFFE, 9, 6) + b"\0" * 6
    header += struct.pack("<IIIIIIIII", 0, fat_sectors, dir_sector, 0, 4096, mini_fat_start, mini_fat_sectors, ENDOFCHAIN, 0)
    header += b"".join(struct.pack("<I", i if i < fat_sectors else FREESECT) for i in range(109))
    assert len(header) == SECTOR
    return header


def sectors_of(data):
    return data + b"\0" * (-len(data) % SECTOR)


def fat_of(entries, fat_sectors):
    fat = [FATSECT] * fat_sectors + entries
    fat += [FREESECT] * (fat_sectors * SECTOR // 4 - len(fat))
    return b"".join(struct.pack("<I", v) for v in fat)


def chain(first, count):
    return [first + i + 1 for i in range(count - 1)] + [ENDOFCHAIN]


def compound_file(stream, name="Workbook"):
    """The stream in ordinary sectors: the allocation table, the stream, the directory."""
    data = sectors_of(stream)
    stream_sectors = len(data) // SECTOR
    fat_sectors = 1
    while fat_sectors + stream_sectors + 1 > fat_sectors * SECTOR // 4:
        fat_sectors += 1
    assert fat_sectors <= 109
    first_stream = fat_sectors
    dir_sector = first_stream + stream_sectors
    fat = fat_of(chain(first_stream, stream_sectors) + [ENDOFCHAIN], fat_sectors)
    directory = directory_entry("Root Entry", 5, 1, ENDOFCHAIN, 0) + directory_entry(name, 2, NOSTREAM, first_stream, len(stream))
    directory += directory_entry("", 0, NOSTREAM, 0, 0) * 2
    assert len(directory) == SECTOR
    return compound_header(fat_sectors, dir_sector) + fat + data + directory


def compound_file_mini(stream, name="Workbook"):
    """A stream under 4096 bytes in the mini stream: 64-byte pieces with their own allocation table,
    held in the root entry's chain of ordinary sectors."""
    assert len(stream) < 4096
    pieces = (len(stream) + 63) // 64
    container = sectors_of(stream + b"\0" * (pieces * 64 - len(stream)))
    container_sectors = len(container) // SECTOR
    mini_fat = chain(0, pieces) + [FREESECT] * (SECTOR // 4 - pieces)
    # Sector 0: the allocation table; 1: the mini stream's table; then the mini stream; then the directory.
    first_container = 2
    dir_sector = first_container + container_sectors
    fat = fat_of([ENDOFCHAIN] + chain(first_container, container_sectors) + [ENDOFCHAIN], 1)
    directory = directory_entry("Root Entry", 5, 1, first_container, pieces * 64) + directory_entry(name, 2, NOSTREAM, 0, len(stream))
    directory += directory_entry("", 0, NOSTREAM, 0, 0) * 2
    return (compound_header(1, dir_sector, 1, 1) + fat + b"".join(struct.pack("<I", v) for v in mini_fat) + container + directory)


def write(out, name, sheets, **kwargs):
    with open(os.path.join(out, name), "wb") as f:
        f.write(compound_file(workbook(sheets, **kwargs)))


def write_biff5(out, name, sheet_name, rows, mini=False, **kwargs):
    with open(os.path.join(out, name), "wb") as f:
        if mini:
            f.write(compound_file_mini(biff5_workbook(sheet_name, rows, pad=False, **kwargs), "Book"))
        else:
            f.write(compound_file(biff5_workbook(sheet_name, rows, **kwargs), "Book"))


def one_sheet(rows):
    return [("Sheet1", rows, 0)]


# One row for each kind of cell record, the kind in the first column; make_xlsx_fixtures.py writes
# the same sheet as cell-kinds.xlsx.
LONG_TEXT = "长" * 4000 + "x" * 1000
CELL_KINDS = [
    ["记录", "值", "值2", "值3", "值4", "值5"],
    ["LABELSST", "张三"],
    ["LABEL", Label("李四")],
    ["RSTRING", Rich([("北京市朝阳区建国路", 0), ("88", 5), ("号", 0)])],
    ["rich SST", SharedRich([("VIP", 5), ("客户", 0)], phonetic=True)],
    ["NUMBER", 80000.5],
    ["RK", Rk(13800)],
    ["RK /100", Rk(123.45)],
    ["RK double", Rk(0.75, "double")],
    ["MULRK", Rk(1), Rk(-2.5, "double"), Rk(1234567.89), Rk(0.0125, "double/100")],
    ["BOOLERR", Bool(True), Bool(False)],
    ["error", Error(0x2A), Error(0x07)],
    ["BLANK", Blank(), None, Blank(), Blank(), 7],
    ["FORMULA", Formula(12000), Formula("赵一"), Formula(True), Formula(("error", 0x2A))],
    ["CONTINUE", Long(LONG_TEXT)],
]

# A number in each format, beside its code; make_xlsx_fixtures.py writes number-formats.xlsx.
SERIAL = 45000  # 2023-03-15
NUMBER_FORMATS = [
    ["姓名", "年收入"],
    ["0%", Styled(0.5, 9)],
    ["@", Styled(SERIAL + 0.5, 49)],
    ["hh:mm", Styled(0.5, "hh:mm")],
    ["AM/PM h时mm分", Styled(0.75, "AM/PM h时mm分")],
    ["YYYY", Styled(SERIAL, "YYYY")],
    ["MM", Styled(SERIAL, "MM")],
    ["DD", Styled(SERIAL, "DD")],
    ['"Day "D', Styled(SERIAL, '"Day "D')],
    ["NNN", Styled(SERIAL, "NNN")],
    ["AAA", Styled(SERIAL, "AAA")],
    ["DDD", Styled(SERIAL, "DDD")],
    ["yyyy-mm-dd hh:mm", Styled(SERIAL + 0.5, "yyyy-mm-dd hh:mm")],
    ["14", Styled(SERIAL, 14)],
    ["0.00", Styled(SERIAL, "0.00")],
]


def rich_investor(i, shared):
    """An investor whose name, address and remark are rich text."""
    kind = SharedRich if shared else Rich
    return [kind([("客户", 0), ("A%04d" % i, 5)]), kind([("北京市朝阳区建国路", 0), (str(i), 5), ("号", 0)]),
            kind([("VIP", 5), ("客户", 0), (str(i), 5)])]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join("tests", "fixtures", "import")
    write(out, "empty-text.xls", one_sheet([
        ["名称", "参数"],
        ["审计部", ""],  # the empty shared string
        ["后勤部", 3],
    ]))
    write(out, "account-as-number.xls", one_sheet([["姓名", "银行帐号"], ["卫五", 6217000010001234567]]))
    with open(os.path.join(out, "encrypted.xlsx"), "wb") as f:
        f.write(compound_file(bytes((i * 73 + 11) % 256 for i in range(5120)), "EncryptedPackage"))

    # A name joined by a formula, a yearly income computed from a monthly one, a boolean, an error.
    formulas = [
        ["姓名", "年收入", "职业", "健康状况"],
        [Formula("赵一"), Formula(12000), Formula(True), Formula(("error", 0x07))],
        ["钱二", Formula(24000.5), None, None],
    ]
    write(out, "formulas.xls", one_sheet(formulas))
    write_biff5(out, "formulas-excel95.xls", "Sheet1", formulas)
    write(out, "formula-no-result.xls", one_sheet([
        ["姓名", "年收入"],
        ["孙三", 5000],
        ["李四", Formula("五千", string_record=False)],
    ]))
    write(out, "password.xls", one_sheet([["姓名"], ["周五"]]), filepass=True)
    # The first sheet hidden (rows nobody saw); a hidden "Sheet1"; a visible one named in capitals
    # after another sheet; every sheet hidden or very hidden.
    write(out, "hidden-first-sheet.xls", [("旧名单", [["姓名"], ["不应导入"]], 1), ("客户", [["姓名"], ["吴六"]], 0)])
    write(out, "hidden-sheet1.xls", [("Sheet1", [["姓名"], ["不应导入"]], 1), ("说明", [["姓名"], ["郑七"]], 0)])
    write(out, "upper-sheet1.xls", [("说明", [["姓名"], ["不应导入"]], 0), ("SHEET1", [["姓名"], ["王八"]], 0)])
    write(out, "all-hidden.xls", [("客户", [["姓名"], ["冯九"]], 1), ("旧名单", [["姓名"], ["陈十"]], 2)])
    # 1.5 days as an elapsed time (36 hours).
    write(out, "elapsed-time.xls", one_sheet([
        ["姓名", "年收入", "资产描述", "生日"],
        ["褚一", Styled(1.5, 46), Styled(1.5, "[h]:mm"), Styled(1.5, 46)],
    ]))

    write(out, "cell-kinds.xls", one_sheet(CELL_KINDS))
    write_biff5(out, "cell-kinds-excel95.xls", "Sheet1", CELL_KINDS)
    write(out, "number-formats.xls", one_sheet(NUMBER_FORMATS))
    write_biff5(out, "number-formats-excel95.xls", "Sheet1", NUMBER_FORMATS)

    investors = [["姓名", "家庭住址", "备注"]] + [rich_investor(i, i % 2 == 1) for i in range(1, 3001)]
    write(out, "rich-text-3000.xls", one_sheet(investors))
    write_biff5(out, "rich-text-excel95.xls", "Sheet1", [["姓名", "家庭住址", "备注"]] + [rich_investor(i, False) for i in range(1, 4)],
                mini=True)

    # Customers in the scripts of four code pages; the sheet named in the code page too.
    gbk_customers = [["姓名", "家庭住址"], ["张三", "北京市朝阳区建国路88号"], ["李四", "上海市浦东新区"]]
    for codepage, encoding, sheet_name, rows in (
            (936, "gbk", "客户", gbk_customers),
            (950, "cp950", "客戶", [["姓名", "家庭住址"], ["陳大文", "臺北市信義區松壽路12號"]]),
            (932, "cp932", "顧客", [["氏名", "住所"], ["山田太郎", "東京都新宿区西新宿2丁目"]]),
            (1252, "cp1252", "Kunden", [["Name", "Adresse"], ["José Müller", "Straße 5, Zürich"]])):
        write_biff5(out, "codepage-%d.xls" % codepage, sheet_name, rows, codepage=codepage, encoding=encoding)

    # The sheet of codepage-936.xls, its CODEPAGE record after the BOUNDSHEET record.
    write_biff5(out, "excel95-codepage-last.xls", "客户", gbk_customers, codepage_last=True)


if __name__ == "__main__":
    main()
