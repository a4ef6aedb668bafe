#include "store/local/listed_read.h"

#include <QtConcurrent/QtConcurrentRun>

#include "core/release_on_worker.h"
#include "store/local/member_times.h"
#include "store/local/record_rows.h"

namespace korvane::store::local {

namespace {
// Enough records that a batch's decoding outweighs handing it over.
constexpr qsizetype kBatchRecords = 8192;
}  // namespace

struct ListedRead::Batch {
    QByteArray bytes;  // each record's id, then its bytes
    QList<std::pair<quint32, quint32>> sizes;
    QList<qint64> times;
};

ListedRead::ListedRead(QStringList keys, QString orderField)
    : m_keys(std::move(keys)), m_orderField(std::move(orderField)) {}

ListedRead::~ListedRead() {
    for (auto& batch : m_decoding) batch.waitForFinished();
}

void ListedRead::add(QByteArrayView id, QByteArrayView record, qint64 updateTime) {
    if (!m_filling) {
        m_filling = std::make_unique<Batch>();
        m_filling->sizes.reserve(kBatchRecords);
        m_filling->times.reserve(kBatchRecords);
    }
    m_filling->bytes.append(id);
    m_filling->bytes.append(record);
    m_filling->sizes.append({quint32(id.size()), quint32(record.size())});
    m_filling->times.append(updateTime);
    if (m_filling->sizes.size() >= kBatchRecords) submit();
}

void ListedRead::submit() {
    std::shared_ptr<Batch> batch(m_filling.release());
    m_decoding.push_back(QtConcurrent::run([batch, keys = m_keys, field = m_orderField] {
        Result out;
        RecordRows decoder(keys, field);
        core::EntryTexts texts;
        const qsizetype count = batch->sizes.size();
        out.set.rows.reserve(count);
        out.set.updateTimes.reserve(count);
        out.idRows.reserve(count);
        const char* at = batch->bytes.constData();
        for (qsizetype i = 0; i < count; ++i) {
            const auto [idSize, recordSize] = batch->sizes.at(i);
            const QByteArrayView id(at, idSize);
            const char* record = at + idSize;
            at = record + recordSize;
            texts.clear();
            texts.addPart(id);
            if (const auto decoded = decoder.decode(record, recordSize, texts); !decoded) {
                out.unreadable.append({QString::fromUtf8(id), decoded.error()});
                continue;
            }
            out.set.rows.append(out.set.block.add(texts));
            out.set.updateTimes.append(batch->times.at(i));
            out.idRows.append(out.ids.add(MemberTimes::textsOf(id)));
        }
        return out;
    }));
}

ListedRead::Result ListedRead::finish() {
    if (m_filling && !m_filling->sizes.isEmpty()) submit();
    Result whole;
    for (auto& decoding : m_decoding) {
        Result part = decoding.takeResult();
        const auto offset = whole.set.block.absorb(std::move(part.set.block));
        whole.set.rows.reserve(whole.set.rows.size() + part.set.rows.size());
        for (const auto row : std::as_const(part.set.rows)) whole.set.rows.append(row + offset);
        whole.set.updateTimes.append(part.set.updateTimes);
        const auto idOffset = whole.ids.absorb(std::move(part.ids));
        whole.idRows.reserve(whole.idRows.size() + part.idRows.size());
        for (const auto row : std::as_const(part.idRows)) whole.idRows.append(row + idOffset);
        whole.unreadable.append(std::move(part.unreadable));
        core::releaseOnWorker(std::move(part));
    }
    m_decoding.clear();
    return whole;
}

}  // namespace korvane::store::local
