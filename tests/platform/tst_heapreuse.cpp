// Freed heap memory kept for reuse: after the tuning a 1 MiB block comes from the heap instead of
// a mapping of its own, and freeing it leaves the heap as large as it was, so the next block of
// that size touches no fresh pages.
#include "platform/heapreuse.h"

#include <QtTest>

#include <cstdlib>
#include <cstring>
#include <malloc.h>

class TestHeapReuse : public QObject {
    Q_OBJECT

private slots:
    void bigBlocksStayInTheHeap()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the sanitizer's allocator replaces the C library's");
#endif
        QVERIFY(tl::platform::KeepFreedMemory());
        const std::size_t size = std::size_t(1) << 20;
        const struct mallinfo2 before = mallinfo2();
        void* block = std::malloc(size);
        QVERIFY(block);
        std::memset(block, 1, size);
        const struct mallinfo2 held = mallinfo2();
        QCOMPARE(held.hblkhd, before.hblkhd);   // no mapping of its own
        std::free(block);
        const struct mallinfo2 after = mallinfo2();
        QCOMPARE(after.arena, held.arena);     // nothing handed back
        QVERIFY(after.fordblks >= size);       // ready for the next block
    }
};

QTEST_APPLESS_MAIN(TestHeapReuse)
#include "tst_heapreuse.moc"
