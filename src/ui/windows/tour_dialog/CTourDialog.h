#pragma once
// Six slides that introduce the product; "Next", the radio row or the arrow
// keys move between them, sliding horizontally. A page is decoded when it
// slides in and released when it has slid out or the dialog is hidden: the
// dialog lives as long as the program. The page shown first is decoded on a
// worker thread while the dialog is built and shown.
#include "ui/windows/CBasicWindowQt.h"

#include <QFuture>
#include <QImage>
#include <QList>
#include <QPointer>
#include <di++/di++>

class CAbstractUsageTracker;
class QFrame;
class QLabel;
class QParallelAnimationGroup;
class QPropertyAnimation;
class QPushButton;
class QRadioButton;
class QSignalMapper;

class CTourDialog : public CBasicWindowQt
{
    Q_OBJECT

public:
    using Deps = di::Deps<CAbstractUsageTracker>;

    explicit CTourDialog(const Deps& deps);

    WindowType windowType() const override { return WindowType::Tour; }
    int currentIndex() const { return m_currentIndex; }

signals:
    void skipTourRequested();
    void finished();

public slots:
    void onRadioButtonClicked(int newIndex);
    void onNextButtonClicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct SSlide
    {
        QString title;
        QString description;
        QString picture;
        QPointer<QLabel> label;
        QRadioButton* radio = nullptr;
    };

    void buildForm();
    void createPictures();
    // The picture decoded at the size it is shown, or a null image and why not.
    struct SDecodedPicture
    {
        QImage image;
        QString error;
    };
    static SDecodedPicture decodePicture(const QString& path, QSize target);
    QSize pictureTargetSize() const;
    void loadPicture(int index);
    // Every page is released, but the one shown when keepShown is set.
    void releasePictures(bool keepShown);
    void createRadioButtons();
    void createAnimations();
    void showTexts(int index);
    void track(const char* kind, const char* name);

    Deps m_deps;
    QLabel* c_title = nullptr;
    QLabel* c_description = nullptr;
    QFrame* c_frame = nullptr;
    QFrame* c_box = nullptr;
    QPushButton* c_skip = nullptr;
    QPushButton* c_next = nullptr;
    QList<SSlide> m_slides;
    int m_currentIndex = 0;
    // The first page, decoding since the dialog was built.
    QFuture<SDecodedPicture> m_firstPicture;
    QSignalMapper* m_mapper = nullptr;
    QParallelAnimationGroup* m_forward = nullptr;
    QPropertyAnimation* m_forwardIn = nullptr;
    QPropertyAnimation* m_forwardOut = nullptr;
    QParallelAnimationGroup* m_backward = nullptr;
    QPropertyAnimation* m_backwardIn = nullptr;
    QPropertyAnimation* m_backwardOut = nullptr;
    bool m_programmaticClick = false;
};
