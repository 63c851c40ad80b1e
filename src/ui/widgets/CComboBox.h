#pragma once
// The open list of the drop-down list: styled, shadowed, with a tick at the first
// row, which is always the most recently chosen entry.
#include <QComboBox>
#include <QStringList>

class QSvgWidget;

class CComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit CComboBox(QWidget* parent = nullptr);

    void setItems(const QStringList& items);
    QStringList items() const { return m_items; }

    void showPopup() override;
    void hidePopup() override;

signals:
    void popupHidden();

public slots:
    void onTextSelected(const QString& newText);

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitPopupWidth();

    QStringList m_items;
    QSvgWidget* m_tick = nullptr;
};
