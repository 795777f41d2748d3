// The cloud uploads after a sale, built from the checkout's snapshot of the finished sale: the
// stock numbers of the sold goods, the electronic receipt, the member's purchase and points and
// the owner's order notice. The bodies are built on the user-interface thread (after the order
// and its stock change are stored) and posted on threads of their own; nobody reads the replies.
#pragma once

#include "common/jsonbody.h"
#include "till/checkout/aftersale.h"

#include <QString>

namespace tl::db { class Connection; }

namespace tl::till::online {

// What the bodies take from the program besides the sale.
struct UploadContext {
    QString shopId;
    QString shopName;
    QString cashier;      // CurrentUser
    QString printTitle;
    QString welcome;
    QString extraText;    // fujiastr: each line followed by CR LF
    bool online = false;
    bool memberService = false;   // "微信会员"
    bool orderService = false;    // "微信订单"
};

// "/common/goods/batch_update_goods_number": the stored amount and sold of each line's goods,
// in list order (a goods on two lines goes twice).
JsonBody stockBody(db::Connection& conn, const FinishedSale& sale, const QString& shopId);
// "/bill/wx/add": the electronic receipt.
JsonBody salesDataBody(const FinishedSale& sale, const UploadContext& ctx);
// "/wx/member/order" and "/common/member/update_member_addup" from the stored member row.
JsonBody memberOrderBody(db::Connection& conn, const FinishedSale& sale, const UploadContext& ctx);
JsonBody memberAddupBody(db::Connection& conn, const FinishedSale& sale, const QString& shopId);
// "/wx/msg/order": the owner's order notice.
JsonBody orderNoticeBody(const FinishedSale& sale, const UploadContext& ctx);

// Posts what applies, in the checkout's order (member push, order notice, stock, e-receipt);
// nothing without the cloud or without a shop id. A database error reading the rows drops the
// uploads that need them and nothing else.
void startSaleUploads(db::Connection& conn, const FinishedSale& sale, const UploadContext& ctx);

}  // namespace tl::till::online
