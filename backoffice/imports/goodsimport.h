// The goods import of a worksheet, without its window: which spreadsheet column holds which goods
// field, the check of that mapping, and the run over the rows in one transaction (a test run of
// the first data row rolled back, or every row committed).
#pragma once

#include "store/db.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <functional>

namespace tl::bo::imports {

// The mapped fields in the order of the dialog and of the mapping check.
enum GoodsField { Barcode, Name, GoodsNo, Amount, Costprice, Price, Price2, Guige, ClassName, GoodsFieldCount };

struct FieldColumn {
    bool on = false;
    QString column;   // 1-based spreadsheet column number as typed

    // The typed column as a whole number from 1; 0 when it is not one.
    int number() const
    {
        bool ok = false;
        const int n = column.trimmed().toInt(&ok);
        return ok && n >= 1 ? n : 0;
    }
};

struct GoodsImportOptions {
    std::array<FieldColumn, GoodsFieldCount> fields;
    bool averageCost = false;   // "平均商品进价"
    bool discountable = true;   // "导入商品可打折"
    bool points = true;         // "导入商品可积分"
    bool purchase = false;      // "进货管理"
    QString batch;              // "进货批次:"
    QString supplier;           // "供货商:"
    QDate today = QDate::currentDate();
};

// The import.ini key and the mapping-check message of each field.
QString goodsFieldKey(GoodsField f);
QString goodsFieldMessage(GoodsField f);

// The first gap of the mapping: the barcode column always, every checked field's column, each a
// whole number from 1; its field's message, or empty when the mapping is complete.
QString checkGoodsMapping(const GoodsImportOptions& options);

struct ImportRun {
    bool ok = false;
    int rows = 0;         // rows imported (counted also in a test run)
    int refused = 0;      // rows left out for a value no form would take (each logged)
    bool cancelled = false;
    QString error;        // why the run failed, in Chinese; empty when a row was refused (the log tells)
};

struct ImportCallbacks {
    std::function<void(const QString&)> log;       // one log line
    std::function<void(int done, int total)> progress;
    const std::atomic<bool>* cancel = nullptr;     // set: the run stops and rolls back

    void say(const QString& line) const
    {
        if (log)
            log(line);
    }
};

// The first gap of a mapping: the field `always` and every ticked field need a whole column number
// from 1; the message of the first that has none (`message(field)`), or empty.
QString firstMappingGap(const FieldColumn* fields, int count, int always, const std::function<QString(int)>& message);

// Where a row's import stands, for the lines that name a failure or a cell: the row as the
// preview numbers it, the key cell (barcode, card) and the column last read.
struct RowPosition {
    int row = 0;
    QString key;
    int column = 0;
};

// The log line of a cell that an update leaves as stored: empty, or (text given) no number in a
// number column.
QString keptCellLine(const RowPosition& at, const QString& field, const QString& text);

// What became of one data row: written, skipped (nothing written, nothing logged, nothing
// counted), or refused (nothing written; the writer has logged why).
enum class RowResult { Written, Skipped, Refused };
using RowWriter = std::function<RowResult(const QStringList& cells, RowPosition& at)>;

// The run both imports share: in one transaction the data rows of `sheet` (its first row holds
// the titles), only the first when `testOnly` (rolled back), else all of them, committed. The
// writer is made inside the transaction (it prepares its statements there). Each row written is
// logged "成功导入<what>：<key>", a refused row only counted; the cancel flag stops the run and
// rolls back; a database error rolls back and logs the key, the row and the column.
ImportRun runImportRows(db::Connection& conn, const QList<QStringList>& sheet, bool testOnly, const ImportCallbacks& cb,
                        const QString& what, const std::function<RowWriter()>& makeWriter);

// Imports the data rows of `sheet` (its first row holds the titles) on `conn` in one transaction:
// `testOnly` runs the first data row and rolls back; otherwise every row is committed. Any
// failure rolls everything back and logs the barcode, the row (as the preview shows it) and the
// column. On existing goods a mapped cell that is empty, or holds no number in a number column,
// keeps the stored value (logged; an empty or wrong amount adds nothing); new goods take the
// empty text and 0. The mapping must have passed checkGoodsMapping.
ImportRun importGoods(db::Connection& conn, const QList<QStringList>& sheet, const GoodsImportOptions& options,
                      bool testOnly, const ImportCallbacks& callbacks = {});

}  // namespace tl::bo::imports
