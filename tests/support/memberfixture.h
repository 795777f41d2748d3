// A few members that show the faults of member code: NULL counters, balance and status; an
// exchange above the points; a card number equal to another member's phone; 'ab' beside 'AB';
// a remark with a quote, a backslash and a line break; a lunar birthday; an end time not at
// midnight.
#pragma once

#include "store/db.h"

namespace tl::test {

inline void addMemberFixture(db::Connection& conn)
{
    db::Query q(conn);
    db::ExecQuerySQL(q, QStringLiteral(
        "insert into member(card_id,name,tel,addup,exchange,buy_times,discount,status,lunar,birthday,"
        "totalrecharge,balance,fromdate,enddate,remark,mtype) values"
        "('A001','张三','13800000001',350,120,3,90,-1,0,'3月15日',10,10,'2026-01-01','2027-01-01 00:00:00',:remark,'金卡')"),
        {{QStringLiteral(":remark"), QStringLiteral("say \"hi\"\\\nnext")}});
    db::ExecQuerySQL(q, QStringLiteral(
        "insert into member(card_id,name,tel,addup,exchange,buy_times,discount,status,totalrecharge,balance) values"
        "('13800000001','李四','13900000002',NULL,NULL,NULL,100,NULL,NULL,NULL)"));
    db::ExecQuerySQL(q, QStringLiteral(
        "insert into member(card_id,name,tel,addup,exchange,buy_times,status,lunar,birthday,balance,enddate) values"
        "('ab','王五','13700000003',50,80,1,0,-1,'12月5日',5.5,'2027-06-30 10:30:00')"));
    db::ExecQuerySQL(q, QStringLiteral(
        "insert into member(card_id,name,tel,addup,exchange,buy_times,status,balance) values"
        "('AB','王五','',99.6,0,7,-1,0)"));
}

}  // namespace tl::test
