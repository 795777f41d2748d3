// Opening the stock dialogs for one goods row, as the goods pages do.
#pragma once

#include "backoffice/stock/stockcontext.h"

namespace tl::stock {

// "拆零设置": the big-pack side filled from the row.
void OpenPackSplit(const StockContext& context, QWidget* parent, qint64 goodsId);
// "补货": true when stock was added.
bool OpenRestock(const StockContext& context, QWidget* parent, qint64 goodsId);
// "销售记录": asks for full rights first.
void OpenSalesHistory(const StockContext& context, QWidget* parent, qint64 goodsId);
// "供货商管理".
void OpenSuppliers(const StockContext& context, QWidget* parent);

}  // namespace tl::stock
