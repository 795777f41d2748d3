// Suspended sales without a window: the line file of one sale (AppPath + number + ".txt") and the
// index "hlist.xml" of all suspended sales in the program folder.
//
// Line file: UTF-8, one text line per sale line in list order, 15 fields separated by TAB: the
// caption, the 13 sub-items and the marker (0, 1 or 2). A backslash, TAB, CR or LF inside a field
// is written as "\\", "\t", "\r", "\n", so any goods name survives the round trip.
//
// Index: an XML document whose root holds one "item" per suspended sale, oldest first. The file is
// created when missing; one that cannot be parsed is never written over.
#pragma once

#include "till/sale/saleline.h"

#include <QList>
#include <QString>
#include <memory>

namespace tl::till::suspend {

// One "item" of "hlist.xml".
struct SuspendedSale {
    QString no;        // order number, 11 digits
    QString date;      // "yyyy-MM-dd hh:mm"
    QString sum;       // hidden list total, "0.00"
    QString by;        // cashier
    QString card_id;   // member card edit
    QString jifen;     // member points edit
    QString zhekou;    // member discount edit
    bool ismember = false;
    int sales_id = -1;
    QString sales_no;
};

// An order number fit to name a file: exactly 11 ASCII digits.
bool validNumber(const QString& no);

QString escapeField(const QString& field);
QString unescapeField(const QString& field);

// The line file's text for the sale list.
QString lineFileText(const SaleList& list);

struct LineFile {
    bool ok = false;
    QString error;     // what went wrong, in Chinese, for the cashier
    SaleList list;
};
// Parses the text of a line file. Every line must have 15 fields and a marker 0, 1 or 2; an
// empty text is an empty list.
LineFile parseLineFile(const QString& text);

QString lineFilePath(const QString& appPath, const QString& no);
// Reads the line file of order `no`; a missing or unreadable file is an error.
LineFile readLineFile(const QString& appPath, const QString& no);
// Writes the line file of order `no` (replacing one of that name); false and `error` set on failure.
bool writeLineFile(const QString& appPath, const QString& no, const SaleList& list, QString* error);

// The index "hlist.xml" of a program folder.
class HList {
public:
    enum class Status { Ok, Missing, Unreadable };

    explicit HList(const QString& appPath);

    // Reads the file. Missing: no file (an empty index). Unreadable: the file cannot be read or
    // parsed; error() says why and save() refuses to write.
    Status load();
    Status status() const { return m_status; }
    QString error() const { return m_error; }

    // The items, oldest first; items whose "no" is not an order number are left out.
    QList<SuspendedSale> items() const;
    // The item with this number; false when there is none.
    bool find(const QString& no, SuspendedSale* out) const;

    // Appends an item to the root (a missing file gets a new document with the root "hlist").
    void add(const SuspendedSale& sale);
    // Removes every item with this number; false when there was none.
    bool remove(const QString& no);
    // Writes the document atomically; refused for an unreadable file.
    bool save(QString* error = nullptr);

    QString path() const;

private:
    struct Doc;
    QString m_appPath;
    Status m_status = Status::Missing;
    QString m_error;
    std::shared_ptr<Doc> m_doc;
};

// Removes a suspended sale: its item from "hlist.xml" and its line file. The file goes even when
// the index cannot be written, so a sale is never taken up twice. False and `error` set when the
// index could not be written, or could not be read (then nothing is removed).
bool removeSuspended(const QString& appPath, const QString& no, QString* error = nullptr);

// The text form of "ismember": "true" or "false"; read back also from "1" and "-1".
QString boolText(bool b);
bool boolFromText(const QString& text);

}  // namespace tl::till::suspend
