#include "ui/windows/tour_dialog/CTourDialog.h"

#include "core/common/Helpers.h"
#include "core/logging/Log.h"
#include "ui/analytics/CAbstractUsageTracker.h"

#include <QBoxLayout>
#include <QFrame>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalMapper>
#include <QSpacerItem>
#include <QtConcurrent/QtConcurrentRun>

CTourDialog::CTourDialog(const Deps& deps)
    : CBasicWindowQt(nullptr)
    , m_deps(deps)
{
    setStyleSheet(QString::fromUtf8(Util::readFile(QStringLiteral(":/qss/tour_dialog.qss"))));
    buildForm();
    setWindowTitle(QStringLiteral("Pendulo"));

    const QString name = QStringLiteral("Pendulo");
    const auto slide = [](const QString& title, const QString& text, int page) {
        return SSlide{title, text, QStringLiteral(":/images/tour/tour-page%1.png").arg(page), {}, nullptr};
    };
    m_slides = {
        slide(tr("WELCOME TO %1").arg(name.toUpper()),
              tr("%1 makes time tracking dead simple. To get started, just create a new project or choose an existing one").arg(name), 1),
        slide(tr("SEAMLESS ACTIVITY TRACKING"),
              tr("%1 is designed to be unobtrusive, making it easy for you to keep track of your activity with short snippets without getting sidetracked.").arg(name), 2),
        slide(tr("CONFIGURABLE GRANULARITY"),
              tr("%1 is fully configurable, allowing you to keep track of any workflow by splitting time periods into customized chunks according to your needs.").arg(name), 3),
        slide(tr("FULL PRIVACY CONTROL"),
              tr("Whether you prefer to track your activity through screenshots, webcam shots or simple descriptions, with %1 you can easily toggle to the options that suit you best.").arg(name), 4),
        slide(tr("TRACK OFFLINE"),
              tr("All activity tracked while offline will be uploaded as soon as your connection is restored. You can also submit the hours you've worked away from your device."), 5),
        slide(tr("ENJOY COMPLETE CONTROL"),
              tr("Use the Preferences tab to fully configure %1 to suit your workflow needs.").arg(name), 6),
    };

    // The first page takes about as long to decode as the rest of the dialog
    // takes to build and show: both at once.
    m_firstPicture = QtConcurrent::run(&CTourDialog::decodePicture, m_slides.first().picture, pictureTargetSize());

    createPictures();
    createRadioButtons();
    createAnimations();

    connect(c_skip, &QPushButton::clicked, this, [this] {
        emit skipTourRequested();
        track("Button", "Skip Tour");
    });
    connect(c_next, &QPushButton::clicked, this, &CTourDialog::onNextButtonClicked);
    connect(this, &CTourDialog::finished, this, [this] { close(); });
    connect(this, &CTourDialog::skipTourRequested, this, [this] { close(); });
    connect(m_mapper, &QSignalMapper::mappedInt, this, &CTourDialog::onRadioButtonClicked);

    showTexts(0);
}

void CTourDialog::buildForm()
{
    setObjectName(QStringLiteral("CTourDialog"));
    resize(452, 530);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    c_title = new QLabel(this);
    c_title->setObjectName(QStringLiteral("c_title"));
    c_description = new QLabel(this);
    c_description->setObjectName(QStringLiteral("c_description"));
    c_description->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    c_frame = new QFrame(this);
    c_frame->setObjectName(QStringLiteral("c_frame"));

    auto* radioRow = new QHBoxLayout;
    radioRow->setObjectName(QStringLiteral("horizontalLayout_2"));
    radioRow->setSpacing(0);
    c_box = new QFrame(this);
    c_box->setObjectName(QStringLiteral("c_box"));
    c_box->setFrameShape(QFrame::StyledPanel);
    c_box->setFrameShadow(QFrame::Raised);
    auto* boxLayout = new QHBoxLayout(c_box);
    boxLayout->setObjectName(QStringLiteral("horizontalLayout_4"));
    boxLayout->setSpacing(6);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    radioRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    radioRow->addWidget(c_box);
    radioRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->setSpacing(0);
    buttons->setContentsMargins(0, 0, 0, 0);
    c_skip = new QPushButton(this);
    c_skip->setObjectName(QStringLiteral("c_skip"));
    c_next = new QPushButton(this);
    c_next->setObjectName(QStringLiteral("c_next"));
    // The arrow keys belong to the dialog, so no control takes the focus.
    c_skip->setFocusPolicy(Qt::NoFocus);
    c_next->setFocusPolicy(Qt::NoFocus);
    buttons->addWidget(c_skip);
    buttons->addWidget(c_next);

    layout->addWidget(c_title);
    layout->addWidget(c_description);
    layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    layout->addWidget(c_frame);
    layout->addLayout(radioRow);
    layout->addLayout(buttons);
    // The style sheet's texts reach the buttons once the form is polished.
    ensurePolished();
    c_skip->ensurePolished();
    c_next->ensurePolished();
}

void CTourDialog::createPictures()
{
    for (int i = 0; i < m_slides.size(); ++i) {
        SSlide& slide = m_slides[i];
        if (slide.label)
            slide.label->deleteLater();
        auto* label = new QLabel(c_frame);
        label->setScaledContents(true);
        label->move(i == 0 ? QPoint(0, 0) : QPoint(width(), 0));
        slide.label = label;
    }
}

CTourDialog::SDecodedPicture CTourDialog::decodePicture(const QString& path, QSize target)
{
    // Decoded at the size shown: a page is drawn at twice the dialog's size,
    // a sixth of the stored picture's pixels. At the dialog's first size a copy
    // stored at that size is read; decoding and scaling the full picture took
    // longer than the rest of the dialog takes to build and show.
    QImageReader reader(path);
    const QSize shown = reader.size().isValid() ? reader.size().scaled(target, Qt::KeepAspectRatio) : QSize();
    QString shownCopy = path;
    shownCopy.replace(QLatin1StringView("/tour/"), QLatin1StringView("/tour/shown/"));
    QImageReader copy(shownCopy);
    if (shown.isValid() && copy.size() == shown) {
        SDecodedPicture picture{copy.read(), QString()};
        if (!picture.image.isNull())
            return picture;
    }
    if (shown.isValid())
        reader.setScaledSize(shown);
    SDecodedPicture picture{reader.read(), QString()};
    if (picture.image.isNull())
        picture.error = reader.errorString();
    return picture;
}

QSize CTourDialog::pictureTargetSize() const
{
    return QSize(qRound(width() * 2.0), qRound(height() * 2.0));
}

void CTourDialog::loadPicture(int index)
{
    QLabel* label = m_slides[index].label;
    if (!label->pixmap().isNull())
        return;
    SDecodedPicture picture;
    if (index == 0 && m_firstPicture.isValid()) {
        picture = m_firstPicture.result();
        m_firstPicture = {};
    } else {
        picture = decodePicture(m_slides[index].picture, pictureTargetSize());
    }
    if (picture.image.isNull()) {
        logWarning(QStringLiteral("Failed to read the tour page %1: %2").arg(m_slides[index].picture, picture.error));
        return;
    }
    picture.image.setDevicePixelRatio(2.0);
    label->setPixmap(QPixmap::fromImage(std::move(picture.image)));
    label->resize(label->pixmap().deviceIndependentSize().toSize());
}

void CTourDialog::releasePictures(bool keepShown)
{
    for (int i = 0; i < m_slides.size(); ++i) {
        if (i != m_currentIndex || !keepShown)
            m_slides[i].label->clear();
    }
}

void CTourDialog::showEvent(QShowEvent* event)
{
    loadPicture(m_currentIndex);
    CBasicWindowQt::showEvent(event);
}

void CTourDialog::hideEvent(QHideEvent* event)
{
    m_forward->stop();
    m_backward->stop();
    releasePictures(false);
    // A first page still decoding is not kept either.
    m_firstPicture = {};
    CBasicWindowQt::hideEvent(event);
}

void CTourDialog::createRadioButtons()
{
    if (m_mapper)
        m_mapper->deleteLater();
    m_mapper = new QSignalMapper(this);
    for (int i = 0; i < m_slides.size(); ++i) {
        auto* radio = new QRadioButton(c_box);
        radio->setFocusPolicy(Qt::NoFocus);
        c_box->layout()->addWidget(radio);
        m_slides[i].radio = radio;
        m_mapper->setMapping(radio, i);
        connect(radio, &QRadioButton::clicked, m_mapper, qOverload<>(&QSignalMapper::map));
        connect(radio, &QRadioButton::clicked, this, [this] {
            if (!m_programmaticClick)
                track("RadioButton", "Tour Slide Button");
            m_programmaticClick = false;
        });
    }
    m_slides.first().radio->setChecked(true);
}

void CTourDialog::createAnimations()
{
    const int w = width();
    const auto animation = [this](QParallelAnimationGroup* group, QPoint from, QPoint to) {
        auto* anim = new QPropertyAnimation(this);
        anim->setPropertyName("pos");
        anim->setStartValue(from);
        anim->setEndValue(to);
        group->addAnimation(anim);
        return anim;
    };
    m_forward = new QParallelAnimationGroup(this);
    m_forwardIn = animation(m_forward, {w, 0}, {0, 0});
    m_forwardOut = animation(m_forward, {0, 0}, {-w, 0});
    m_backward = new QParallelAnimationGroup(this);
    m_backwardIn = animation(m_backward, {-w, 0}, {0, 0});
    m_backwardOut = animation(m_backward, {0, 0}, {w, 0});
    for (QParallelAnimationGroup* group : {m_forward, m_backward})
        connect(group, &QAbstractAnimation::finished, this, [this] { releasePictures(true); });
}

void CTourDialog::onRadioButtonClicked(int newIndex)
{
    if (newIndex < 0 || newIndex >= m_slides.size())
        return;
    m_forward->stop();
    m_backward->stop();
    for (const SSlide& slide : std::as_const(m_slides))
        slide.label->move(width(), 0);

    const bool forward = newIndex > m_currentIndex;
    QPropertyAnimation* in = forward ? m_forwardIn : m_backwardIn;
    QPropertyAnimation* out = forward ? m_forwardOut : m_backwardOut;
    loadPicture(newIndex);
    in->setTargetObject(m_slides[newIndex].label);
    out->setTargetObject(m_slides[m_currentIndex].label);
    (forward ? m_forward : m_backward)->start();

    showTexts(newIndex);
    m_currentIndex = newIndex;
}

void CTourDialog::onNextButtonClicked()
{
    if (m_currentIndex == m_slides.size() - 1) {
        emit finished();
        track("Button", "Tour Get Started");
        return;
    }
    m_programmaticClick = true;
    m_slides[m_currentIndex + 1].radio->click();
    track("Button", "Tour Next Slide");
}

void CTourDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Left && m_currentIndex >= 1)
        m_slides[m_currentIndex - 1].radio->click();
    else if (event->key() == Qt::Key_Right && m_currentIndex < m_slides.size() - 1)
        m_slides[m_currentIndex + 1].radio->click();
    event->accept();
}

void CTourDialog::showTexts(int index)
{
    const bool last = index == m_slides.size() - 1;
    c_skip->setVisible(!last);
    c_next->setText(last ? tr("Get Started") : tr("Next"));
    if (!last)
        c_skip->setText(tr("Skip Tour"));
    c_title->setText(m_slides[index].title);
    c_description->setText(m_slides[index].description);
}

void CTourDialog::track(const char* kind, const char* name)
{
    if (auto tracker = m_deps.get<CAbstractUsageTracker>())
        tracker->trackUiControlInteracted(kind, name);
}
