#!/bin/sh
# Writes the enrolment sheet tests/data/children-import.xls again as .xlsx with three other programs, and the
# LibreOffice sample calc-sample.fods as .xlsx, so the tests can check that the same cells come out of every kind of
# file. Needs LibreOffice (libreoffice-calc-nogui),
# Debian's python3-xlrd and python3-openpyxl, and npm (SheetJS, the npm package "xlsx", is installed into a
# temporary folder). The outputs are committed; run this only to remake them.
#   children-import-libreoffice.xlsx   LibreOffice Calc from children-import.fods: shared strings, 1900 dates
#   children-import-openpyxl-1904.xlsx openpyxl: shared strings, dates in the 1904 date system
#   children-import-sheetjs.xlsx       SheetJS: strings stored in the cells, 1900 dates
#   calc-sample.xlsx                   LibreOffice Calc from calc-sample.fods: dates in several formats, a time
set -eu

data=$(cd "$(dirname "$0")/../tests/data" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

libreoffice --headless --convert-to xlsx --outdir "$tmp" "$data/children-import.fods" "$data/calc-sample.fods" >/dev/null
cp "$tmp/children-import.xlsx" "$data/children-import-libreoffice.xlsx"
cp "$tmp/calc-sample.xlsx" "$data/calc-sample.xlsx"

/usr/bin/python3 - "$data/children-import.xls" "$data/children-import-openpyxl-1904.xlsx" <<'PY'
import sys, xlrd, openpyxl
from openpyxl.utils.datetime import CALENDAR_MAC_1904
source = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
book = openpyxl.Workbook()
book.epoch = CALENDAR_MAC_1904
sheet = book.active
for r in range(source.nrows):
    for c in range(source.ncols):
        kind, value = source.cell_type(r, c), source.cell_value(r, c)
        if kind == xlrd.XL_CELL_EMPTY or value == "":
            continue
        cell = sheet.cell(row=r + 1, column=c + 1)
        if kind == xlrd.XL_CELL_DATE:
            cell.value = xlrd.xldate_as_datetime(value, 0)
            cell.number_format = "yyyy/m/d"
        elif kind == xlrd.XL_CELL_NUMBER and value == int(value):
            cell.value = int(value)
        else:
            cell.value = value
book.save(sys.argv[2])
PY

npm install --silent --no-audit --no-fund --prefix "$tmp" xlsx@0.18.5 >/dev/null
NODE_PATH="$tmp/node_modules" node - "$data/children-import.xls" "$data/children-import-sheetjs.xlsx" <<'JS'
const XLSX = require("xlsx");
const [source, target] = process.argv.slice(2);
const book = XLSX.readFile(source, { cellDates: true, cellNF: true });
XLSX.writeFile(book, target, { bookType: "xlsx", compression: true });
JS
echo "written into $data"
