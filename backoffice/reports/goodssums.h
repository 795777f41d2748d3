// Order lines summed per goods: lines are told apart by goods row (or none) and barcode (or none),
// as the rankings group them. A year holds hundreds of thousands of lines, so a line finds its
// goods without building a key: by its row id in a table indexed by id (goods ids are small and
// dense), then its barcode compared with the few kept for that row, short ones kept in place.
#pragma once

#include "backoffice/reports/salelines.h"

#include <QByteArray>
#include <QVariant>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace tl::reports {

struct GoodsKey {
    QVariant goodsId;     // as stored; null without a goods row
    QByteArray barcode;   // UTF-8 as stored
    bool noBarcode = false;
};

class GoodsSums {
public:
    // The position of the line's goods in keys(), added at the end when first met.
    size_t indexOf(const SaleLine& line)
    {
        const bool noId = line.noGoodsId;
        const qint64 id = noId ? 0 : line.goodsId.toLongLong();
        const bool noBarcode = line.noBarcode;
        const QByteArray& barcode = line.barcode;
        uint32_t& head = headOf(noId, id);
        for (uint32_t i = head; i != kNone; i = m_recs[i].next)
            if (matches(i, noBarcode, barcode))
                return i;
        const auto added = uint32_t(m_keys.size());
        Rec rec;
        rec.next = head;
        rec.noBarcode = noBarcode;
        rec.len = uint32_t(barcode.size());
        if (barcode.size() <= qsizetype(sizeof rec.inl))
            std::memcpy(rec.inl, barcode.constData(), size_t(barcode.size()));
        m_recs.push_back(rec);
        m_keys.push_back({line.goodsId, barcode, noBarcode});
        head = added;
        return added;
    }

    const std::vector<GoodsKey>& keys() const { return m_keys; }

private:
    static constexpr uint32_t kNone = UINT32_MAX;
    static constexpr qint64 kDenseIds = 1 << 22;   // ids below this live in the table

    struct Rec {
        uint32_t next = kNone;   // the previous key of the same goods row
        uint32_t len = 0;
        bool noBarcode = false;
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
        if (rec.noBarcode != noBarcode || rec.len != uint32_t(barcode.size()))
            return false;
        if (barcode.size() <= qsizetype(sizeof rec.inl))
            return std::memcmp(rec.inl, barcode.constData(), size_t(barcode.size())) == 0;
        return m_keys[i].barcode == barcode;
    }

    std::vector<uint32_t> m_dense;                   // goods row -> its last key
    std::unordered_map<qint64, uint32_t> m_sparse;   // the same for ids outside the table
    uint32_t m_noIdHead = kNone;
    std::vector<Rec> m_recs;
    std::vector<GoodsKey> m_keys;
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
