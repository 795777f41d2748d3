// The stocktake's counting list and its work: scans, typed counts, the running summary, the file
// "pandian.dat" and writing the counts to the goods.
#pragma once

#include <QAbstractTableModel>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <unordered_map>
#include <vector>

namespace tl::db { class Connection; }

namespace tl::stock {

inline constexpr const char* kStocktakeFile = "pandian.dat";

// One goods row as the scan reads it.
struct ScannedGoods {
    qint64 goodsId = 0;
    QString name, className, guige, unit;
    QString stockText;   // `amount` as the shortest text that reads back as the same number; NULL: ""
};

// Goods rows with this barcode, hidden ones included. Throws DbError.
std::vector<ScannedGoods> FindByBarcode(db::Connection& conn, const QString& barcode);
// The goods row of this key; false when it is gone. Throws DbError.
bool FindById(db::Connection& conn, qint64 goodsId, ScannedGoods& out);
// The shortest text that reads back as the same number; NULL gives "".
QString StockText(const QVariant& amount);

struct CountRow {
    QString barcode, name, className;
    QString stockText;   // "原库存": the stock read at the first scan
    QString countText;   // "盘点库存"
    qint64 goodsId = 0;
    bool written = false;   // ticked: written by the update
};

struct CountSummary {
    double total = 0;   // counted amounts of every row
    int equal = 0, above = 0, below = 0;
    QString text() const;
};

// Column order of the list: 条码, 名称, 类别, 原库存, 盘点库存.
class CountList : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CountList(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const std::vector<CountRow>& rows() const { return m_rows; }
    const CountRow& row(int r) const { return m_rows[size_t(r)]; }
    int rowOfGoods(qint64 goodsId) const;   // -1 when not listed
    const CountSummary& summary() const { return m_summary; }

    // Adds one to the row of these goods, or appends a row counted 1; returns the row.
    int addScan(const QString& barcode, const ScannedGoods& goods);
    // Sets a typed count; false (nothing changed) when the text is no number.
    bool setCount(int row, const QString& text);
    void removeRow(int row);
    void setWritten(int row, bool written);
    void clear();
    void setRows(std::vector<CountRow> rows);

    // The file's text: six values a line, tab between, CR LF after each; tab, CR and LF inside a
    // value become a blank.
    QString fileText() const;
    // Rows of a file's text; lines that are not six values or whose goods id is no whole number
    // are skipped and counted in *skipped.
    static std::vector<CountRow> parseFile(const QString& text, int* skipped = nullptr);

    // -1: counted below the stock, 0 equal, 1 above; 2 when the stock is empty or a number is unreadable.
    static int compare(const CountRow& row);

private:
    std::vector<CountRow> m_rows;
    std::unordered_map<qint64, int> m_index;
    CountSummary m_summary;
    void reindex();
    void recompute();
    void account(const CountRow& row, int sign);
};

struct ApplyResult {
    bool ok = false;
    QString message;          // the reason on failure, for the user
    std::vector<int> written; // rows written (ticked after COMMIT)
};

// The copy before the stocktake: "数据库备份/<yyyy-MM-dd>盘点前备份.nbak" in the program folder.
QString StocktakeBackupPath(const QString& appPath, const QDate& day);

// Writes the counts in one write transaction: with `autoDelete` every goods row is hidden first
// and the listed rows are made visible again; each listed row with a stock gets
// amount = counted + (amount now − stock at the scan), visible, stocked today. Rows whose goods
// row is gone are not written. Any failure rolls back all of it. The counts are staged on the
// connection first, so the write lock is held only for a few set-based statements.
ApplyResult ApplyCounts(db::Connection& conn, const std::vector<CountRow>& rows, bool autoDelete, const QDate& today);

}  // namespace tl::stock
