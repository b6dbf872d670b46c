#include "common/digesttree.h"

#include <QTest>

namespace {

DigestTree::Digest digestOf(quint8 seed)
{
    DigestTree::Digest digest{};
    digest.fill(seed);
    return digest;
}

} // namespace

class DigestTreeTest : public QObject
{
    Q_OBJECT

private slots:
    // Added in any order, read in byte order of the paths; of a path added twice the later digest
    // stands (a phone that names a file twice, a part file hashed again after a retry).
    void readsInPathOrderWithTheLaterDigestOfARepeatedPath()
    {
        DigestTree tree;
        tree.add(QByteArrayView("b/x"), digestOf(1));
        tree.add(QByteArrayView("a"), digestOf(2));
        tree.add(QByteArrayView("b/x"), digestOf(3));
        tree.add(QByteArrayView("c"), digestOf(4));
        tree.add(QByteArrayView("a"), digestOf(5));
        tree.add(QByteArrayView("b/x"), digestOf(6));

        QStringList paths;
        QList<quint8> firstBytes;
        for (const DigestTree::Entry entry : tree) {
            paths << entry.path();
            firstBytes << entry.digest()[0];
        }
        QCOMPARE(paths, QStringList({"a", "b/x", "c"}));
        QCOMPARE(firstBytes, QList<quint8>({5, 6, 4}));
        QVERIFY(tree.find(QByteArrayView("b/x")));
        QVERIFY(!tree.find(QByteArrayView("b")));

        // Adding after a read sorts again.
        tree.add(QByteArrayView("0"), digestOf(7));
        tree.add(QByteArrayView("c"), digestOf(8));
        QCOMPARE(tree.size(), 4);
        QCOMPARE(tree.find(QByteArrayView("c"))->digest()[0], quint8(8));
        QCOMPARE((*tree.begin()).path(), QStringLiteral("0"));
    }

    void filteredKeepsValidityAndOrder()
    {
        DigestTree tree;
        tree.add(QByteArrayView("z"), QByteArrayView("not hex"));
        tree.add(QByteArrayView(".hidden"), digestOf(1));
        tree.add(QByteArrayView("m"), digestOf(2));
        const DigestTree kept = tree.filtered([](QByteArrayView path) { return !path.startsWith('.'); });
        QCOMPARE(kept.toMap().keys(), QStringList({"m", "z"}));
        QVERIFY(kept.find(QByteArrayView("m"))->isValid());
        QVERIFY(!kept.find(QByteArrayView("z"))->isValid());
    }
};

QTEST_GUILESS_MAIN(DigestTreeTest)
#include "tst_digesttree.moc"
