// The tour through its real widgets: Next, the radio row and the arrow keys.
#include "support/RecordingUsageTracker.h"
#include "ui/windows/tour_dialog/CTourDialog.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

// Drives a real, shown CTourDialog with mouse clicks and key presses, and checks three things
// after each: the slide it is on, the positions and pixmaps of its page labels, and the usage
// events it recorded. Each test gets its own dialog and tracker, so it starts on slide 0 with no
// events and can compare whole event lists. Slides move over time, so end positions are waited for
// with QTRY_COMPARE, while index, title and events are checked right after the input.
class TestTourDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startsOnTheWelcomeSlide();
    void nextSlidesInAndSendsOnlyNextSlide();
    void arrowKeysAndTheLastSlide();
    void radioJumpsDirectly();
    void getStartedFinishesOnceAndCloses();
    void skipTourRequestsAndCloses();
    void everyPageLooksLikeItsFullPicture();

private:
    // Children are found by object name, so renaming one in the dialog makes this return null, and
    // the callers use the result unchecked.
    QPushButton* button(const char* name) { return m_tour->findChild<QPushButton*>(QLatin1StringView(name)); }
    QString title() { return m_tour->findChild<QLabel*>(QStringLiteral("c_title"))->text(); }
    // Tests use the position in this list as the slide index, so the radio buttons must be found
    // in slide order.
    QList<QRadioButton*> radios() { return m_tour->findChildren<QRadioButton*>(); }
    // Takes every label under the frame, at any depth, and its position serves as the page index.
    // Another label inside the frame would shift the pages after it.
    QList<QLabel*> pictures() { return m_tour->findChild<QFrame*>(QStringLiteral("c_frame"))->findChildren<QLabel*>(); }
    // The pages that hold a decoded picture, by index.
    QList<int> loadedPictures()
    {
        // Indices are added in rising order, so a test can compare the result with a literal list
        // such as {0}.
        QList<int> loaded;
        const QList<QLabel*> labels = pictures();
        for (int i = 0; i < labels.size(); ++i)
            if (!labels.at(i)->pixmap().isNull())
                loaded.append(i);
        return loaded;
    }

    std::shared_ptr<PN::Test::RecordingUsageTracker> m_tracker;
    // Has no parent, so the test owns it: init() creates it and cleanup() deletes it.
    CTourDialog* m_tour = nullptr;
};

void TestTourDialog::init()
{
    m_tracker = std::make_shared<PN::Test::RecordingUsageTracker>();
    m_tour = new CTourDialog(CTourDialog::Deps(m_tracker));
    m_tour->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_tour));
}

void TestTourDialog::cleanup()
{
    delete m_tour;
    m_tour = nullptr;
}

void TestTourDialog::startsOnTheWelcomeSlide()
{
    QCOMPARE(m_tour->windowType(), WindowType::Tour);
    QCOMPARE(m_tour->windowTitle(), QStringLiteral("Pendulo"));
    QCOMPARE(m_tour->size(), QSize(452, 530));
    QCOMPARE(title(), QStringLiteral("WELCOME TO PENDULO"));
    QCOMPARE(button("c_next")->text(), QStringLiteral("Next"));
    QCOMPARE(button("c_skip")->text(), QStringLiteral("Skip Tour"));
    QCOMPARE(radios().size(), 6);
    QVERIFY(radios().at(0)->isChecked());
    // Six page labels in the frame; only the page shown is decoded, at twice
    // the dialog's width.
    const auto pictures = m_tour->findChild<QFrame*>(QStringLiteral("c_frame"))->findChildren<QLabel*>();
    QCOMPARE(pictures.size(), 6);
    QCOMPARE(loadedPictures(), QList<int>{0});
    QCOMPARE(pictures.at(0)->pixmap().size(), QSize(904, 565));
    // In dialog units the page is half its pixmap: 904 / 2 = 452 wide, and 565 / 2 = 282.5,
    // rounded up to 283 high.
    QCOMPARE(pictures.at(0)->size(), QSize(452, 283));
    QCOMPARE(pictures.at(0)->pos(), QPoint(0, 0));
    // The next page waits one full width to the right, just outside the frame.
    QCOMPARE(pictures.at(1)->pos(), QPoint(452, 0));
}

void TestTourDialog::nextSlidesInAndSendsOnlyNextSlide()
{
    const auto pictures = m_tour->findChild<QFrame*>(QStringLiteral("c_frame"))->findChildren<QLabel*>();
    QTest::mouseClick(button("c_next"), Qt::LeftButton);
    QCOMPARE(m_tour->currentIndex(), 1);
    QCOMPARE(title(), QStringLiteral("SEAMLESS ACTIVITY TRACKING"));
    QVERIFY(radios().at(1)->isChecked());
    // Next also moves the checked radio button, but that must not add a radio event of its own.
    QCOMPARE(m_tracker->events, QStringList{QStringLiteral("Button/Tour Next Slide")});
    // Slide 1 comes in from the right and ends at the origin; slide 0 leaves to the left.
    QTRY_COMPARE(pictures.at(1)->pos(), QPoint(0, 0));
    // Checked without waiting, so the outgoing page must be in place as soon as the incoming one
    // has arrived.
    QCOMPARE(pictures.at(0)->pos(), QPoint(-452, 0));
    // The page that slid out is released once the slide has ended.
    QTRY_COMPARE(loadedPictures(), QList<int>{1});
}

void TestTourDialog::arrowKeysAndTheLastSlide()
{
    // Left on the first slide does nothing.
    QTest::keyClick(m_tour, Qt::Key_Left);
    QCOMPARE(m_tour->currentIndex(), 0);
    QVERIFY(m_tracker->events.isEmpty());

    for (int i = 0; i < 5; ++i)
        QTest::keyClick(m_tour, Qt::Key_Right);
    QCOMPARE(m_tour->currentIndex(), 5);
    QCOMPARE(title(), QStringLiteral("ENJOY COMPLETE CONTROL"));
    QVERIFY(!button("c_skip")->isVisible());
    QCOMPARE(button("c_next")->text(), QStringLiteral("Get Started"));
    // Each arrow step is recorded as a radio button event, not as Next.
    QCOMPARE(m_tracker->events.count(QStringLiteral("RadioButton/Tour Slide Button")), 5);

    // Right on the last slide does nothing; Left brings "Skip Tour" and "Next" back.
    QTest::keyClick(m_tour, Qt::Key_Right);
    QCOMPARE(m_tour->currentIndex(), 5);
    QTest::keyClick(m_tour, Qt::Key_Left);
    QCOMPARE(m_tour->currentIndex(), 4);
    QVERIFY(button("c_skip")->isVisible());
    QCOMPARE(button("c_next")->text(), QStringLiteral("Next"));
    // Five steps right and one left make six; the Right pressed on the last slide added none.
    QCOMPARE(m_tracker->events.size(), 6);
}

void TestTourDialog::radioJumpsDirectly()
{
    QTest::mouseClick(button("c_next"), Qt::LeftButton);
    // Drops the event of the Next click, so that the list below holds the jump alone.
    m_tracker->events.clear();
    QRadioButton* last = radios().at(5);
    QTest::mouseClick(last, Qt::LeftButton, {}, last->rect().center());
    QCOMPARE(m_tour->currentIndex(), 5);
    QCOMPARE(m_tracker->events, QStringList{QStringLiteral("RadioButton/Tour Slide Button")});
    const auto pictures = m_tour->findChild<QFrame*>(QStringLiteral("c_frame"))->findChildren<QLabel*>();
    QTRY_COMPARE(pictures.at(5)->pos(), QPoint(0, 0));
    // The jump started from slide 1, so that is the page pushed out to the left.
    QCOMPARE(pictures.at(1)->pos(), QPoint(-452, 0));
    // The slides between stayed outside.
    QCOMPARE(pictures.at(3)->pos(), QPoint(452, 0));
}

void TestTourDialog::getStartedFinishesOnceAndCloses()
{
    QSignalSpy finished(m_tour, &CTourDialog::finished);
    // Jumping to the last slide turns the Next button into "Get Started", which the following
    // click presses.
    radios().at(5)->click();
    QTest::mouseClick(button("c_next"), Qt::LeftButton);
    QCOMPARE(finished.size(), 1);
    // Only the last event is compared, because the jump by radio button comes before it.
    QCOMPARE(m_tracker->events.last(), QStringLiteral("Button/Tour Get Started"));
    QTRY_VERIFY(!m_tour->QWidget::isVisible());
    // Closed, the dialog holds no page; the slide is kept for the next
    // showing, which decodes its page again.
    QCOMPARE(loadedPictures(), QList<int>{});
    m_tour->show();
    QCOMPARE(m_tour->currentIndex(), 5);
    // Checked straight after show(), so the page must be decoded by the time that call returns.
    QCOMPARE(loadedPictures(), QList<int>{5});
    QCOMPARE(pictures().at(5)->pixmap().size(), QSize(904, 565));
}

void TestTourDialog::skipTourRequestsAndCloses()
{
    QSignalSpy skipped(m_tour, &CTourDialog::skipTourRequested);
    QTest::mouseClick(button("c_skip"), Qt::LeftButton);
    QCOMPARE(skipped.size(), 1);
    QCOMPARE(m_tracker->events, QStringList{QStringLiteral("Button/Skip Tour")});
    QTRY_VERIFY(!m_tour->QWidget::isVisible());
}

// The macro needs only the class declared above, so a test may still be defined after it.
QTEST_MAIN(TestTourDialog)
// The pages come from copies stored at the size first shown: each must be its
// own page's full picture, scaled (a copy of another page, or a different
// drawing, is far off).
void TestTourDialog::everyPageLooksLikeItsFullPicture()
{
    // Mean absolute difference per colour channel, from 0 to 255: if every pixel differs by 3 in
    // red alone, the result is 1.0. Both images must be 32 bits per pixel, and b at least as large
    // as a, since a's size bounds the loops.
    const auto difference = [](const QImage& a, const QImage& b) {
        qint64 sum = 0;
        for (int y = 0; y < a.height(); ++y) {
            const auto* lineA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
            const auto* lineB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
            for (int x = 0; x < a.width(); ++x)
                sum += qAbs(qRed(lineA[x]) - qRed(lineB[x])) + qAbs(qGreen(lineA[x]) - qGreen(lineB[x]))
                       + qAbs(qBlue(lineA[x]) - qBlue(lineB[x]));
        }
        return double(sum) / (3.0 * a.width() * a.height());
    };
    for (int page = 0; page < 6; ++page) {
        radios().at(page)->click();
        QTRY_VERIFY(!pictures().at(page)->pixmap().isNull());
        const QImage shown = pictures().at(page)->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), QSize(904, 565));
        // File names count from 1, so page 0 is compared with tour-page1.
        const QString full = QStringLiteral(":/images/tour/tour-page%1.png").arg(page + 1);
        const QImage expected = QImage(full).scaled(shown.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                    .convertToFormat(QImage::Format_RGB32);
        // The following page's picture, wrapping at the end: page 0 takes tour-page2, and page 5
        // takes (5 + 1) % 6 + 1 = 1.
        const QImage other = QImage(QStringLiteral(":/images/tour/tour-page%1.png").arg((page + 1) % 6 + 1))
                                 .scaled(shown.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                 .convertToFormat(QImage::Format_RGB32);
        const double own = difference(shown, expected);
        QVERIFY2(own < 4.0, qPrintable(QStringLiteral("page %1 differs by %2").arg(page + 1).arg(own)));
        // The limit scales with the page's own error: if that is 0.5, the other picture must
        // differ by more than 2.
        QVERIFY2(difference(shown, other) > 4 * own, qPrintable(QStringLiteral("page %1 looks like another").arg(page + 1)));
    }
}

#include "test_tour_dialog.moc"
