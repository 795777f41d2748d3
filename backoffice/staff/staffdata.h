// Employees (`employee`) and their absences (`workbook`): stored rows and the bodies and replies of
// the four staff requests, apart from the windows. Every statement binds its values; each save or
// delete is one transaction.
#pragma once

#include "common/jsonbody.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace tl::db { class Connection; class Query; }

namespace tl::staff {

inline constexpr const char* kAddStaffPath = "/common/staff/add_one_staff";
inline constexpr const char* kQueryStaffPath = "/common/staff/query_one_staff";
inline constexpr const char* kCancelBindPath = "/common/staff/cancel_bind";
inline constexpr const char* kBatchSendPath = "/common/staff/batch_send";

struct Employee {
    QString workid, name, tel, addr, idcard, job, remark;
    double basepay = 0, totalbonus = 0, otherbonus = 0;
};

// Stores the employee (texts trimmed). A new one (id 0) gets `indate` := today, the hire date;
// an edit keeps it. Returns the row's `eid`. Throws db::DbError (nothing stored).
qint64 saveEmployee(db::Connection& conn, const Employee& e, qint64 id, const QDate& today);
// Deletes the employee; the absences stay.
void deleteEmployee(db::Connection& conn, qint64 id);
// The WeChat binding; a null picture stores NULL.
void storeBinding(db::Connection& conn, qint64 id, const QString& openid, const QString& nickname,
                  const QByteArray& headBmp);

// The request bodies, keys in the cloud's order. `work_id` is the employee's `eid`.
JsonBody registerBody(const QString& shopId, qint64 id, const Employee& e, const QDate& today);
JsonBody staffBody(const QString& shopId, qint64 id);   // read the binding, unbind
JsonBody noticeBody(const QString& shopId, const QStringList& workIds, const QString& text);

struct Binding {
    bool ok = false;   // the reply contains "true"
    QString openid, nickname, headimgurl;
};
Binding readBinding(const QString& reply);
// The binding address of a register reply; empty unless it contains "true" and carries `url`.
QString bindingUrl(const QString& reply);

struct Absence {
    QString empId;   // the employee's `eid`
    QDate day;
    QString shift, reason, remark;
};
qint64 saveAbsence(db::Connection& conn, const Absence& a, qint64 id);
void deleteAbsence(db::Connection& conn, qint64 id);

struct FoundEmployee {
    bool found = false;
    qint64 eid = 0;
    QString idcard;
};
// The first employee of that (trimmed) name.
FoundEmployee findEmployee(db::Connection& conn, const QString& name);

// Absences with the employee's name, tel and id card: of the days from..to, or of the employees.
void openAbsences(db::Query& q, const QDate& from, const QDate& to);
void openAbsencesOf(db::Query& q, const QList<qint64>& employeeIds);

}  // namespace tl::staff
