#pragma once
// A plain-text editor that can act as one wrapping line growing in height,
// limits its length (one undo step per key, undone past the limit), cleans
// pasted text and paints its placeholder in a colour of its own.
#include <QColor>
#include <QTextEdit>

class CTextEdit : public QTextEdit
{
    Q_OBJECT
    Q_PROPERTY(QColor placeholderTextColor MEMBER m_placeholderTextColor)
    Q_PROPERTY(int maxLength MEMBER m_maxLength)
    Q_PROPERTY(bool singleLineMode MEMBER m_singleLineMode)
    Q_PROPERTY(bool growVertically MEMBER m_growVertically)

public:
    explicit CTextEdit(QWidget* parent = nullptr);

public slots:
    void onTextChanged();
    void setPlainText(const QString& text);
    void setText(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void fitWidthOnce();

    QColor m_placeholderTextColor;
    int m_maxLength = 0;
    bool m_singleLineMode = false;
    bool m_growVertically = false;
};
