// The review gallery with one to three thumbnails: positions, counter, clicks on
// the faded neighbours and images replaced in the middle of a slide.
#include "ui/windows/review_window/CGalleryIcon.h"
#include "ui/windows/review_window/CGalleryImage.h"
#include "ui/windows/review_window/CGalleryWidget.h"

#include <QGraphicsView>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace {

QImage shot(const QColor& colour, const QSize& size = QSize(160, 100))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

struct Review
{
    QWidget window;
    QGraphicsView* view = new QGraphicsView(&window);
    CGalleryWidget* gallery;
    Review()
    {
        view->setObjectName(QStringLiteral("c_graphicsView"));
        view->setGeometry(0, 0, 219, 132);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setFrameShape(QFrame::NoFrame);
        gallery = new CGalleryWidget(view, &window);
        window.resize(219, 132);
        window.show();
    }
    CGalleryImage* image(int i) const { return gallery->images().at(i); }
    QList<int> kinds() const
    {
        QList<int> result;
        for (CGalleryImage* image : gallery->images())
            result.append(image->currentKind());
        return result;
    }
    // A click where the image shows, not covered by the middle one or the badge.
    void click(int i) const
    {
        CGalleryImage* item = image(i);
        const QRect area = item->sceneBoundingRect().intersected(view->sceneRect()).toRect();
        for (int x = area.left() + 1; x < area.right(); x += 2)
            for (int y = area.top() + 1; y < area.bottom(); y += 2) {
                // The highlight border is a child item: a click on it reaches the image.
                QGraphicsItem* hit = view->itemAt(view->mapFromScene(QPointF(x, y)));
                if (hit && (hit == item || item->isAncestorOf(hit))) {
                    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(QPointF(x, y)));
                    return;
                }
            }
        QFAIL("the image shows nowhere");
    }
    bool settled(const QList<int>& expected) const
    {
        if (kinds() != expected)
            return false;
        for (CGalleryImage* image : gallery->images()) {
            const int kind = image->currentKind();
            const QPointF target = kind == CGalleryImage::Centre
                                       ? QPointF(image->centrePosition())
                                       : QPointF(kind <= CGalleryImage::Right ? image->rightPosition()
                                                                              : image->leftPosition());
            if (image->pos() != target)
                return false;
        }
        return true;
    }
};

using K = CGalleryImage::Kind;

} // namespace

class TestGallery : public QObject
{
    Q_OBJECT

private slots:
    void oneImageSitsStill()
    {
        Review r;
        r.gallery->setImages({shot(Qt::red)}, QImage());
        QCOMPARE(r.gallery->counter()->text(), QStringLiteral("1/1"));
        QTRY_COMPARE(r.kinds(), (QList<int>{K::Centre}));
        QSignalSpy left(r.gallery, &CGalleryWidget::leftTransitionRequested);
        QSignalSpy right(r.gallery, &CGalleryWidget::rightTransitionRequested);
        r.click(0);
        QTest::qWait(50);
        QCOMPARE(left.count() + right.count(), 0);
        QCOMPARE(r.kinds(), (QList<int>{K::Centre}));
        QCOMPARE(r.image(0)->pos(), QPointF(r.image(0)->centrePosition()));
        QCOMPARE(r.image(0)->opacity(), 1.0);
        QCOMPARE(r.image(0)->zValue(), 2.0);
    }

    void webcamOnlyIsOneImageInTheMiddle()
    {
        Review r;
        r.gallery->setImages({}, shot(Qt::blue));
        QCOMPARE(r.gallery->images().size(), 1);
        QCOMPARE(r.gallery->counter()->text(), QStringLiteral("1/1"));
        QTRY_COMPARE(r.kinds(), (QList<int>{K::Centre}));
    }

    void twoImagesSlideBothWays()
    {
        Review r;
        r.gallery->setImages({shot(Qt::red)}, shot(Qt::blue));
        QCOMPARE(r.gallery->counter()->text(), QStringLiteral("1/2"));
        QTRY_VERIFY(r.settled({K::Centre, K::Right}));
        // The counter sits inside the middle image, not across its edge.
        QVERIFY(r.image(0)->sceneBoundingRect().contains(r.gallery->counter()->sceneBoundingRect()));
        // The second is a faded sliver at the right edge of the view.
        CGalleryImage* second = r.image(1);
        QCOMPARE(second->opacity(), 0.6);
        QCOMPARE(second->scale(), 0.85);
        QVERIFY(second->x() > 0);
        QVERIFY(qAbs(second->sceneBoundingRect().right() - r.view->width()) <= 1);

        QSignalSpy left(r.gallery, &CGalleryWidget::leftTransitionRequested);
        r.click(1);
        QCOMPARE(left.count(), 1);
        QCOMPARE(r.gallery->counter()->text(), QStringLiteral("2/2"));
        QTRY_VERIFY(r.settled({K::Left, K::Centre}));
        QVERIFY(r.image(1)->sceneBoundingRect().contains(r.gallery->counter()->sceneBoundingRect()));
        QCOMPARE(r.image(0)->opacity(), 0.6);
        QCOMPARE(r.image(0)->x(), 0.0);
        QVERIFY(!r.image(1)->isBorderVisible());   // it left the right slot

        QSignalSpy right(r.gallery, &CGalleryWidget::rightTransitionRequested);
        r.click(0);
        QCOMPARE(right.count(), 1);
        QCOMPARE(r.gallery->counter()->text(), QStringLiteral("1/2"));
        QTRY_VERIFY(r.settled({K::Centre, K::Right}));
    }

    void threeImagesBringTheNextIn()
    {
        Review r;
        r.gallery->setImages({shot(Qt::red), shot(Qt::green)}, shot(Qt::blue));
        QCOMPARE(r.gallery->counter()->text(), QStringLiteral("1/3"));
        QTRY_VERIFY(r.settled({K::Centre, K::Right, K::HiddenRight}));
        QCOMPARE(r.image(2)->opacity(), 0.0);
        QCOMPARE(r.image(2)->pos(), QPointF(r.image(2)->rightPosition()));

        r.click(1);
        QCOMPARE(r.gallery->counter()->text(), QStringLiteral("2/3"));
        QTRY_VERIFY(r.settled({K::Left, K::Centre, K::Right}));
        QCOMPARE(r.image(2)->opacity(), 0.6);   // faded in at the right
        // The image that came into the clicked slot is highlighted, the one that left it not.
        QVERIFY(r.image(2)->isBorderVisible());
        QVERIFY(!r.image(1)->isBorderVisible());
        QCOMPARE(r.gallery->leftIndex(), 0);
        QCOMPARE(r.gallery->currentIndex(), 1);
        QCOMPARE(r.gallery->rightIndex(), 2);

        r.click(2);
        QCOMPARE(r.gallery->counter()->text(), QStringLiteral("3/3"));
        QTRY_VERIFY(r.settled({K::HiddenLeft, K::Left, K::Centre}));
        QCOMPARE(r.image(0)->opacity(), 0.0);

        r.click(1);
        QTRY_VERIFY(r.settled({K::Left, K::Centre, K::Right}));
        QCOMPARE(r.gallery->counter()->text(), QStringLiteral("2/3"));
    }

    void setImagesDuringASlide()
    {
        Review r;
        r.gallery->setImages({shot(Qt::red), shot(Qt::green)}, shot(Qt::blue));
        QTRY_VERIFY(r.settled({K::Centre, K::Right, K::HiddenRight}));
        QList<QPointer<CGalleryImage>> old;
        for (CGalleryImage* image : r.gallery->images())
            old.append(image);
        r.click(1);
        QTest::qWait(50);   // mid-slide: 250 ms in all
        r.gallery->setImages({shot(Qt::yellow), shot(Qt::cyan)}, QImage());
        for (const QPointer<CGalleryImage>& image : old)
            QVERIFY(image.isNull() || !image->isVisible());
        QCOMPARE(r.gallery->counter()->text(), QStringLiteral("1/2"));
        // The new ones stand in their first places at once, without sliding.
        QCOMPARE(r.image(0)->pos(), QPointF(r.image(0)->centrePosition()));
        QCOMPARE(r.image(1)->pos(), QPointF(r.image(1)->rightPosition()));
        QCOMPARE(r.image(1)->opacity(), 0.6);
        QTRY_VERIFY(std::all_of(old.begin(), old.end(), [](const auto& image) { return image.isNull(); }));
        QVERIFY(r.settled({K::Centre, K::Right}));
    }

    void bigThumbnailsSqueezed()
    {
        QCOMPARE(CGalleryWidget::thumbnailPixmap(shot(Qt::red, QSize(1920, 1080))).size(), QSize(190, 125));
        QCOMPARE(CGalleryWidget::thumbnailPixmap(shot(Qt::red, QSize(100, 200))).size(), QSize(190, 125));
        QCOMPARE(CGalleryWidget::thumbnailPixmap(shot(Qt::red, QSize(190, 125))).size(), QSize(190, 125));
        QCOMPARE(CGalleryWidget::thumbnailPixmap(shot(Qt::red, QSize(120, 80))).size(), QSize(120, 80));
    }

    void counterBadgeFitsItsText()
    {
        Review r;
        r.gallery->setImages({shot(Qt::red), shot(Qt::green)}, QImage());
        CGalleryIcon* counter = r.gallery->counter();
        // In the middle image's top-left corner.
        QCOMPARE(counter->pos(), QPointF(r.image(0)->centrePosition() + QPoint(6, 6)));
        QCOMPARE(counter->zValue(), 10.0);
        QVERIFY(counter->pixmap().width() > 20);
    }
};

QTEST_MAIN(TestGallery)
#include "test_gallery.moc"
