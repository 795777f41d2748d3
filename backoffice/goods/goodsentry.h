// The logic of the goods entry page: barcode lookup (local rows, then the cloud's barcode
// library), the restock choice, cost averaging and the save of the goods row with its purchase
// line in one transaction, then the cloud copies.
#pragma once

#include "backoffice/goods/goodsstate.h"
#include "store/db.h"

#include <QList>
#include <QVariant>

namespace tl::bo {

struct GoodsRowInfo {
    qint64 goodsId = 0;
    QString barcode, name, goodsNo, className, unit, guige, remark, shortName;
    double costPrice = 0;   // as a currency value, four decimals
    double price = 0, price2 = 0, amount = 0;
    bool ifdis = true, ifaddup = true;
};

struct EntryInput {
    QString barcode;        // as typed; trimmed by the save
    QString name, shortName, className, goodsNo, size, unit, remark;
    double cost = 0;        // the cost field
    double hiddenCost = 0;  // the stored cost of a restocked row, for a user without full rights
    double price = 0, price2 = 0;
    QString amountText;
    bool ifdis = true, ifaddup = true, average = false;
    QString batch, supplier;
};

class GoodsEntry {
public:
    GoodsEntry(db::Connection& conn, const GoodsState& state) : m_conn(conn), m_state(state) {}

    bool RestockMode = false;
    QString RestockGoodsId;
    bool CloudBarcodeHit = false;
    double old_price = 0;
    double old_amount = 0;

    struct Lookup {
        QList<GoodsRowInfo> rows;   // visible rows with the code: offer a restock
        QString cloudName;          // a name from the cloud's barcode library
        QString askCloud;           // lookupLocal: the code to ask the cloud for (no rows, online)
    };
    // Clears the restock state, then finds the code's visible rows; with none and online, asks
    // the cloud (CloudBarcodeHit set on a hit). An empty code finds nothing. Throws DbError.
    Lookup lookup(const QString& barcodeText);
    // The same in two steps for a window: the local rows now (askCloud set when the cloud is to
    // be asked), the cloud's name from a worker (no state touched), and its answer taken in.
    Lookup lookupLocal(const QString& barcodeText);
    static QString cloudBarcodeName(const QString& code);
    void takeCloudName(Lookup& found, const QString& name);
    // "补货": the row to restock. Returns the supplier of its last purchase (empty when none).
    QString restock(const GoodsRowInfo& row);
    // "新增": a new row after all.
    void addNew();

    enum class Result { Saved, NoAmount, NoBarcode, GoodsError, PurchaseError };
    // Stores the goods row and, with a batch number, its purchase line: both or neither.
    Result save(const EntryInput& input);
    // After a save: the new code to the cloud's barcode library and the stored row to the
    // cloud, then RestockGoodsId is emptied. Nothing offline.
    void uploadSaved(const EntryInput& input);

    // The text of the message after a save.
    static QString savedMessage(const QString& barcodeText, const QString& name);
    // The stored cost with "平均进价": the weighted mean with two decimals; with no stock
    // afterwards (old stock plus amount is 0) the chosen cost.
    static double averageCost(double oldPrice, double oldAmount, double chosenCost, double amount);
    // A number field's text: digits with at most one ".", nothing else.
    static bool parseAmount(const QString& text, double* value);
    // The cost to store and the cost for the purchase line of `input` under the current state.
    double storedCost(const EntryInput& input) const;

    static GoodsRowInfo rowFrom(const db::Query& q);

private:
    db::Connection& m_conn;
    const GoodsState& m_state;
    void clearRestock();
};

}  // namespace tl::bo
