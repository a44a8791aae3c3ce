#!/usr/bin/env python3
"""Writes the Excel 97-2003 workbooks of the import tests that need records written exactly:
BIFF8 records in a compound file, made here byte by byte (Python 3, no packages).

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
    "Book", its texts GBK bytes of code page 936).

Run from the project folder; it writes into tests/fixtures/import/ (or the folder given):

    python3 scripts/make_xls_fixtures.py

The workbook stream is padded beyond 4096 bytes so that it lives in ordinary sectors, as Excel's
own files do: FreeXL cannot read a workbook stream kept in the mini stream.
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
ELAPSED_CODE = 164  # the workbook's own format "[h]:mm"


class Formula:
    """A formula cell with its cached result: a number, a str (from a STRING record), a bool, or
    the error code given as ("error", code). string_record=False leaves the STRING record out."""

    def __init__(self, result, string_record=True):
        self.result, self.string_record = result, string_record


class Styled:
    """A number in a cell format of its own: "elapsed" ([h]:mm:ss, built-in 46) or "elapsed-custom"
    ([h]:mm)."""

    def __init__(self, value, style):
        self.value, self.style = value, style


STYLE_XF = {"elapsed": CELL_XF + 1, "elapsed-custom": CELL_XF + 2}


def record(rtype, data=b""):
    return struct.pack("<HH", rtype, len(data)) + data


def xl_unicode(text):
    """XLUnicodeString: count, flags, characters."""
    if all(ord(c) < 256 for c in text):
        return struct.pack("<HB", len(text), 0) + text.encode("latin-1")
    return struct.pack("<HB", len(text), 1) + text.encode("utf-16-le")


def short_unicode(text):
    """ShortXLUnicodeString of a sheet name: a one-byte count, flags, characters."""
    if all(ord(c) < 256 for c in text):
        return struct.pack("<BB", len(text), 0) + text.encode("latin-1")
    return struct.pack("<BB", len(text), 1) + text.encode("utf-16-le")


def byte_string(text, length_format="<B"):
    """A BIFF5 text: its length, then its bytes in code page 936."""
    data = text.encode("gbk")
    return struct.pack(length_format, len(data)) + data


def formula_records(r, c, f, biff5=False):
    """A FORMULA record (its parsed expression a constant of the result's kind) and, for a string
    result, the STRING record after it; in BIFF5 their strings are bytes of code page 936."""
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
            rgce = struct.pack("<B", 0x17) + byte_string(v)
        else:
            rgce = struct.pack("<BBB", 0x17, len(v), 1) + v.encode("utf-16-le")
        if f.string_record:
            after = record(0x0207, byte_string(v, "<H") if biff5 else xl_unicode(v))
    else:
        value = struct.pack("<d", float(v))
        rgce = struct.pack("<Bd", 0x1F, float(v))
    data = struct.pack("<HHH", r, c, CELL_XF) + value + struct.pack("<HIH", 0, 0, len(rgce)) + rgce
    return record(0x0006, data) + after


def workbook(sheets, filepass=False):
    """sheets: (name, rows, state: 0 or False visible, 1 or True hidden, 2 very hidden) in the
    workbook's order; rows: lists of cells, each a str
    (shared string), a number, a Formula, a Styled number or None (no cell)."""
    strings = []
    uses = 0
    for _, rows, _ in sheets:
        for row in rows:
            for v in row:
                if isinstance(v, str):
                    uses += 1
                    if v not in strings:
                        strings.append(v)

    bof_globals = record(0x0809, struct.pack("<HHHHII", 0x0600, 0x0005, 0x0DBB, 0x07CC, 0, 0x06))
    # RC4 encryption with its salt and verifier: everything after it would be enciphered.
    password = record(0x002F, struct.pack("<HHH", 1, 1, 1) + bytes(range(48))) if filepass else b""
    codepage = record(0x0042, struct.pack("<H", 1200))
    font = record(0x0031, struct.pack("<HHHHHBBBB", 200, 0, 0x7FFF, 400, 0, 0, 0, 0, 0) + struct.pack("<BB", 5, 1) + "Arial".encode("latin-1"))
    fonts = font * 5  # font 4 does not exist in BIFF; five records give indexes 0-3 and 5
    elapsed = any(isinstance(v, Styled) for _, rows, _ in sheets for row in rows for v in row)
    formats = record(0x041E, struct.pack("<H", ELAPSED_CODE) + xl_unicode("[h]:mm")) if elapsed else b""
    xfs = b""
    for i in range(16):  # the style formats, then the cell format 15 that the cells use
        xfs += record(0x00E0, struct.pack("<HHHBBBBIIH", 0, 0, 0xFFF5, 0x20, 0, 0, 0xF4 if i else 0, 0, 0, 0x20C0))
    xfs += record(0x00E0, struct.pack("<HHHBBBBIIH", 0, 0, 0x0001, 0x20, 0, 0, 0, 0, 0, 0x20C0))
    if elapsed:
        for fmt in (46, ELAPSED_CODE):  # in the order of STYLE_XF
            xfs += record(0x00E0, struct.pack("<HHHBBBBIIH", 0, fmt, 0x0001, 0x20, 0, 0, 0x04, 0, 0, 0x20C0))
    sst = record(0x00FC, struct.pack("<II", uses, len(strings)) + b"".join(xl_unicode(s) for s in strings))
    eof = record(0x000A)

    bodies = []
    for name, rows, _ in sheets:
        ncols = max(len(r) for r in rows)
        sheet = record(0x0809, struct.pack("<HHHHII", 0x0600, 0x0010, 0x0DBB, 0x07CC, 0, 0x06))
        sheet += record(0x0200, struct.pack("<IIHHH", 0, len(rows), 0, ncols, 0))
        for r, row in enumerate(rows):
            for c, v in enumerate(row):
                if isinstance(v, str):
                    sheet += record(0x00FD, struct.pack("<HHHI", r, c, CELL_XF, strings.index(v)))
                elif isinstance(v, Formula):
                    sheet += formula_records(r, c, v)
                elif isinstance(v, Styled):
                    sheet += record(0x0203, struct.pack("<HHHd", r, c, STYLE_XF[v.style], float(v.value)))
                elif v is not None:
                    sheet += record(0x0203, struct.pack("<HHHd", r, c, CELL_XF, float(v)))
        bodies.append(sheet + eof)

    boundsheets_len = sum(4 + 6 + len(short_unicode(n)) for n, _, _ in sheets)
    globals_len = len(bof_globals) + len(password) + len(codepage) + len(fonts) + len(formats) + len(xfs) + boundsheets_len + len(sst) + len(eof)
    boundsheets = b""
    offset = globals_len
    for (name, _, state), body in zip(sheets, bodies):
        boundsheets += record(0x0085, struct.pack("<IBB", offset, int(state), 0) + short_unicode(name))
        offset += len(body)
    globals_ = bof_globals + password + codepage + fonts + formats + xfs + boundsheets + sst + eof
    assert len(globals_) == globals_len
    stream = globals_ + b"".join(bodies)
    return stream + b"\0" * max(0, 5120 - len(stream))


def biff5_workbook(name, rows):
    """One visible sheet as Excel 5.0/95 writes it: texts as LABEL records, formulas with their
    cached results (a string result in a STRING record after its formula)."""
    bof = lambda kind: record(0x0809, struct.pack("<HHHH", 0x0500, kind, 0x0DBB, 0x07CC))
    font = record(0x0031, struct.pack("<HHHHHBBBB", 200, 0, 0x7FFF, 400, 0, 0, 0, 0x86, 0) + byte_string("Arial"))
    xfs = b"".join(record(0x00E0, struct.pack("<HHHBBII", 0, 0, 0xFFF5 if i < 15 else 0x0001, 0x20, 0, 0, 0)) for i in range(16))
    eof = record(0x000A)
    sheet = bof(0x0010) + record(0x0200, struct.pack("<HHHHH", 0, len(rows), 0, max(len(r) for r in rows), 0))
    for r, row in enumerate(rows):
        for c, v in enumerate(row):
            if isinstance(v, str):
                sheet += record(0x0204, struct.pack("<HHH", r, c, CELL_XF) + byte_string(v, "<H"))
            elif isinstance(v, Formula):
                sheet += formula_records(r, c, v, biff5=True)
            elif v is not None:
                sheet += record(0x0203, struct.pack("<HHHd", r, c, CELL_XF, float(v)))
    sheet += eof
    head = bof(0x0005) + record(0x0042, struct.pack("<H", 936)) + font * 5 + xfs
    globals_len = len(head) + 4 + 6 + len(byte_string(name)) + len(eof)
    stream = head + record(0x0085, struct.pack("<IBB", globals_len, 0, 0) + byte_string(name)) + eof + sheet
    return stream + b"\0" * max(0, 5120 - len(stream))


def compound_file(stream, name="Workbook"):
    stream_sectors = (len(stream) + SECTOR - 1) // SECTOR
    data = stream + b"\0" * (stream_sectors * SECTOR - len(stream))
    # Sector 0: the allocation table; then the stream; then the directory.
    first_stream, dir_sector = 1, 1 + stream_sectors
    fat = [FATSECT]
    fat += [first_stream + i + 1 for i in range(stream_sectors - 1)] + [ENDOFCHAIN]
    fat += [ENDOFCHAIN]
    fat += [FREESECT] * (SECTOR // 4 - len(fat))
    header = b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\0" * 16
    header += struct.pack("<HHHHH", 0x003E, 0x0003, 0xFFFE, 9, 6) + b"\0" * 6
    header += struct.pack("<IIIIIIIII", 0, 1, dir_sector, 0, 4096, ENDOFCHAIN, 0, ENDOFCHAIN, 0)
    header += struct.pack("<I", 0) + struct.pack("<I", FREESECT) * 108

    def entry(name, kind, child, start, size):
        n = name.encode("utf-16-le") + b"\0\0" if name else b""
        return (n + b"\0" * (64 - len(n)) + struct.pack("<HBB", len(n), kind, 1) +
                struct.pack("<III", NOSTREAM, NOSTREAM, child) + b"\0" * 16 + struct.pack("<IQQII", 0, 0, 0, start, size) + b"\0" * 4)

    directory = entry("Root Entry", 5, 1, ENDOFCHAIN, 0) + entry(name, 2, NOSTREAM, first_stream, len(stream))
    directory += entry("", 0, NOSTREAM, 0, 0) * 2
    assert len(header) == SECTOR and len(directory) == SECTOR
    return header + b"".join(struct.pack("<I", v) for v in fat) + data + directory


def write(out, name, sheets, **kwargs):
    with open(os.path.join(out, name), "wb") as f:
        f.write(compound_file(workbook(sheets, **kwargs)))


def one_sheet(rows):
    return [("Sheet1", rows, 0)]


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
    with open(os.path.join(out, "formulas-excel95.xls"), "wb") as f:
        f.write(compound_file(biff5_workbook("Sheet1", formulas), "Book"))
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
        ["褚一", Styled(1.5, "elapsed"), Styled(1.5, "elapsed-custom"), Styled(1.5, "elapsed")],
    ]))


if __name__ == "__main__":
    main()
