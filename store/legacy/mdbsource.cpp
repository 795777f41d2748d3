// The Access file read through libmdb: every column bound as text, yes/no columns as "1"/"0",
// dates as "yyyy-MM-dd hh:mm:ss", column names lower-cased.
#include "store/legacy/accessimport.h"

#include <QFile>
#include <mdbtools.h>

namespace tl::store::legacy {

namespace {

// Owns the libmdb handle it is given and closes it when destroyed. Within this file only
// openMdbFile creates one.
class MdbSource : public AccessSource {
public:
    explicit MdbSource(MdbHandle* mdb) : m_mdb(mdb) {}
    ~MdbSource() override { mdb_close(m_mdb); }

    bool readTable(const QString& name, QList<AccessRow>* rows, QString* error) override
    {
        QByteArray n = name.toUtf8();
        MdbTableDef* table = mdb_read_table_by_name(m_mdb, n.data(), MDB_TABLE);
        if (!table) {
            *error = QStringLiteral("找不到表 %1").arg(name);
            return false;
        }
        // Frees the table definition on every return after a successful lookup, the two error
        // returns below included.
        struct Free {
            MdbTableDef* t;
            ~Free() { mdb_free_tabledef(t); }
        } free{table};
        if (!mdb_read_columns(table) || mdb_rewind_table(table) != 0) {
            *error = QStringLiteral("表 %1 无法读取").arg(name);
            return false;
        }
        const int count = int(table->num_cols);
        // Each column gets its own buffer of MDB_BIND_SIZE bytes, which libmdb refills on every
        // fetch. lengths[i] receives the byte count of the current value.
        std::vector<QByteArray> values(count, QByteArray(MDB_BIND_SIZE, '\0'));
        std::vector<int> lengths(count, 0);
        QStringList names;
        std::vector<bool> isBool(count, false);
        for (int i = 0; i < count; ++i) {
            auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
            names << QString::fromUtf8(col->name).toLower();
            isBool[i] = col->col_type == MDB_BOOL;
            // libmdb numbers bound columns from 1, hence i + 1.
            mdb_bind_column(table, i + 1, values[i].data(), &lengths[i]);
        }
        while (mdb_fetch_row(table)) {
            AccessRow row;
            for (int i = 0; i < count; ++i) {
                if (isBool[i]) {
                    // Yes/no columns become integers: only the first bound byte is checked, '1'
                    // gives -1 and anything else gives 0.
                    row.insert(names[i], values[i].at(0) == '1' ? -1 : 0);
                    continue;
                }
                // A zero length is stored as a null value rather than an empty string.
                if (lengths[i] == 0) {
                    row.insert(names[i], QVariant());
                    continue;
                }
                // The length is capped at the buffer size so the read never runs past the bound
                // buffer.
                row.insert(names[i], QString::fromUtf8(values[i].constData(), qMin(lengths[i], int(MDB_BIND_SIZE))));
            }
            rows->append(row);
        }
        return true;
    }

private:
    MdbHandle* m_mdb;
};

}  // namespace

std::unique_ptr<AccessSource> openMdbFile(const QString& path, QString* error)
{
    MdbHandle* mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!mdb) {
        *error = QStringLiteral("不是可读取的 Access 数据库文件");
        return nullptr;
    }
    // Dates are bound as text in this format, for example "2020-01-31 08:05:00".
    mdb_set_date_fmt(mdb, "%Y-%m-%d %H:%M:%S");
    if (!mdb_read_catalog(mdb, MDB_TABLE)) {
        // No MdbSource owns the handle yet, so it is closed here by hand.
        mdb_close(mdb);
        *error = QStringLiteral("Access 数据库目录无法读取");
        return nullptr;
    }
    return std::make_unique<MdbSource>(mdb);
}

}  // namespace tl::store::legacy
