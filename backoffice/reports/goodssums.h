// Order lines summed per goods: lines are told apart by goods row (or none) and barcode (or none),
// as the rankings group them. A year holds hundreds of thousands of lines and tens of thousands of
// goods, so a line finds its goods without building a key (by its row id in a table indexed by
// id, goods ids being small and dense, then its barcode compared with the few kept for that row)
// and each goods is one plain record, its barcode kept in place when short.
#pragma once

#include "backoffice/reports/salelines.h"

#include <QByteArray>
#include <QVariant>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <vector>

namespace tl::reports {

class GoodsSums {
public:
    // The position of the line's goods, numbered from 0 in the order first met.
    size_t indexOf(const SaleLine& line)
    {
        const qint64 id = line.noGoodsId ? 0 : line.goodsId.toLongLong();
        uint32_t& head = headOf(line.noGoodsId, id);
        for (uint32_t i = head; i != kNone; i = m_recs[i].next)
            if (matches(i, line.noBarcode, line.barcode))
                return i;
        const auto added = uint32_t(m_recs.size());
        Rec rec;
        rec.id = id;
        rec.next = head;
        rec.len = uint32_t(line.barcode.size());
        rec.flags = (line.noGoodsId ? kNoId : 0) | (line.noBarcode ? kNoBarcode : 0);
        if (line.barcode.size() <= qsizetype(sizeof rec.inl))
            std::memcpy(rec.inl, line.barcode.constData(), size_t(line.barcode.size()));
        else
            m_longBarcodes.emplace(added, line.barcode);
        if (!line.noGoodsId && line.goodsId.typeId() != QMetaType::LongLong)
            m_otherIds.emplace(added, line.goodsId);
        m_recs.push_back(rec);
        head = added;
        return added;
    }

    size_t size() const { return m_recs.size(); }

    // The goods row id as the first line met stored it; null without one.
    QVariant goodsId(size_t i) const
    {
        const Rec& rec = m_recs[i];
        if (rec.flags & kNoId)
            return {};
        const auto other = m_otherIds.find(uint32_t(i));
        return other != m_otherIds.end() ? other->second : QVariant(rec.id);
    }
    QByteArray barcode(size_t i) const
    {
        const Rec& rec = m_recs[i];
        if (rec.len <= sizeof rec.inl)
            return QByteArray(rec.inl, qsizetype(rec.len));
        return m_longBarcodes.at(uint32_t(i));
    }

private:
    static constexpr uint32_t kNone = UINT32_MAX;
    static constexpr qint64 kDenseIds = 1 << 22;   // ids below this live in the table
    static constexpr uint8_t kNoId = 1, kNoBarcode = 2;

    struct Rec {
        qint64 id = 0;
        uint32_t next = kNone;   // the previous goods of the same row
        uint32_t len = 0;        // of the barcode
        uint8_t flags = 0;
        char inl[23] = {};
    };

    uint32_t& headOf(bool noId, qint64 id)
    {
        if (noId)
            return m_noIdHead;
        if (id >= 0 && id < kDenseIds) {
            if (size_t(id) >= m_dense.size())
                m_dense.resize(std::max(size_t(id) + 1, m_dense.size() * 2), kNone);
            return m_dense[size_t(id)];
        }
        return m_sparse.try_emplace(id, kNone).first->second;
    }

    bool matches(uint32_t i, bool noBarcode, const QByteArray& barcode) const
    {
        const Rec& rec = m_recs[i];
        if (bool(rec.flags & kNoBarcode) != noBarcode || rec.len != uint32_t(barcode.size()))
            return false;
        if (rec.len <= sizeof rec.inl)
            return std::memcmp(rec.inl, barcode.constData(), size_t(rec.len)) == 0;
        return m_longBarcodes.at(i) == barcode;
    }

    std::vector<uint32_t> m_dense;                   // goods row -> its last goods
    std::unordered_map<qint64, uint32_t> m_sparse;   // the same for ids outside the table
    uint32_t m_noIdHead = kNone;
    std::deque<Rec> m_recs;   // grows in small blocks: no copying, no fresh pages to fault in each run
    std::unordered_map<uint32_t, QByteArray> m_longBarcodes;
    std::unordered_map<uint32_t, QVariant> m_otherIds;   // ids stored as anything but an integer
};

// A number per goods row id, 0 for a row never set: a table indexed by id for the small dense ids,
// a map for the others.
class PerGoods {
public:
    double& operator[](qint64 id)
    {
        if (id >= 0 && id < kDense) {
            if (size_t(id) >= m_dense.size())
                m_dense.resize(std::max(size_t(id) + 1, m_dense.size() * 2), 0);
            return m_dense[size_t(id)];
        }
        return m_sparse[id];
    }
    double value(qint64 id) const
    {
        if (id >= 0 && id < kDense)
            return size_t(id) < m_dense.size() ? m_dense[size_t(id)] : 0;
        const auto it = m_sparse.find(id);
        return it == m_sparse.end() ? 0 : it->second;
    }

private:
    static constexpr qint64 kDense = 1 << 22;
    std::vector<double> m_dense;
    std::unordered_map<qint64, double> m_sparse;
};

}  // namespace tl::reports
